#include "platform/media/converter.h"

// The converter composes its parts: the run's queue of tasks
// (converter_task.h), the core budget (core_budget.h), the threads' niceness
// (thread_niceness.h), the guard that abandons a stuck worker
// (abandon_guard.h), the output files it claims (output_claim.h), the
// read-back check (read_back.h) and the throttle of its notifications
// (notify_throttle.h).

#include "platform/media/abandon_guard.h"
#include "platform/media/converter_task.h"
#include "platform/media/core_budget.h"
#include "platform/media/notify_throttle.h"
#include "platform/media/output_claim.h"
#include "platform/media/plan.h"
#include "platform/media/probe.h"
#include "platform/media/read_back.h"
#include "platform/media/read_guard.h"
#include "platform/media/task_log.h"
#include "platform/media/thread_niceness.h"
#include "platform/media/transcoder.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessary {

using namespace media;

namespace {

constexpr auto kNotifyInterval = std::chrono::milliseconds(500);
constexpr auto kDefaultStallLimit = std::chrono::seconds(60);

// Set on the threads that run a converter's queue.
thread_local bool t_queueThread = false;

using Task = ConverterTask;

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
    RunQueue runTasks;
    int runningWorkers = 0;
    CoreBudget budget;
    std::condition_variable coresFreed;
    ThreadNiceness niceness;  // the workers' and their tasks' stage threads

    struct Worker {
        std::thread thread;
        std::shared_ptr<WorkerState> state;
    };
    std::vector<Worker> workers;  // started by the owner thread; guarded by mutex
    std::condition_variable workersEnded;  // runningWorkers reached 0

    std::atomic<ConverterObserver*> observer{nullptr};
    std::atomic<bool> preview{false};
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
        budget.Give(taken);
        coresFreed.notify_all();
    }
    // False when the worker was abandoned while the task ran.
    bool RunTask(int index, const std::shared_ptr<Task>& owned, const std::shared_ptr<WorkerState>& me, int taken);
    // Watches task index of worker me; abandons the worker when the task
    // does not end in time after it was given up, gives back the taken
    // cores, and carries on its queue.
    void Guard(const std::shared_ptr<TaskWatch>& watch, const std::shared_ptr<WorkerState>& me, int index,
               const std::shared_ptr<Task>& task, int taken);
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
        if (!task->started) task->DeleteCreatedOutput();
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

void Converter::SetThreadPriority(ThreadPriority priority) { impl_->niceness.Set(priority); }

ThreadPriority Converter::GetThreadPriority() const { return impl_->niceness.Get(); }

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
    OutputClaim claim;
    if (!OutputClaim::Create(options.OutFileName, claim, impl_->lastError)) return false;
    if (task.hasOutput) task.DeleteCreatedOutput();
    task.claim = claim;
    task.output = options;
    task.plan = plan;
    task.hasOutput = true;
    return true;
}

bool Converter::RemoveTask(int index) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->working || index < 0 || index >= static_cast<int>(impl_->tasks.size())) return false;
    Task& task = *impl_->tasks[index];
    if (!task.started) task.DeleteCreatedOutput();
    impl_->tasks.erase(impl_->tasks.begin() + index);
    return true;
}

