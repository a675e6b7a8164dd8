#pragma once

#include <chrono>

namespace tessary::media {

// Progress reports and preview pictures of a task go out at most once an
// interval. One thread (the task's worker).
class NotifyThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // The first report is due at once.
    explicit NotifyThrottle(Clock::duration interval) : interval_(interval), last_(Clock::now() - interval) {}

    bool Due(Clock::time_point now = Clock::now()) const { return now - last_ >= interval_; }
    // A report went out at now.
    void Sent(Clock::time_point now = Clock::now()) { last_ = now; }
    // Due, and then counted as sent.
    bool Take(Clock::time_point now = Clock::now()) {
        if (!Due(now)) return false;
        Sent(now);
        return true;
    }

private:
    Clock::duration interval_;
    Clock::time_point last_;
};

}  // namespace tessary::media
