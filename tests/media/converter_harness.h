#pragma once

// Runs the converter in tests and records what it reports.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "media_fixtures.h"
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
    bool outputRemoved = false;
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
                  info.errorCode, info.warnings, info.outputRemoved});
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

// A converter that reports to a recording observer, over a folder of clips
// that a suite makes once (in its SetUpTestSuite, after MakeClips) and that
// goes with the suite.
class ConverterSuite : public ::testing::Test {
protected:
    // The clips every suite of the engine uses: "clip.flv" (160x120, 2 s,
    // Sorenson video and MP3 sound) and "long.mp4" (320x240, 8 s, long enough
    // to be caught while it is converted).
    static void MakeClips() {
        dir_ = new TempDir;
        ASSERT_TRUE(MakeFlashClip(dir_->path()));
        ASSERT_TRUE(MakeMedia(*dir_ / "long.mp4", VideoSource(320, 240, 8) + " " + AudioSource(8) +
                                                      " -c:v libx264 -preset ultrafast -c:a aac"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { converter_.SetObserver(&observer_); }

    static std::string PathOf(const std::string& name) { return (*dir_ / name).string(); }
    static tessary::TOutputOptions Output(const std::string& name) {
        tessary::TOutputOptions options;
        options.OutFileName = PathOf(name);
        options.OutNoSubtitles = true;
        return options;
    }
    // Queues input -> output; the task index.
    int Queue(const std::string& input, const tessary::TOutputOptions& out) {
        int index = converter_.AddTask(PathOf(input), {});
        EXPECT_GE(index, 0) << converter_.LastError();
        if (index >= 0) {
            EXPECT_TRUE(converter_.SetOutputFile(index, out)) << converter_.LastError();
        }
        return index;
    }

    static inline TempDir* dir_ = nullptr;
    RecordingObserver observer_;
    tessary::Converter converter_;
};

}  // namespace media_test
