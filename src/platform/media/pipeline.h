#pragma once

// Internal to the media layer: what the stages of one conversion task share.
// Each stage is a type of its own that owns its fields and runs on one
// thread: the input (the worker thread: open, read, decode), the picture
// filters with the frame hook (the filter thread), the video encoder (the
// encoder thread) and the sound (the sound thread). They meet only here:
// through the bounded queues between them, the first failure, the stop, the
// watchdog and the preview picture.

#include "platform/bitmap.h"
#include "platform/media/av_util.h"
#include "platform/media/transcoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tessary::media {

inline constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// A failure that ends the task; carries FFmpeg's code (0 when the failure
// is not FFmpeg's) and message.
struct TaskError : std::runtime_error {
    TaskError(const std::string& text, int ffmpegCode) : std::runtime_error(text), code(ffmpegCode) {}
    int code = 0;
};

[[noreturn]] void Fail(const std::string& what, int code);
[[noreturn]] void Fail(const std::string& what);

// Unwinds a stage whose queue was closed because another stage failed or the
// task is being stopped; the reason is recorded elsewhere.
struct StageAborted {};

// Hands items from one stage thread to the next. Push waits while the queue
// is full, Pop while it is empty, so the memory a task holds is bounded by
// the capacities whatever the input. Close wakes both sides for good: a
// closed queue takes and gives nothing.
template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

    // False when the queue was closed.
    bool Push(T&& item) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [this] { return closed_ || items_.size() < capacity_; });
        if (closed_) return false;
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }
    // False when the queue was closed.
    bool Pop(T& item) {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [this] { return closed_ || !items_.empty(); });
        if (closed_) return false;
        item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return true;
    }
    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            items_.clear();
        }
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

private:
    const std::size_t capacity_;
    std::mutex mutex_;  // guards items_ and closed_
    std::condition_variable notFull_, notEmpty_;
    std::deque<T> items_;
    bool closed_ = false;
};

// A decoded picture on the output's timeline, or the end of the pictures.
struct PictureItem {
    FramePtr frame;
    int rotation = 0;    // of the input it came from
    int generation = 0;  // index of that input: a new input rebuilds the filters
    bool end = false;
    bool filler = false;  // black standing in for a joined input without pictures: not hooked
};
// A filtered picture in the encoder's time base, or the end of the pictures.
struct EncodeItem {
    FramePtr frame;
    bool end = false;
};
// A decoded sound frame on the output's timeline, or the end of the sound,
// or (silenceUntilUs >= 0) a joined input without sound: silence up to that
// time of the output's timeline.
struct SoundItem {
    FramePtr frame;
    int generation = 0;
    bool end = false;
    std::int64_t silenceUntilUs = -1;
};

// A preview picture, asked for by the worker and made by the filter thread.
class PreviewExchange {
public:
    // Any thread.
    bool Wanted() const { return wanted_.load(); }
    // Worker thread.
    void Want() { wanted_.store(true); }
    bool Take(BgrBitmap& picture);
    // Filter thread: the picture asked for.
    void Offer(BgrBitmap&& picture);

private:
    std::atomic<bool> wanted_{false};
    std::mutex mutex_;  // guards the two fields below
    bool ready_ = false;
    BgrBitmap picture_;
};

// The watchdog: a task that makes no progress for the limit (a decoder stuck
// on damaged data, a hook that hangs, a read that never returns data) is
// given up, and the run goes on with the next one. Time spent paused does
// not count.
class Watchdog {
public:
    Watchdog() = default;
    ~Watchdog() { Stop(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Any thread: a picture or sound decoded, a packet written.
    void MarkProgress() { progressAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
    // Worker thread. A limit of zero watches nothing. stalled runs once, on
    // the watchdog's thread.
    void Start(std::chrono::milliseconds limit, std::function<bool()> paused, std::function<void()> stalled);
    // Worker thread (or the owner's destructor).
    void Stop();

private:
    using Clock = std::chrono::steady_clock;
    void Watch(std::chrono::milliseconds limit);

    std::atomic<Clock::rep> progressAt_{0};
    std::function<bool()> paused_;   // set before the thread starts
    std::function<void()> stalled_;  // set before the thread starts
    std::thread thread_;             // worker thread only
    std::mutex mutex_;               // guards ends_
    std::condition_variable wake_;
    bool ends_ = false;
};

// Decoded pictures on their way to the filters: a few frames are enough to
// keep each stage busy while the next one works, and a high-definition
// picture is big.
inline constexpr std::size_t kPictureQueueFrames = 3;
// Decoded sound frames are small and come more often than pictures.
inline constexpr std::size_t kSoundQueueFrames = 16;

// The stage runner of one task: the queues between the stages, their
// threads, the first failure and the stop.
class Pipeline {
public:
    explicit Pipeline(TranscodeCallbacks& callbacks) : callbacks_(callbacks) {}
    ~Pipeline() {
        Abort();
        Join();
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    BoundedQueue<PictureItem> pictures{kPictureQueueFrames};        // worker -> filter thread
    BoundedQueue<EncodeItem> filteredPictures{kPictureQueueFrames}; // filter -> encoder thread
    BoundedQueue<SoundItem> sounds{kSoundQueueFrames};              // worker -> sound thread
    Watchdog watchdog;
    PreviewExchange preview;

    // Worker thread: runs body on a stage thread of its own; a failure it
    // throws ends the task, and the other stages with it.
    void StartStage(std::function<void()> body);
    // Any thread: the first failure is the task's.
    void RecordFailure(int code, const std::string& text);
    // Any thread: closes every queue, so that each stage ends at its next step.
    void Abort();
    bool Aborted() const { return aborted_.load(); }
    // Worker thread, between packets: waits while paused; false on a stop.
    bool WorkerCheckpoint();
    // Stage threads, between frames: waits while paused; false (and the
    // queues closed) on a stop or after a failure.
    bool StageCheckpoint();
    bool StopRequested() const { return stopRequested_.load(); }
    // Worker thread: waits for the stages to end, calling meanwhile between
    // short waits.
    void WaitForStages(const std::function<void()>& meanwhile);
    // Worker thread (or the destructor's).
    void Join();
    // The first failure of any stage; false when there was none.
    bool Failure(int& code, std::string& text);
    bool Failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }

    // FFmpeg's interrupt callback: blocking reads give up once the task is
    // aborted (a stop, a failure, the watchdog).
    static int Interrupted(void* pipeline) { return static_cast<Pipeline*>(pipeline)->Aborted() ? 1 : 0; }

private:
    TranscodeCallbacks& callbacks_;
    std::vector<std::thread> stages_;  // worker thread only
    std::mutex mutex_;                 // guards the four fields below
    std::condition_variable stageEnded_;
    int runningStages_ = 0;
    bool failed_ = false;
    int failureCode_ = 0;
    std::string failureText_;
    std::atomic<bool> aborted_{false};        // the queues are closed
    std::atomic<bool> stopRequested_{false};  // a stage saw the stop request
};

// A filter graph: source -> chain -> sink.
struct Graph {
    FilterGraphPtr graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
};
Graph BuildGraph(const char* sourceName, const std::string& sourceArgs, const char* sinkName, const std::string& chain);

}  // namespace tessary::media
