#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/media/media_error.h"
#include "platform/media/options.h"
#include "platform/media/probe.h"

namespace tessary {

namespace media {
struct InputPlan;
}

// Progress of the task being converted.
struct TProgressInfo {
    int taskIndex = 0;
    std::int64_t currentUs = 0;  // output time written so far
    std::int64_t totalUs = 0;    // what the task is measured against; <= 0 = unknown
};

// A picture of the frame just converted (only while PreviewBitmap is on).
struct TPreviewInfo {
    int taskIndex = 0;
    BgrBitmap bitmap;
};

// The end of one task, or (taskIndex -1) of the whole run.
struct TTerminateInfo {
    int taskIndex = -1;
    bool finished = false;  // the task ran to its end
    bool error = false;     // the task failed
    std::string errorText;
    int errorCode = 0;      // FFmpeg's code when an FFmpeg call failed, else 0
    // What went wrong without ending the task (damaged packets left out,
    // timestamps mended, a frame hook that threw), one line each; empty for
    // a clean input.
    std::vector<std::string> warnings{};
    // The task was stopped or failed after it had begun to write its output,
    // and that unfinished file was deleted: no file cut short keeps a
    // finished name. An output written whole stays, also when it then fails
    // the read-back check.
    bool outputRemoved = false;
};

// Receives the converter's notifications. The converter calls it on its
// worker thread; QtConverterAdapter (converter_qt.h) carries the calls over
// to the thread that owns the adapter.
class ConverterObserver {
public:
    virtual ~ConverterObserver() = default;
    virtual void OnProgress(const TProgressInfo& info) = 0;
    virtual void OnPreviewBitmap(const TPreviewInfo& info) = 0;
    virtual void OnTerminate(const TTerminateInfo& info) = 0;
};

// Tunes the process's memory allocator for conversions. Call it first thing
// in main, before any thread starts.
void PrepareConversionMemory();

enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest };

// Called for every decoded video frame of a task whose output options set
// OutFrameHook, before crop and scaling, on the task's picture filter thread
// (not the worker, not the UI thread): every frame of a task in order, one
// call at a time. What the hook leaves in the bitmap is encoded. A hook that
// throws leaves the frame as it was decoded. With more than one task at
// once, the filter threads of several tasks call it at the same time.
using CustomHook = std::function<void(int taskIndex, BgrBitmap& frame)>;

// Converts queued tasks one after another on a worker thread, which reads
// and decodes; each task's picture filtering, video encoding and sound run
// on threads of their own beside it. Tasks are queued, changed and removed
// from one thread (the owner's); notifications go to the observer from the
// worker thread, in order.
class Converter {
public:
    Converter();
    // Stops a running conversion and waits for the worker.
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The observer must outlive the converter, or be replaced (nullptr is
    // fine) while the converter is idle or after Stop(wait).
    void SetObserver(ConverterObserver* observer);
    // A new hook, or none (an empty one), takes effect from the next frame,
    // also in the middle of a task.
    void SetCustomHook(CustomHook hook);
    // Whether preview pictures are delivered; may change during a run.
    void SetPreviewBitmap(bool on);
    bool PreviewBitmap() const;
    void SetThreadPriority(ThreadPriority priority);
    ThreadPriority GetThreadPriority() const;
    // How long a task may go without progress (no picture or sound decoded,
    // nothing written; time paused does not count) before it ends with the
    // error flag and the run goes on; a minute unless set. Zero: no limit.
    // Takes effect from the next task.
    void SetStallLimit(std::chrono::milliseconds limit);

    // Queues a task reading inputPath. Returns its index (0, 1, 2 ... in
    // queue order), or -1 when the input cannot be opened as media
    // (LastError() says why).
    int AddTask(const std::string& inputPath, const TInputOptions& options);
    // The same with the input's facts read before (by a probe): the file is
    // not opened again here, only when the task runs, on its worker.
    int AddTask(const std::string& inputPath, const TInputOptions& options, const MediaFacts& facts);
    // A further input of task index, written after the ones before it when
    // the output joins its inputs. False when the input cannot be opened.
    bool AddInputFile(int index, const std::string& inputPath, const TInputOptions& options);
    bool AddInputFile(int index, const std::string& inputPath, const TInputOptions& options, const MediaFacts& facts);
    // Attaches the output. Creates options.OutFileName at once as an empty
    // file; refuses (false) when that file exists already or cannot be
    // created, or when any option is invalid (unknown muxer or encoder,
    // unparsable frame rate, size or aspect, a crop outside the picture, an
    // unknown option line or preset). LastError() says why. The file is
    // deleted again when the task is removed, cleared or stopped before it
    // started, and when it is stopped or fails before its output is whole.
    bool SetOutputFile(int index, const TOutputOptions& options);
    // Removes a task that is not running; an empty output placeholder it
    // created is deleted. False when the index is unknown or a run is active.
    bool RemoveTask(int index);
    // Removes every task. Throws std::runtime_error("Cannot ClearTasks while
    // working.") while a run is active.
    void ClearTasks();
    int TaskCount() const;
    // The output options stored for a task (empty options for a bad index).
    TOutputOptions OutputOptions(int index) const;
    // Why the last AddTask, AddInputFile, SetOutputFile or Start refused, as
    // a copy: FFmpeg's code where an FFmpeg call failed, and a text.
    MediaError LastError() const;

    // Starts converting the queued tasks, tasksAtOnce of them at the same
    // time, and returns at once. False when a run is active or no task is
    // queued. A task without an output ends with its error flag. Tasks stay
    // queued after the run until removed or cleared.
    // With cores above 0 the tasks share that many cores: a task whose
    // picture encoder runs threads of its own (x264, x265, frame or slice
    // threads) counts as all of them, any other task (sound only, a stream
    // copy, an encoder without threads) as one, and a task starts only while
    // the running ones leave room for it. One task always runs, and tasks
    // start in their order.
    bool Start(int tasksAtOnce = 1, int cores = 0);
    bool IsWorking() const;
    void Pause();
    void Resume();
    bool IsPaused() const;
    // Ends the task being converted and every task not yet started; each is
    // reported (not finished), then the final notification. The output of a
    // task that was being converted is deleted (outputRemoved). With wait,
    // returns when the worker has ended.
    void Stop(bool wait);

private:
    struct Impl;
    int QueueTask(bool planned, media::InputPlan input, const MediaError& error);
    bool AppendInput(int index, bool planned, media::InputPlan input, const MediaError& error);
    // Shared with the worker threads: a worker stuck in a task it was
    // abandoned for keeps what it uses alive.
    std::shared_ptr<Impl> impl_;
};

}  // namespace tessary