void Converter::ClearTasks() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->working) throw std::runtime_error("Cannot ClearTasks while working.");
    for (auto& task : impl_->tasks) {
        if (!task->started) task->DeleteCreatedOutput();
    }
    // The storage too: a long queue leaves nothing behind.
    std::vector<std::shared_ptr<Task>>().swap(impl_->tasks);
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
    impl_->runTasks.Start(impl_->tasks);
    impl_->stopping = false;
    impl_->paused = false;
    impl_->working = true;
    impl_->budget.Reset(cores);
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
    niceness.Join();

    for (;;) {
        int index = 0;
        std::shared_ptr<Task> task;
        bool stopNow = false;
        int taken = 0;
        {
            std::unique_lock lock(mutex);
            // The next task waits until the running ones leave it room.
            coresFreed.wait(lock, [&] {
                if (stopping || runTasks.Drained() || budget.Cores() == 0) return true;
                return budget.Fits(runTasks.Upcoming().Cores(budget.Cores()));
            });
            if (runTasks.Drained()) break;
            task = runTasks.Next(&index);
            stopNow = stopping;
            if (!stopNow && task->hasOutput) task->started = true;
            if (!stopNow && budget.Cores() > 0) taken = budget.Take(task->Cores(budget.Cores()));
        }
        if (stopNow) {
            {
                std::lock_guard lock(mutex);
                if (!task->started) task->DeleteCreatedOutput();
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
        if (!RunTask(index, task, me, taken)) return;
        std::lock_guard lock(mutex);
        FreeCores(taken);
    }

    bool last = false;
    {
        niceness.Leave();
        std::lock_guard lock(mutex);
        last = --runningWorkers == 0;
        if (last) {
            working = false;
            paused = false;
            runTasks.Clear();
        }
    }
    if (last) Notify(*me, TTerminateInfo{-1, true, false, {}, 0, {}});
    if (last) workersEnded.notify_all();
}

// Guard thread of one task.
void Converter::Impl::Guard(const std::shared_ptr<TaskWatch>& watch, const std::shared_ptr<WorkerState>& me,
                            int index, const std::shared_ptr<Task>& task, int taken) {
    const GuardVerdict verdict = GuardTask(*watch, [this] {
        std::lock_guard lock(mutex);
        return stopping;
    });
    if (!verdict.abandon) return;
    const bool stalled = verdict.stalled;
    const std::string& text = verdict.text;
    // The task does not end: its worker is abandoned, the task reported in
    // its name, and this thread goes on with the queue in its place.
    me->Abandon();
    bool removed = false;
    {
        std::lock_guard coresLock(mutex);
        FreeCores(taken);
        // What the stuck task wrote is cut short. Deleting the name is safe
        // while its stages may still write: they write to the file itself.
        removed = task->DeleteCreatedOutput() > 0;
    }
    auto successor = std::make_shared<WorkerState>();
    TTerminateInfo end = stalled ? TTerminateInfo{index, false, true, text, AVERROR(ETIMEDOUT), {}}
                                 : TTerminateInfo{index, false, false, "Stopped", 0, {}};
    end.outputRemoved = removed;
    Notify(*successor, end);
    WorkerLoop(successor);
}

// Worker thread.
bool Converter::Impl::RunTask(int index, const std::shared_ptr<Task>& owned, const std::shared_ptr<WorkerState>& me,
                              int taken) {
    Task& task = *owned;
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

    NotifyThrottle progressThrottle(kNotifyInterval);
    NotifyThrottle previewThrottle(kNotifyInterval);
    TranscodeCallbacks callbacks;
    callbacks.checkpoint = [this, me] {
        if (me->Abandoned()) return false;
        return Checkpoint();
    };
    callbacks.paused = [this] {
        std::lock_guard lock(mutex);
        return paused;
    };
    callbacks.stallLimit = stallLimit.load();
    // The task's stage threads take the worker's priority and follow its changes.
    callbacks.stageBegins = [this] { niceness.Join(); };
    callbacks.stageEnds = [this] { niceness.Leave(); };
    callbacks.progress = [&](std::int64_t currentUs) {
        if (!progressThrottle.Take()) return;
        // A container that states too short a duration must not show more than all of it.
        if (totalUs > 0) currentUs = std::min(currentUs, totalUs);
        NotifyFrom(*me, [&](ConverterObserver& o) { o.OnProgress(TProgressInfo{index, currentUs, totalUs}); });
    };
    callbacks.previewDue = [&] { return preview.load() && previewThrottle.Due(); };
    callbacks.preview = [&](BgrBitmap&& picture) {
        previewThrottle.Sent();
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
            if (me->Abandoned()) return;
            if (current) (*current)(index, frame);
        };
    }

    media::TaskLog log;
    callbacks.log = &log;
    auto watch = std::make_shared<TaskWatch>();
    callbacks.gaveUp = [watch](const std::string& text) { watch->GiveUp(text); };
    std::thread guard([self = shared_from_this(), watch, me, index, owned, taken] {
        self->Guard(watch, me, index, owned, taken);
    });
    TranscodeResult result;
    {
        const media::TaskLogScope logScope(&log);
        result = Transcode(task.inputs, plan, task.output.OutFileName, callbacks);
    }
    watch->Done();
    // Abandoned meanwhile, the guard runs the rest of the queue: this
    // thread waits for it and sends nothing.
    guard.join();
    if (me->Abandoned()) return false;
    // A task stopped or failed before its output was whole leaves no file
    // behind under a finished name: it would play as if it were all. An
    // output written whole stays, whatever the read-back check finds.
    bool removed = false;
    {
        std::lock_guard lock(mutex);
        if (!result.finished || result.error) {
            removed = task.DeleteCreatedOutput() > std::max<std::int64_t>(result.headerBytes, 0);
        } else {
            task.claim.Keep();
        }
    }
    if (result.finished && !result.error) {
        // A stop gives the read-back up, as it does the conversion.
        ReadGuard readGuard([this] {
            std::lock_guard lock(mutex);
            return stopping;
        });
        ReadBack(task.output.OutFileName, task.inputs, plan, result, log, &readGuard);
    }
    TTerminateInfo end{index, result.finished, result.error, result.errorText, result.errorCode, log.Lines()};
    end.outputRemoved = removed;
    Notify(*me, end);
    return true;
}

}  // namespace tessary
