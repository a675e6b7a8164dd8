#include "edit/ui/dialog_reader.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/media/probe.h"
#include "platform/media/read_guard.h"

namespace tessary {

struct DialogReader::State {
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

DialogReader::DialogReader(QObject* receiver, std::function<void()> stalled)
    : state_(std::make_shared<State>()), watch_(std::make_unique<QTimer>()), stalled_(std::move(stalled)) {
    state_->receiver = receiver;
    std::thread([state = state_] { state->Work(); }).detach();
    watch_->setInterval(std::clamp<std::chrono::milliseconds>(ReadDeadline() / 8, std::chrono::milliseconds(10),
                                                              std::chrono::milliseconds(250)));
    QObject::connect(watch_.get(), &QTimer::timeout, receiver, [this] { Watch(); });
    watch_->start();
}

DialogReader::~DialogReader() {
    watch_->stop();
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->queue.clear();
    state_->guard.Cancel();
    state_->wake.notify_all();
}

void DialogReader::Post(Read read) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(read));
    state_->wake.notify_all();
}

void DialogReader::Watch() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->busy || ReadGuard::Clock::now() - state_->guard.LastSign() < ReadDeadline()) return;
    }
    // Once, and queued: the handler may well give the reader up.
    watch_->stop();
    if (stalled_) QMetaObject::invokeMethod(state_->receiver, stalled_, Qt::QueuedConnection);
}

QString DoesNotAnswerText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path)) + QStringLiteral(": ") +
           QString::fromLatin1(kFileDoesNotAnswer);
}

}  // namespace tessary
