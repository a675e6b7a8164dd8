#pragma once

// The main loop of a command-line run, shared by Convert and ConvertMerge.

#include "convert/cli/run_report.h"
#include "convert/run/run_controller.h"
#include "platform/media/converter_events.h"

namespace tessary::cli {

// SIGINT and SIGTERM ask the run to stop while this lives; their default
// comes back after.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// Feeds the converter's notifications to the controller until the run is
// over: starts the join when it is due, stops the run on SIGINT or SIGTERM
// (saying stopping first).
void DriveRun(RunController& controller, ConverterEventQueue& events, RunReport& report, const char* stopping);

}  // namespace tessary::cli
