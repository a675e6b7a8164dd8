#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/media/converter.h"

namespace tessary {

// The converter's notifications, handed from its worker threads to the one
// thread that acts on them (the window's, or the command line's main loop).
// What waits is bounded: of the progress reports only the newest of each task
// waits (an older one of the same task goes; another task's stays), of the
// preview pictures only the newest; every end of a task and the end of the run
// go through, in the order they came, after what came before them.
class ConverterEventQueue : public ConverterObserver {
public:
    struct Event {
        enum class Kind { Progress, Preview, Terminate } kind = Kind::Progress;
        TProgressInfo progress;
        std::shared_ptr<const TPreviewInfo> preview;
        TTerminateInfo terminate;
    };

    // wake, when given, is called on the worker thread whenever an event is
    // added to an empty queue: the owner then takes what waits.
    explicit ConverterEventQueue(std::function<void()> wake = {});

    // Worker threads.
    void OnProgress(const TProgressInfo& info) override;
    void OnPreviewBitmap(const TPreviewInfo& info) override;
    void OnTerminate(const TTerminateInfo& info) override;

    // The owner's thread: the oldest waiting event, or nothing; *more tells
    // whether others still wait.
    std::optional<Event> Take(bool* more = nullptr);
    // The same, waiting up to timeout for one to come.
    std::optional<Event> Wait(std::chrono::milliseconds timeout);
    // Forgets everything waiting.
    void Clear();

    // Hands event to target as the converter would have.
    static void Deliver(const Event& event, ConverterObserver& target);

private:
    void Push(Event event);

    const std::function<void()> wake_;
    std::mutex mutex_;  // guards events_
    std::condition_variable ready_;
    std::deque<Event> events_;
};

}  // namespace tessary
