#include "platform/media/converter.h"

#include "platform/media/task_log.h"
#include "platform/media/output_check.h"
#include "platform/media/read_guard.h"

#include "platform/media/plan.h"
#include "platform/media/probe.h"
#include "platform/media/transcoder.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessary {

using namespace media;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kNotifyInterval = std::chrono::milliseconds(500);
constexpr auto kDefaultStallLimit = std::chrono::seconds(60);
// How long a task may take to end once it was given up (stopped, or stalled
// past the limit) before its worker is abandoned: a stage that never returns
// (a frame hook, a codec stuck in a call) then no longer holds up the run.
constexpr auto kAbandonGrace = std::chrono::seconds(2);

// One worker thread of a run. A worker whose task would not end is
// abandoned: it sends nothing any more, and another thread takes over the
// rest of the queue in its place.
struct WorkerState {
    std::mutex notify;  // held while a notification is sent, and to abandon
    bool abandoned = false;
};

// Set on the threads that run a converter's queue.
thread_local bool t_queueThread = false;

// What a task's guard watches: whether the task ended, or was given up.
struct TaskWatch {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool gaveUp = false;
    std::string gaveUpText;
};

struct Task {
    std::vector<InputPlan> inputs;
    bool hasOutput = false;
    TOutputOptions output;
    OutputPlan plan;
    bool placeholder = false;  // this converter created the (empty) output file
    bool started = false;      // conversion began: the output is the task's now
};

// Cores a task keeps busy out of cores: every one when its picture encoder
// runs threads (of its own, or FFmpeg's frame or slice threads), else one.
int TaskCores(const Task& task, int cores) {
    const OutputPlan& plan = task.plan;
    const bool picture = std::any_of(task.inputs.begin(), task.inputs.end(),
                                     [](const InputPlan& input) { return input.hasVideo; });
    if (!task.hasOutput || !picture || plan.noVideo || plan.video.copy) return 1;
    const AVCodec* encoder = plan.video.encoder;
    if (!encoder && plan.muxer && plan.muxer->video_codec != AV_CODEC_ID_NONE) {
        encoder = avcodec_find_encoder(plan.muxer->video_codec);
    }
    constexpr int kThreaded = AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS;
    return encoder && (encoder->capabilities & kThreaded) != 0 ? cores : 1;
}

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

// Deletes an output this converter created while it holds no more than
// bytes: none while it is still empty, or what its container wrote of
// itself before any picture or sound.
void DeletePlaceholder(Task& task, std::int64_t bytes = 0) {
    if (!task.placeholder) return;
    task.placeholder = false;
    std::error_code error;
    const std::filesystem::path path(task.output.OutFileName);
    if (!std::filesystem::is_regular_file(path, error)) return;
    const auto length = std::filesystem::file_size(path, error);
    if (!error && static_cast<std::int64_t>(length) <= bytes) std::filesystem::remove(path, error);
}

// The input's plan from facts read before.
bool PlanFromFacts(const std::string& path, const TInputOptions& options, const MediaFacts& facts, InputPlan& plan,
                   MediaError& error) {
    error = MediaError{};
    if (!PlanInput(options, plan, error.text)) return false;
    plan.path = path;
    plan.durationUs = facts.durationUs;
    plan.hasVideo = facts.hasVideo() && !plan.noVideo;
    plan.hasAudio = facts.hasAudio();
    plan.displayWidth = facts.width;
    plan.displayHeight = facts.height;
    plan.pixelFormat = av_get_pix_fmt(facts.pixelFormat.c_str());
    if (facts.frameRateNum > 0 && facts.frameRateDen > 0) plan.frameRate = AVRational{facts.frameRateNum, facts.frameRateDen};
    if (!plan.hasVideo && !plan.hasAudio) {
        error.text = "No video or audio stream in " + path;
        return false;
    }
    return true;
}

bool OpenInput(const std::string& path, const TInputOptions& options, InputPlan& plan, MediaError& error) {
    error = MediaError{};
    Probe probe;
    if (!probe.Open(path)) {
        error = probe.Error();
        return false;
    }
    return PlanFromFacts(path, options, probe.Facts(), plan, error);
}

}  // namespace

