/*
 * Turns converter events into controller calls until the controller reaches its Over phase. Each
 * pass checks for a stop signal first, then a due join, and only then waits up to 100 ms for one
 * event, so neither a stop nor a due join waits longer than that.
 */
#include "convert/cli/run_loop.h"

#include <chrono>
#include <thread>

#include "convert/cli/complain.h"
#include "convert/run/part_probe.h"

namespace tessary::cli {

void DriveRun(RunController& controller, ConverterEventQueue& events, RunReport& report, const char* stopping) {
    while (controller.phase() != RunController::Phase::Over) {
        if (StopSignals::Requested() && !controller.Stopped()) {
            report.ClearLine();
            Complain(stopping);
            // The Stopped check keeps a repeated signal from stopping the run a second time.
            controller.Stop(false, RunController::AfterStop::Report);
            continue;
        }
        if (controller.phase() == RunController::Phase::JoinDue) {
            // Busy while the converter still finishes the first pass.
            if (controller.StartJoin(ProbePartStreams) == JoinResult::Busy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            continue;
        }
        const auto event = events.Wait(std::chrono::milliseconds(100));
        if (!event) continue;
        if (event->kind == ConverterEventQueue::Event::Kind::Progress) {
            controller.OnProgress(event->progress);
        } else if (event->kind == ConverterEventQueue::Event::Kind::Terminate) {
            controller.OnTerminate(event->terminate);
        }
    }
}

}  // namespace tessary::cli
