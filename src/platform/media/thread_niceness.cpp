/*
 * Keeps a set of Linux threads at one nice value that may change while they run. Each thread calls
 * Join itself to record its kernel id and take the current priority. Set stores a new priority and
 * applies it to every recorded thread under the mutex. Leave forgets the calling thread.
 */
#include "platform/media/thread_niceness.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace tessary::media {
namespace {

// setpriority takes this kernel thread id, not a std::thread id.
pid_t CallingThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

}  // namespace

int NiceValue(ThreadPriority priority) {
    switch (priority) {
    case ThreadPriority::Idle: return 19;
    case ThreadPriority::Lowest: return 15;
    case ThreadPriority::Lower: return 5;
    case ThreadPriority::Normal: return 0;
    case ThreadPriority::Higher: return -5;
    case ThreadPriority::Highest: return -10;
    }
    return 0;
}

void ThreadNiceness::Join() {
    const pid_t tid = CallingThread();
    std::lock_guard lock(mutex_);
    threads_.push_back(tid);
    // The result is ignored: a refused lower nice value leaves the thread as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValue(priority_.load()));
}

void ThreadNiceness::Leave() {
    const pid_t tid = CallingThread();
    std::lock_guard lock(mutex_);
    std::erase(threads_, tid);
}

// Stored before locking: a Join either runs first and is in threads_, or reads the new value.
void ThreadNiceness::Set(ThreadPriority priority) {
    priority_.store(priority);
    std::lock_guard lock(mutex_);
    for (pid_t tid : threads_) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValue(priority));
}

}  // namespace tessary::media