struct Converter::Impl : std::enable_shared_from_this<Converter::Impl> {
    mutable std::mutex mutex;  // guards everything below that is not atomic
    std::condition_variable resumed;
    std::vector<std::shared_ptr<Task>> tasks;
    MediaError lastError;
    std::shared_ptr<const CustomHook> hook;  // replaced whole; the filter threads take it per frame

    bool working = false;  // from Start until the last worker is done
    bool paused = false;
    bool stopping = false;
    std::vector<std::shared_ptr<Task>> runTasks;  // the run's tasks, by index
    std::size_t nextTask = 0;
    int runningWorkers = 0;
    int cores = 0;      // the run's core budget; 0 = none
    int busyCores = 0;  // what the running tasks take of it
    std::condition_variable coresFreed;
    std::vector<pid_t> workerTids;  // the workers' and their tasks' stage threads

    struct Worker {
        std::thread thread;
        std::shared_ptr<WorkerState> state;
    };
    std::vector<Worker> workers;  // started by the owner thread; guarded by mutex
    std::condition_variable workersEnded;  // runningWorkers reached 0

    std::atomic<ConverterObserver*> observer{nullptr};
    std::atomic<bool> preview{false};
    std::atomic<ThreadPriority> priority{ThreadPriority::Normal};
    std::atomic<std::chrono::milliseconds> stallLimit{kDefaultStallLimit};

    // Sends a notification for worker me; nothing once it was abandoned.
    template <typename Send>
    void NotifyFrom(WorkerState& me, Send send) {
        std::lock_guard lock(me.notify);
        if (me.abandoned) return;
        if (ConverterObserver* o = observer.load()) send(*o);
    }
    void Notify(WorkerState& me, const TTerminateInfo& info) {
        NotifyFrom(me, [&](ConverterObserver& o) { o.OnTerminate(info); });
    }
    void WorkerLoop(const std::shared_ptr<WorkerState>& me);
    // Gives back the cores a task took; under mutex.
    void FreeCores(int taken) {
        busyCores -= taken;
        coresFreed.notify_all();
    }
    // False when the worker was abandoned while the task ran.
    bool RunTask(int index, Task& task, const std::shared_ptr<WorkerState>& me, int taken);
    // Watches task index of worker me; abandons the worker when the task
    // does not end in time after it was given up, gives back the taken
    // cores, and carries on its queue.
    void Guard(const std::shared_ptr<TaskWatch>& watch, const std::shared_ptr<WorkerState>& me, int index,
               int taken);
    bool Checkpoint();
    void JoinWorkers();
};

void PrepareConversionMemory() {
    // A conversion frees and allocates picture-sized buffers all the time on
    // the worker and codec threads. In glibc's extra per-thread arenas each
    // such free hands the pages back to the system and the next allocation
    // faults them in again, zeroed: a tenth of a high-definition conversion
    // went there. One arena for the process keeps the memory; conversions
    // allocate too rarely for threads to wait on it. glibc fixes the number
    // of arenas when the second one is made, hence "before any thread".
    mallopt(M_ARENA_MAX, 1);
}

Converter::Converter() : impl_(std::make_shared<Impl>()) { media::RouteFfmpegLog(); }

Converter::~Converter() {
    Stop(true);
    impl_->JoinWorkers();
    // Outputs that were never started leave no empty file behind.
    std::lock_guard lock(impl_->mutex);
    for (auto& task : impl_->tasks) {
        if (!task->started) DeletePlaceholder(*task);
    }
}

void Converter::SetObserver(ConverterObserver* observer) { impl_->observer.store(observer); }

void Converter::SetCustomHook(CustomHook hook) {
    std::lock_guard lock(impl_->mutex);
    impl_->hook = hook ? std::make_shared<const CustomHook>(std::move(hook)) : nullptr;
}

void Converter::SetPreviewBitmap(bool on) { impl_->preview.store(on); }
void Converter::SetStallLimit(std::chrono::milliseconds limit) { impl_->stallLimit.store(limit); }
bool Converter::PreviewBitmap() const { return impl_->preview.load(); }

void Converter::SetThreadPriority(ThreadPriority priority) {
    impl_->priority.store(priority);
    std::lock_guard lock(impl_->mutex);
    for (pid_t tid : impl_->workerTids) {
        // Raising it needs a privilege the user may not have: then it stays.
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValue(priority));
    }
}

