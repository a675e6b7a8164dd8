/*
 * Done and GiveUp set the watch's flags under its mutex and wake GuardTask. GuardTask wakes at
 * least every 100 ms to check stopping(); once the task is given up, it allows kAbandonGrace more
 * before it returns a verdict to abandon.
 */
#include "platform/media/abandon_guard.h"

namespace tessary::media {

void TaskWatch::Done() {
    std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
}

void TaskWatch::GiveUp(const std::string& text) {
    std::lock_guard lock(mutex);
    gaveUp = true;
    gaveUpText = text;
    changed.notify_all();
}

GuardVerdict GuardTask(TaskWatch& watch, const std::function<bool()>& stopping) {
    const auto givenUp = [&] {
        if (watch.gaveUp) return true;
        return stopping();
    };
    std::unique_lock lock(watch.mutex);
    while (!watch.done) {
        watch.changed.wait_for(lock, std::chrono::milliseconds(100));
        if (watch.done) return {};
        // stopping() runs without watch.mutex held, so Done and GiveUp are never blocked behind
        // it.
        lock.unlock();
        const bool over = givenUp();
        lock.lock();
        if (!over) continue;
        if (watch.changed.wait_for(lock, kAbandonGrace, [&] { return watch.done; })) return {};
        break;
    }
    if (watch.done) return {};
    return GuardVerdict{true, watch.gaveUp, watch.gaveUpText};
}

}  // namespace tessary::media
