/*
 * Tracks the cancellation and last sign of life of one read with atomics, so the reading thread
 * and a watcher share them without a lock. Interrupted is the hook FFmpeg calls; each call
 * refreshes the sign before deciding whether to stop.
 */
#include "platform/media/read_guard.h"

#include <cstdlib>
#include <string>

namespace tessary {

// The time is kept as a raw steady-clock tick count so it fits in a std::atomic; LastSign rebuilds
// the time point from it.
ReadGuard::ReadGuard() : lastSign_(Clock::now().time_since_epoch().count()) {}

ReadGuard::ReadGuard(std::function<bool()> stopAsked) : ReadGuard() { stopAsked_ = std::move(stopAsked); }

void ReadGuard::Cancel() { cancelled_.store(true); }

bool ReadGuard::Cancelled() const { return cancelled_.load(); }

ReadGuard::Clock::time_point ReadGuard::LastSign() const {
    return Clock::time_point(Clock::duration(lastSign_.load()));
}

void ReadGuard::NoteSign() { lastSign_.store(Clock::now().time_since_epoch().count()); }

int ReadGuard::Interrupted(void* opaque) {
    // With no guard given, the read is never interrupted.
    if (opaque == nullptr) return 0;
    auto* guard = static_cast<ReadGuard*>(opaque);
    guard->NoteSign();
    if (guard->Cancelled()) return 1;
    // stopAsked is consulted only when the read is not cancelled; an empty function counts as no.
    return guard->stopAsked_ && guard->stopAsked_() ? 1 : 0;
}

std::chrono::milliseconds ReadDeadline() {
    static const std::chrono::milliseconds deadline = [] {
        // Read once per process; a value that does not parse, or is zero or negative, falls back
        // to 15000 ms.
        if (const char* text = std::getenv("TESSARY_READ_DEADLINE_MS")) {
            try {
                const long long value = std::stoll(text);
                if (value > 0) return std::chrono::milliseconds(value);
            } catch (...) {
            }
        }
        return std::chrono::milliseconds(15000);
    }();
    return deadline;
}

}  // namespace tessary