ThreadPriority Converter::GetThreadPriority() const { return impl_->priority.load(); }

int Converter::AddTask(const std::string& inputPath, const TInputOptions& options) {
    InputPlan input;
    MediaError error;
    const bool opened = OpenInput(inputPath, options, input, error);
    return QueueTask(opened, std::move(input), error);
}

int Converter::AddTask(const std::string& inputPath, const TInputOptions& options, const MediaFacts& facts) {
    InputPlan input;
    MediaError error;
    const bool planned = PlanFromFacts(inputPath, options, facts, input, error);
    return QueueTask(planned, std::move(input), error);
}

int Converter::QueueTask(bool planned, InputPlan input, const MediaError& error) {
    auto task = std::make_shared<Task>();
    if (!planned) {
        std::lock_guard lock(impl_->mutex);
        impl_->lastError = error;
        return -1;
    }
    task->inputs.push_back(std::move(input));
    std::lock_guard lock(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
    return static_cast<int>(impl_->tasks.size()) - 1;
}

bool Converter::AddInputFile(int index, const std::string& inputPath, const TInputOptions& options) {
    InputPlan input;
    MediaError error;
    const bool opened = OpenInput(inputPath, options, input, error);
    return AppendInput(index, opened, std::move(input), error);
}

bool Converter::AddInputFile(int index, const std::string& inputPath, const TInputOptions& options,
                             const MediaFacts& facts) {
    InputPlan input;
    MediaError error;
    const bool planned = PlanFromFacts(inputPath, options, facts, input, error);
    return AppendInput(index, planned, std::move(input), error);
}

bool Converter::AppendInput(int index, bool opened, InputPlan input, const MediaError& error) {
    std::lock_guard lock(impl_->mutex);
    if (index < 0 || index >= static_cast<int>(impl_->tasks.size())) {
        impl_->lastError = MediaError{0, "No task " + std::to_string(index)};
        return false;
    }
    if (impl_->working && index < static_cast<int>(impl_->runTasks.size())) {
        impl_->lastError = MediaError{0, "The task is being converted"};
        return false;
    }
    if (!opened) {
        impl_->lastError = error;
        return false;
    }
    impl_->tasks[index]->inputs.push_back(std::move(input));
    return true;
}

bool Converter::SetOutputFile(int index, const TOutputOptions& options) {
    std::lock_guard lock(impl_->mutex);
    if (index < 0 || index >= static_cast<int>(impl_->tasks.size())) {
        impl_->lastError = MediaError{0, "No task " + std::to_string(index)};
        return false;
    }
    if (impl_->working && index < static_cast<int>(impl_->runTasks.size())) {
        impl_->lastError = MediaError{0, "The task is being converted"};
        return false;
    }
    Task& task = *impl_->tasks[index];
    if (options.OutFileName.empty()) {
        impl_->lastError = MediaError{0, "No output file name"};
        return false;
    }
    OutputPlan plan;
    std::string error;
    if (!PlanOutput(options, task.inputs.front(), plan, error)) {
        impl_->lastError = MediaError{0, error};
        return false;
    }
    // The name is taken at once with an empty file; an existing file is never
    // written over.
    int fd = ::open(options.OutFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        impl_->lastError = MediaError{AVERROR(code), "Cannot create " + options.OutFileName + ": " + std::strerror(code)};
        return false;
    }
    ::close(fd);
    if (task.hasOutput) DeletePlaceholder(task);
    task.output = options;
    task.plan = plan;
    task.hasOutput = true;
    task.placeholder = true;
    return true;
}

bool Converter::RemoveTask(int index) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->working || index < 0 || index >= static_cast<int>(impl_->tasks.size())) return false;
    Task& task = *impl_->tasks[index];
    if (!task.started) DeletePlaceholder(task);
    impl_->tasks.erase(impl_->tasks.begin() + index);
    return true;
}

void Converter::ClearTasks() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->working) throw std::runtime_error("Cannot ClearTasks while working.");
    for (auto& task : impl_->tasks) {
        if (!task->started) DeletePlaceholder(*task);
    }
    impl_->tasks.clear();
}

int Converter::TaskCount() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->tasks.size());
}

