#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/media/converter.h"

namespace tessary::media {

// The nice value of a thread priority.
int NiceValue(ThreadPriority priority);

// The threads of a converter's run (its workers and their tasks' stage
// threads) at one priority, which may change while they run.
class ThreadNiceness {
public:
    // The calling thread joins: it takes the current priority and follows
    // its changes until it leaves.
    void Join();
    void Leave();
    // Every thread that joined takes priority, and those that join later.
    // Raising it needs a privilege the user may not have: then it stays.
    void Set(ThreadPriority priority);
    ThreadPriority Get() const { return priority_.load(); }

private:
    std::atomic<ThreadPriority> priority_{ThreadPriority::Normal};
    std::mutex mutex_;  // guards threads_
    std::vector<pid_t> threads_;
};

}  // namespace tessary::media
