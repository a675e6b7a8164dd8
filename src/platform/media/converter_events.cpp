/*
 * Collects converter notifications from worker threads and hands them one at a time to a single
 * consuming thread. The three observer methods wrap their info in an Event and pass it to Push,
 * which, under mutex_, drops a waiting duplicate before appending, then wakes Wait through ready_
 * and calls wake when the queue had been empty. Take and Wait pop the oldest event under the same
 * mutex.
 */
#include "platform/media/converter_events.h"

#include <algorithm>
#include <utility>

namespace tessary {

ConverterEventQueue::ConverterEventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void ConverterEventQueue::Push(Event event) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        // A newer report stands for the older one still waiting: of the same
        // task for progress, of any task for a preview picture.
        const auto stale = std::find_if(events_.begin(), events_.end(), [&](const Event& waiting) {
            if (waiting.kind != event.kind) return false;
            if (event.kind == Event::Kind::Preview) return true;
            // Terminate events never match, so none is dropped. Example: waiting [Progress task 0,
            // Terminate task 1]; a new Progress for task 0 erases the first and leaves [Terminate
            // task 1, Progress task 0].
            return event.kind == Event::Kind::Progress && waiting.progress.taskIndex == event.progress.taskIndex;
        });
        if (stale != events_.end()) events_.erase(stale);
        // Checked after the erase, so replacing the only waiting event still counts as empty and
        // calls wake again.
        wasEmpty = events_.empty();
        events_.push_back(std::move(event));
    }
    ready_.notify_one();
    if (wasEmpty && wake_) wake_();
}

void ConverterEventQueue::OnProgress(const TProgressInfo& info) {
    Event event;
    event.kind = Event::Kind::Progress;
    event.progress = info;
    Push(std::move(event));
}

void ConverterEventQueue::OnPreviewBitmap(const TPreviewInfo& info) {
    Event event;
    event.kind = Event::Kind::Preview;
    // The picture is copied once into a shared const object, so later copies of the Event share
    // it.
    event.preview = std::make_shared<const TPreviewInfo>(info);
    Push(std::move(event));
}

void ConverterEventQueue::OnTerminate(const TTerminateInfo& info) {
    Event event;
    event.kind = Event::Kind::Terminate;
    event.terminate = info;
    Push(std::move(event));
}

std::optional<ConverterEventQueue::Event> ConverterEventQueue::Take(bool* more) {
    std::lock_guard lock(mutex_);
    if (more != nullptr) *more = events_.size() > 1;
    if (events_.empty()) return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
}

std::optional<ConverterEventQueue::Event> ConverterEventQueue::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // On timeout the queue is still empty and nothing is returned.
    ready_.wait_for(lock, timeout, [this] { return !events_.empty(); });
    if (events_.empty()) return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
}

void ConverterEventQueue::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void ConverterEventQueue::Deliver(const Event& event, ConverterObserver& target) {
    switch (event.kind) {
        case Event::Kind::Progress:
            target.OnProgress(event.progress);
            break;
        case Event::Kind::Preview:
            if (event.preview) target.OnPreviewBitmap(*event.preview);
            break;
        case Event::Kind::Terminate:
            target.OnTerminate(event.terminate);
            break;
    }
}

}  // namespace tessary