TOutputOptions Converter::OutputOptions(int index) const {
    std::lock_guard lock(impl_->mutex);
    if (index < 0 || index >= static_cast<int>(impl_->tasks.size())) return {};
    return impl_->tasks[index]->output;
}

MediaError Converter::LastError() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastError;
}

void Converter::Impl::JoinWorkers() {
    std::vector<Worker> ended;
    {
        std::unique_lock lock(mutex);
        // A worker that was abandoned has a successor that counts in its
        // place: the run is over when the count is 0.
        if (!t_queueThread) workersEnded.wait(lock, [this] { return runningWorkers == 0; });
        ended.swap(workers);
    }
    for (Worker& worker : ended) {
        if (!worker.thread.joinable()) continue;
        bool abandoned = false;
        {
            std::lock_guard lock(worker.state->notify);
            abandoned = worker.state->abandoned;
        }
        if (abandoned || worker.thread.get_id() == std::this_thread::get_id()) {
            // Called from a notification on the worker itself (it ends on its
            // own), or a worker stuck in its task: it is left to itself.
            worker.thread.detach();
        } else {
            worker.thread.join();
        }
    }
}

bool Converter::Start(int tasksAtOnce, int cores) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->working) return false;
        if (impl_->tasks.empty()) {
            impl_->lastError = MediaError{0, "No task to convert"};
            return false;
        }
    }
    impl_->JoinWorkers();
    std::lock_guard lock(impl_->mutex);
    impl_->runTasks = impl_->tasks;
    impl_->nextTask = 0;
    impl_->stopping = false;
    impl_->paused = false;
    impl_->working = true;
    impl_->cores = std::max(cores, 0);
    impl_->busyCores = 0;
    int count = std::clamp(tasksAtOnce, 1, static_cast<int>(impl_->runTasks.size()));
    impl_->runningWorkers = count;
    for (int i = 0; i < count; ++i) {
        auto state = std::make_shared<WorkerState>();
        impl_->workers.push_back({std::thread([self = impl_, state] { self->WorkerLoop(state); }), state});
    }
    return true;
}

bool Converter::IsWorking() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->working;
}

void Converter::Pause() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->working) impl_->paused = true;
}

void Converter::Resume() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->paused = false;
    }
    impl_->resumed.notify_all();
}

bool Converter::IsPaused() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->paused;
}

void Converter::Stop(bool wait) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->working) {
            impl_->stopping = true;
            impl_->paused = false;
        }
    }
    impl_->resumed.notify_all();
    impl_->coresFreed.notify_all();
    if (wait) impl_->JoinWorkers();
}

// Worker thread: waits while paused; false when the run is to stop.
bool Converter::Impl::Checkpoint() {
    std::unique_lock lock(mutex);
    resumed.wait(lock, [this] { return !paused || stopping; });
    return !stopping;
}

// Worker thread.
void Converter::Impl::WorkerLoop(const std::shared_ptr<WorkerState>& me) {
    t_queueThread = true;
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    {
        std::lock_guard lock(mutex);
        workerTids.push_back(tid);
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValue(priority.load()));

    for (;;) {
        int index = 0;
        std::shared_ptr<Task> task;
        bool stopNow = false;
        int taken = 0;
        {
            std::unique_lock lock(mutex);
            // The next task waits until the running ones leave it room.
            coresFreed.wait(lock, [&] {
                if (stopping || nextTask >= runTasks.size() || cores == 0 || busyCores == 0) return true;
                return busyCores + TaskCores(*runTasks[nextTask], cores) <= cores;
            });
            if (nextTask >= runTasks.size()) break;
            index = static_cast<int>(nextTask++);
            task = runTasks[index];
            stopNow = stopping;
            if (!stopNow && task->hasOutput) task->started = true;
            if (!stopNow && cores > 0) {
                taken = TaskCores(*task, cores);
                busyCores += taken;
            }
        }
        if (stopNow) {
            {
                std::lock_guard lock(mutex);
                if (!task->started) DeletePlaceholder(*task);
            }
            Notify(*me, TTerminateInfo{index, false, false, "Stopped before it started", 0, {}});
            continue;
        }
        if (!task->hasOutput) {
            Notify(*me, TTerminateInfo{index, false, true, "The task has no output file", 0, {}});
            continue;
        }
        // An abandoned worker that comes back leaves the run to the thread
        // that took its place (which gave back the task's cores).
        if (!RunTask(index, *task, me, taken)) return;
        std::lock_guard lock(mutex);
        FreeCores(taken);
    }

    bool last = false;
    {
        std::lock_guard lock(mutex);
        std::erase(workerTids, tid);
        last = --runningWorkers == 0;
        if (last) {
            working = false;
            paused = false;
            runTasks.clear();
        }
    }
    if (last) Notify(*me, TTerminateInfo{-1, true, false, {}, 0, {}});
    if (last) workersEnded.notify_all();
}

