#include "edit/ui/preview_reader.h"

#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/media/probe.h"
#include "platform/media/read_guard.h"

namespace tessary {

struct PreviewReader::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Read> queue;
    bool busy = false;
    bool closed = false;  // given up: nothing more is read or handed back
    QObject* receiver = nullptr;
    ReadGuard guard;

    void Work() {
        // The probe lives and closes on this thread; the state outlives the
        // reader as long as the thread runs.
        Probe probe;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return closed || !queue.empty(); });
            if (closed) return;
            Read read = std::move(queue.front());
            queue.pop_front();
            busy = true;
            guard.NoteSign();
            lock.unlock();
            std::function<void()> result = read(probe, guard);
            lock.lock();
            busy = false;
            // Under the lock: the reader, and with it the receiver, cannot go
            // while the result is posted.
            if (!closed && result) QMetaObject::invokeMethod(receiver, std::move(result), Qt::QueuedConnection);
        }
    }
};

PreviewReader::PreviewReader(QObject* receiver) : state_(std::make_shared<State>()) {
    state_->receiver = receiver;
    std::thread([state = state_] { state->Work(); }).detach();
}

PreviewReader::~PreviewReader() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->queue.clear();
    state_->guard.Cancel();
    state_->wake.notify_all();
}

void PreviewReader::Post(Read read) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(read));
    state_->wake.notify_all();
}

bool PreviewReader::Stalled(std::chrono::milliseconds deadline) const {
    std::lock_guard lock(state_->mutex);
    return state_->busy && ReadGuard::Clock::now() - state_->guard.LastSign() >= deadline;
}

}  // namespace tessary
