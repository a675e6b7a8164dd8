#pragma once

// Runs the converter in tests and records what it reports.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/converter.h"

namespace media_test {

// One notification, as the observer saw it.
struct Event {
    enum Kind { Progress, Preview, Terminate } kind;
    int taskIndex = 0;
    std::int64_t currentUs = 0, totalUs = 0;
    bool finished = false, error = false;
    std::string errorText;
    int previewWidth = 0, previewHeight = 0;
    int errorCode = 0;
    std::vector<std::string> warnings{};
};

class RecordingObserver : public tessary::ConverterObserver {
public:
    void OnProgress(const tessary::TProgressInfo& info) override {
        Add(Event{Event::Progress, info.taskIndex, info.currentUs, info.totalUs, false, false, {}, 0, 0});
    }
    void OnPreviewBitmap(const tessary::TPreviewInfo& info) override {
        Add(Event{Event::Preview, info.taskIndex, 0, 0, false, false, {}, info.bitmap.width(), info.bitmap.height()});
    }
    void OnTerminate(const tessary::TTerminateInfo& info) override {
        Add(Event{Event::Terminate, info.taskIndex, 0, 0, info.finished, info.error, info.errorText, 0, 0,
                  info.errorCode, info.warnings});
    }

    // Waits for the final notification; false on timeout.
    bool WaitForEnd(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return ended_; });
    }
    // Waits until n notifications of a kind have come; false on timeout.
    bool WaitFor(Event::Kind kind, int n, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return Count(kind) >= n || ended_; }) && Count(kind) >= n;
    }
    std::vector<Event> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Terminations only, in order.
    std::vector<Event> Terminations() {
        std::vector<Event> result;
        for (const Event& e : Events()) {
            if (e.kind == Event::Terminate) result.push_back(e);
        }
        return result;
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        events_.clear();
        ended_ = false;
    }

private:
    int Count(Event::Kind kind) const {
        int n = 0;
        for (const Event& e : events_) n += e.kind == kind;
        return n;
    }
    void Add(const Event& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        if (event.kind == Event::Terminate && event.taskIndex == -1) ended_ = true;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    bool ended_ = false;
};

}  // namespace media_test
