/*
 * Keeps a lock-free atomic flag that the SIGINT and SIGTERM handler sets and Requested reads;
 * nothing clears it, so a request stays seen.
 */
#include "convert/cli/stop_signals.h"

#include <atomic>
#include <csignal>

namespace tessary::cli {
namespace {

std::atomic<bool> g_stopRequested{false};
// A signal handler may only touch lock-free atomics, so this must hold on every target.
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

bool StopSignals::Requested() { return g_stopRequested.load(); }

}  // namespace tessary::cli
