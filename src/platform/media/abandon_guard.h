#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace tessary::media {

// How long a task may take to end once it was given up (stopped, or stalled
// past the limit) before its worker is abandoned: a stage that never returns
// (a frame hook, a codec stuck in a call) then no longer holds up the run.
inline constexpr auto kAbandonGrace = std::chrono::seconds(2);

// One worker thread of a run. A worker whose task would not end is
// abandoned: it sends nothing any more, and another thread takes over the
// rest of the queue in its place.
struct WorkerState {
    std::mutex notify;  // held while a notification is sent, and to abandon
    bool abandoned = false;

    // Any thread.
    bool Abandoned() {
        std::lock_guard lock(notify);
        return abandoned;
    }
    void Abandon() {
        std::lock_guard lock(notify);
        abandoned = true;
    }
};

// What a task's guard watches: whether the task ended, or was given up.
struct TaskWatch {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool gaveUp = false;
    std::string gaveUpText;

    // Worker thread: the task ended.
    void Done();
    // Any thread of the task: it was given up (the watchdog), with why.
    void GiveUp(const std::string& text);
};

// What the guard of a task found.
struct GuardVerdict {
    bool abandon = false;  // the task did not end in time: abandon its worker
    bool stalled = false;  // it was given up as stalled (else stopped)
    std::string text;      // why it was given up
};

// Guard thread of one task: waits until the task ends, or, once it was
// given up (watch.GiveUp, or stopping() true), for kAbandonGrace more.
GuardVerdict GuardTask(TaskWatch& watch, const std::function<bool()>& stopping);

}  // namespace tessary::media