// Guard thread of one task.
void Converter::Impl::Guard(const std::shared_ptr<TaskWatch>& watch, const std::shared_ptr<WorkerState>& me,
                            int index, int taken) {
    const auto givenUp = [&] {
        if (watch->gaveUp) return true;
        std::lock_guard lock(mutex);
        return stopping;
    };
    std::unique_lock lock(watch->mutex);
    while (!watch->done) {
        watch->changed.wait_for(lock, std::chrono::milliseconds(100));
        if (watch->done) return;
        lock.unlock();
        const bool over = givenUp();
        lock.lock();
        if (!over) continue;
        if (watch->changed.wait_for(lock, kAbandonGrace, [&] { return watch->done; })) return;
        break;
    }
    if (watch->done) return;
    const bool stalled = watch->gaveUp;
    const std::string text = watch->gaveUpText;
    lock.unlock();
    // The task does not end: its worker is abandoned, the task reported in
    // its name, and this thread goes on with the queue in its place.
    {
        std::lock_guard notifyLock(me->notify);
        me->abandoned = true;
    }
    {
        std::lock_guard coresLock(mutex);
        FreeCores(taken);
    }
    auto successor = std::make_shared<WorkerState>();
    Notify(*successor, stalled ? TTerminateInfo{index, false, true, text, AVERROR(ETIMEDOUT), {}}
                               : TTerminateInfo{index, false, false, "Stopped", 0, {}});
    WorkerLoop(successor);
}

// Worker thread: a finished task's output is read back before it is called
// finished; an output that fails the check fails its task (the file stays).
// An input whose pictures end well before its stated length finishes with a
// warning that says where they ended.
namespace {
void ReadBack(const Task& task, TranscodeResult& result, media::TaskLog& log, ReadGuard& guard) {
    ExpectedOutput expected;
    expected.video = result.wroteVideo;
    expected.audio = result.wroteAudio;
    expected.durationUs = result.convertedUs > 0 ? result.convertedUs : -1;
    expected.frameRateNum = result.frameRateNum;
    expected.frameRateDen = result.frameRateDen;
    const OutputCheckResult check = CheckOutput(task.output.OutFileName, expected, &guard);
    if (!check.ok) {
        result.finished = false;
        result.error = true;
        result.errorCode = 0;
        result.errorText = check.reason;
        return;
    }
    // One input, converted whole: its pictures should reach its stated end.
    if (task.plan.joinInputs || task.plan.durationUs > 0 || task.inputs.size() != 1 || !result.wroteVideo) return;
    const InputPlan& input = task.inputs.front();
    if (input.durationUs <= 0) return;
    const std::int64_t seek = input.seekUs != kNoTime ? input.seekUs : 0;
    const std::string warning = InputEndWarning(input.durationUs - seek, result.picturesEndUs, result.frameRateNum,
                                                result.frameRateDen);
    if (!warning.empty()) log.Add(warning);
}
}  // namespace

