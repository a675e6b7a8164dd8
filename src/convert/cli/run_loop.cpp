#include "convert/cli/run_loop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "convert/cli/complain.h"
#include "convert/run/part_probe.h"

namespace tessary::cli {
namespace {

// Set by SIGINT and SIGTERM; the main loop stops the converter.
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { g_stopRequested.store(true); }

}  // namespace

StopSignals::StopSignals() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

StopSignals::~StopSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void DriveRun(RunController& controller, ConverterEventQueue& events, RunReport& report, const char* stopping) {
    while (controller.phase() != RunController::Phase::Over) {
        if (g_stopRequested.load() && !controller.Stopped()) {
            report.ClearLine();
            Complain(stopping);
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
