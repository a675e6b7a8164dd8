/*
 * Runs the stage threads of one task and gathers their end. StartStage runs each body on its own
 * thread and records its first failure, which closes every queue. Each stage counts itself down
 * for WaitForStages, and Join then reaps the threads. The watchdog polls the progress stamps and
 * reports a stall once, and BuildGraph wires a filter chain between a named source and sink.
 */
#include "platform/media/pipeline.h"

#include "platform/media/task_log.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

#include <algorithm>

namespace tessary::media {

// Both throw a TaskError, which StartStage's catch turns into the task's failure; the first keeps
// FFmpeg's code and adds its message through AvFailure.
void Fail(const std::string& what, int code) { throw TaskError(AvFailure(what, code), code); }
void Fail(const std::string& what) { throw TaskError(what, 0); }

bool PreviewExchange::Take(BgrBitmap& picture) {
    std::lock_guard lock(mutex_);
    if (!ready_) return false;
    // The picture is moved out, so each Offer can be taken at most once.
    picture = std::move(picture_);
    ready_ = false;
    return true;
}

void PreviewExchange::Offer(BgrBitmap&& picture) {
    std::lock_guard lock(mutex_);
    picture_ = std::move(picture);
    ready_ = true;
    // Wanted reads false again until the worker calls Want.
    wanted_.store(false);
}

void Watchdog::Start(std::chrono::milliseconds limit, std::function<bool()> paused, std::function<void()> stalled) {
    // Stamped before the limit check, so a stall is measured from this call.
    MarkProgress();
    if (limit.count() <= 0) return;
    paused_ = std::move(paused);
    stalled_ = std::move(stalled);
    thread_ = std::thread([this, limit] { Watch(limit); });
}

void Watchdog::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        ends_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Watchdog thread.
void Watchdog::Watch(std::chrono::milliseconds limit) {
    const auto span = std::chrono::duration_cast<Clock::duration>(limit);
    // Four checks per limit, at most 250 ms apart: a 10 s limit polls every 250 ms, a 400 ms limit
    // every 100 ms.
    const auto step = std::min<Clock::duration>(span / 4, std::chrono::milliseconds(250));
    std::unique_lock lock(mutex_);
    // wait_for returns true only once Stop has set ends_, which ends the loop.
    while (!wake_.wait_for(lock, step, [this] { return ends_; })) {
        if (paused_ && paused_()) {
            MarkProgress();  // time spent paused is no stall
            continue;
        }
        const Clock::time_point last{Clock::duration{progressAt_.load(std::memory_order_relaxed)}};
        if (Clock::now() - last < span) continue;
        // stalled_ runs on this thread with mutex_ held, so it must not call Stop; the watching
        // then ends for good.
        stalled_();
        return;
    }
}

void Pipeline::StartStage(std::function<void()> body) {
    stages_.emplace_back([this, body = std::move(body)] {
        const TaskLogScope logScope(callbacks_.log);
        if (callbacks_.stageBegins) callbacks_.stageBegins();
        try {
            body();
        } catch (const StageAborted&) {
        } catch (const TaskError& error) {
            RecordFailure(error.code, error.what());
        } catch (const std::exception& error) {
            RecordFailure(0, error.what());
        }
        if (callbacks_.stageEnds) callbacks_.stageEnds();
        std::lock_guard lock(mutex_);
        --runningStages_;
        stageEnded_.notify_all();
    });
    // Counted once it runs (a stage that ends at once may count down first).
    std::lock_guard lock(mutex_);
    // WaitForStages runs on this same worker thread, so it never reads the count before this
    // increment.
    ++runningStages_;
}

void Pipeline::RecordFailure(int code, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        // Later failures, often caused by the first one's abort, are dropped, but each call still
        // aborts.
        if (!failed_) {
            failed_ = true;
            failureCode_ = code;
            failureText_ = text;
        }
    }
    Abort();
}

void Pipeline::Abort() {
    aborted_.store(true);
    pictures.Close();
    filteredPictures.Close();
    sounds.Close();
}

// A stop here only sets stopRequested_; unlike StageCheckpoint, it leaves the queues open.
bool Pipeline::WorkerCheckpoint() {
    if (callbacks_.checkpoint && !callbacks_.checkpoint()) {
        stopRequested_.store(true);
        return false;
    }
    return !aborted_.load();
}

bool Pipeline::StageCheckpoint() {
    if (callbacks_.checkpoint && !callbacks_.checkpoint()) {
        stopRequested_.store(true);
        Abort();
        return false;
    }
    return !aborted_.load();
}

void Pipeline::WaitForStages(const std::function<void()>& meanwhile) {
    std::unique_lock lock(mutex_);
    while (runningStages_ > 0) {
        // Wakes at least every 100 ms. meanwhile runs with the lock released, so it may call
        // Failed or Failure, and it runs once more after the last stage ends.
        stageEnded_.wait_for(lock, std::chrono::milliseconds(100), [this] { return runningStages_ == 0; });
        lock.unlock();
        meanwhile();
        lock.lock();
    }
}

void Pipeline::Join() {
    for (std::thread& stage : stages_) {
        if (stage.joinable()) stage.join();
    }
    // Clearing makes the destructor's second Join do nothing.
    stages_.clear();
}

bool Pipeline::Failure(int& code, std::string& text) {
    std::lock_guard lock(mutex_);
    if (!failed_) return false;
    code = failureCode_;
    text = failureText_;
    return true;
}

Graph BuildGraph(const char* sourceName, const std::string& sourceArgs, const char* sinkName,
                 const std::string& chain) {
    Graph g;
    g.graph.reset(avfilter_graph_alloc());
    if (!g.graph) Fail("Cannot allocate a filter graph", AVERROR(ENOMEM));
    TagContext(g.graph.get(), CurrentTaskLog());
    int result = avfilter_graph_create_filter(&g.source, avfilter_get_by_name(sourceName), "in",
                                              sourceArgs.c_str(), nullptr, g.graph.get());
    if (result < 0) Fail("Cannot create the filter source (" + sourceArgs + ")", result);
    result = avfilter_graph_create_filter(&g.sink, avfilter_get_by_name(sinkName), "out", nullptr, nullptr,
                                          g.graph.get());
    if (result < 0) Fail("Cannot create the filter sink", result);

    FilterInOutPtr outputs(avfilter_inout_alloc());
    FilterInOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) Fail("Cannot allocate filter links", AVERROR(ENOMEM));
    // The source's free output and the sink's free input get the labels in and out, which the
    // chain uses for its two ends.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = g.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = g.sink;
    // Released because avfilter_graph_parse_ptr may replace the lists; whatever it leaves in them
    // is freed just below.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    result = avfilter_graph_parse_ptr(g.graph.get(), chain.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    // A Fail here frees the graph through g's pointer as the exception leaves.
    if (result < 0) Fail("Cannot build the filters \"" + chain + "\"", result);
    result = avfilter_graph_config(g.graph.get(), nullptr);
    if (result < 0) Fail("Cannot configure the filters \"" + chain + "\"", result);
    return g;
}

}  // namespace tessary::media