// Worker thread.
bool Converter::Impl::RunTask(int index, Task& task, const std::shared_ptr<WorkerState>& me, int taken) {
    const OutputPlan& plan = task.plan;
    std::int64_t totalUs = 0;
    if (plan.durationUs > 0) {
        totalUs = plan.durationUs;
    } else {
        const std::size_t count = plan.joinInputs ? task.inputs.size() : 1;
        for (std::size_t i = 0; i < count; ++i) {
            const InputPlan& input = task.inputs[i];
            if (input.durationUs < 0) {
                totalUs = 0;
                break;
            }
            std::int64_t seek = input.seekUs != kNoTime ? input.seekUs : 0;
            totalUs += std::max<std::int64_t>(input.durationUs - seek, 0);
        }
        if (totalUs > 0) totalUs = std::max<std::int64_t>(totalUs - plan.startUs, 0);
    }

    bool hooked = false;
    {
        std::lock_guard lock(mutex);
        hooked = task.output.OutFrameHook && hook != nullptr;
    }

    Clock::time_point lastProgress = Clock::now() - kNotifyInterval;
    Clock::time_point lastPreview = Clock::now() - kNotifyInterval;
    TranscodeCallbacks callbacks;
    callbacks.checkpoint = [this, me] {
        {
            std::lock_guard lock(me->notify);
            if (me->abandoned) return false;
        }
        return Checkpoint();
    };
    callbacks.paused = [this] {
        std::lock_guard lock(mutex);
        return paused;
    };
    callbacks.stallLimit = stallLimit.load();
    // The task's stage threads take the worker's priority and follow its changes.
    callbacks.stageBegins = [this] {
        const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
        std::lock_guard lock(mutex);
        workerTids.push_back(tid);
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValue(priority.load()));
    };
    callbacks.stageEnds = [this] {
        const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
        std::lock_guard lock(mutex);
        std::erase(workerTids, tid);
    };
    callbacks.progress = [&](std::int64_t currentUs) {
        Clock::time_point now = Clock::now();
        if (now - lastProgress < kNotifyInterval) return;
        lastProgress = now;
        // A container that states too short a duration must not show more than all of it.
        if (totalUs > 0) currentUs = std::min(currentUs, totalUs);
        NotifyFrom(*me, [&](ConverterObserver& o) { o.OnProgress(TProgressInfo{index, currentUs, totalUs}); });
    };
    callbacks.previewDue = [&] { return preview.load() && Clock::now() - lastPreview >= kNotifyInterval; };
    callbacks.preview = [&](BgrBitmap&& picture) {
        lastPreview = Clock::now();
        NotifyFrom(*me, [&](ConverterObserver& o) { o.OnPreviewBitmap(TPreviewInfo{index, std::move(picture)}); });
    };
    if (hooked) {
        // Filter thread. Taken per frame, so that a hook detached during the
        // task is called no more.
        callbacks.hook = [this, index, me](BgrBitmap& frame) {
            std::shared_ptr<const CustomHook> current;
            {
                std::lock_guard lock(mutex);
                current = hook;
            }
            {
                std::lock_guard lock(me->notify);
                if (me->abandoned) return;
            }
            if (current) (*current)(index, frame);
        };
    }

    media::TaskLog log;
    callbacks.log = &log;
    auto watch = std::make_shared<TaskWatch>();
    callbacks.gaveUp = [watch](const std::string& text) {
        std::lock_guard lock(watch->mutex);
        watch->gaveUp = true;
        watch->gaveUpText = text;
        watch->changed.notify_all();
    };
    std::thread guard(
        [self = shared_from_this(), watch, me, index, taken] { self->Guard(watch, me, index, taken); });
    TranscodeResult result;
    {
        const media::TaskLogScope logScope(&log);
        result = Transcode(task.inputs, plan, task.output.OutFileName, callbacks);
    }
    {
        std::lock_guard lock(watch->mutex);
        watch->done = true;
        watch->changed.notify_all();
    }
    // Abandoned meanwhile, the guard runs the rest of the queue: this
    // thread waits for it and sends nothing.
    guard.join();
    {
        std::lock_guard lock(me->notify);
        if (me->abandoned) return false;
    }
    if (result.error) {
        // A failure before any picture or sound was written leaves no file
        // behind: what the container wrote of itself alone plays nothing.
        std::lock_guard lock(mutex);
        DeletePlaceholder(task, std::max<std::int64_t>(result.headerBytes, 0));
    } else {
        std::lock_guard lock(mutex);
        task.placeholder = false;
    }
    if (result.finished && !result.error) {
        // A stop gives the read-back up, as it does the conversion.
        ReadGuard readGuard([this] {
            std::lock_guard lock(mutex);
            return stopping;
        });
        ReadBack(task, result, log, readGuard);
    }
    TTerminateInfo end{index, result.finished, result.error, result.errorText, result.errorCode, log.Lines()};
    Notify(*me, end);
    return true;
}

}  // namespace tessary
