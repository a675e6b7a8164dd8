#pragma once

// The main loop of a command-line run, shared by Convert and ConvertMerge.

#include "convert/cli/run_report.h"
#include "convert/cli/stop_signals.h"
#include "convert/run/run_controller.h"
#include "platform/media/converter_events.h"

namespace tessary::cli {

// Feeds the converter's notifications to the controller until the run is
// over: starts the join when it is due, stops the run on SIGINT or SIGTERM
// while StopSignals lives (saying stopping first).
void DriveRun(RunController& controller, ConverterEventQueue& events, RunReport& report, const char* stopping);

}  // namespace tessary::cli
