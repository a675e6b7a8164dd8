#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/run/merge_join.h"
#include "convert/run/run_state.h"
#include "platform/media/converter.h"

namespace tessary {

// The converter as a run drives it: queueing, then starting, pausing and
// stopping what was queued.
class ConversionEngine : public ConversionQueue {
public:
    // Starts the queued tasks, tasksAtOnce of them at the same time; with
    // cores above 0 they share that many cores by what their encoders use.
    // False when nothing could start (LastError() says why).
    virtual bool Start(int tasksAtOnce, int cores) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Ends the task being converted and every task not yet started; with
    // wait, returns when the worker has ended (within the converter's bound).
    virtual void Stop(bool wait) = 0;
    // The output file of converter task index, as attached.
    virtual std::string OutputFileName(int index) const = 0;
};

// How one row of the task list came out of a run.
enum class TaskOutcome {
    Pending,  // queued, not ended yet (a merge group until its join has ended)
    Done,
    Failed,   // reason says why
    Stopped,  // the run was stopped before the task ended
    Skipped,  // a merge group none of whose members could be opened
};

struct TaskResult {
    std::int32_t taskId = 0;
    std::string name;    // the row's caption (a merge group's name)
    std::string source;  // the file it reads (a merge group: its name)
    std::string output;  // the file it writes, once its (join) task has ended
    TaskOutcome outcome = TaskOutcome::Pending;
    std::string reason;
    std::vector<std::string> warnings;
    // Stopped or failed after it had begun to write: the unfinished output
    // was deleted (kRemovedUnfinishedOutput says so to the user).
    bool outputRemoved = false;
};

// The reason of a result with what became of its output, for one line of
// an end notice or of the command line: "stopped before the end; removed
// the unfinished output".
std::string ResultReasonText(const TaskResult& result);

// What a front end hears of a run, on the thread that feeds the controller
// the converter's notifications (the UI thread in the window).
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Converter task index of the current pass's count reported progress;
    // its row already reads "Converting".
    virtual void TaskProgress(int /*index*/, int /*count*/, const TProgressInfo& /*info*/) {}
    // Converter task index ended; result is its row's result (null when the
    // task belongs to no row). A merge part's row result stays Pending until
    // the join.
    virtual void TaskEnded(int /*index*/, const TTerminateInfo& /*info*/, const TaskResult* /*result*/) {}
    // The first pass is over and merge groups wait for their join: call
    // StartJoin, now or later (again while it answers Busy).
    virtual void JoinDue() {}
    // The join tasks are queued and about to start.
    virtual void JoinStarting() {}
    // The run is over: after its last task, after the join, after a refused
    // join (mergeError: no after-done action follows) or after a stop whose
    // notifications were still reported.
    virtual void RunFinished(bool /*mergeError*/) {}
};

// One run of the task list through the converter: queueing the checked
// ready rows, the first pass, the merge join, the finish, and a result per
// row. Both front ends drive it: the progress dialog (one task at a time)
// and tessary-convert (several at once with --jobs). Not thread-safe: the
// owner calls every member on one thread, and hands it the converter's
// notifications on that thread.
class RunController {
public:
    enum class Phase {
        Idle,        // nothing queued
        Queued,      // queued, not started
        Converting,  // the first pass (or the only one)
        JoinDue,     // the first pass is over; the join has not started
        Joining,     // the join tasks run
        Over,        // finished; the results are final
    };
    // What happens to the converter's notifications after a stop.
    enum class AfterStop {
        Report,  // each task still ends (Stopped), then the run finishes
        Ignore,  // nothing more is heard of the run
    };

    RunController(TaskList& list, RunState& run, ConversionEngine& engine);

    // The observer must outlive the run or be replaced (nullptr: none).
    void SetObserver(RunObserver* observer) { observer_ = observer; }

    // Queues one converter task per checked, ready root row (one per member
    // of a merge group). Without skipRefused, a refused input or output
    // takes back everything queued and refuses the run (`refusal` says why);
    // with it, a refused plain row is left out with its result Failed and
    // skipRefused told which row and why, and the others are queued.
    using RefusedRow = std::function<void(const TTree& row, const QueueRefusal& refusal)>;
    QueueResult Queue(const OutputContext& context, QueueRefusal* refusal = nullptr,
                      const RefusedRow& skipRefused = {});

    // Starts the queued tasks, tasksAtOnce at the same time (sharing cores,
    // when above 0, as the engine does); the join runs the same way. False
    // (the run not active) when the converter did not start.
    bool Start(int tasksAtOnce, int cores = 0);
    // Pause and resume the conversion; a pause between the passes holds the
    // join when it starts.
    void Pause();
    void Resume();
    bool Paused() const { return paused_; }

    // The converter's notifications, on the owner's thread.
    void OnProgress(const TProgressInfo& info);
    void OnTerminate(const TTerminateInfo& info);

    // The join stage: Busy while the converter still finishes the first pass
    // (try again later); Queued when the joins run; Nothing when no group
    // had parts to join and Refused when a join output was refused, both of
    // which end the run. Nothing without side effects unless a join is due.
    JoinResult StartJoin(const PartProbe& probe);

    // The user stopped the run: no join follows, the converter stops.
    void Stop(bool wait, AfterStop afterStop);
    bool Stopped() const { return stopped_; }

    // After the front end is done with the run and its results: the
    // converter's tasks are cleared, rows still "Converting" or "Waiting" go
    // back to "Ready", the merge parts are deleted, and the run's
    // bookkeeping and results are let go.
    void End();

    Phase phase() const { return phase_; }
    // A run is under way: its notifications are handled.
    bool Active() const { return run_.RunActive && !(stopped_ && afterStop_ == AfterStop::Ignore); }
    bool Joining() const { return phase_ == Phase::Joining; }
    // The converter tasks of the current pass.
    int TaskCount() const { return engine_.TaskCount(); }
    // A result per row of the run, in queue order.
    const std::vector<TaskResult>& Results() const { return results_; }
    // The result of converter task index of the current pass; null for none.
    const TaskResult* ResultOfTask(int index) const;
    // The source file of converter task index of the current pass (a
    // join's: its group's name) and the output file attached to it.
    std::string SourceOfTask(int index) const;
    std::string OutputFileNameOfTask(int index) const { return engine_.OutputFileName(index); }

private:
    TaskResult* ResultOf(std::int32_t taskId);
    TaskResult& AddResult(const TTree& row);
    void Finish(bool mergeError);
    // Copies the failures recorded in the run state into the results.
    void TakeFailures();

    TaskList& list_;
    RunState& run_;
    ConversionEngine& engine_;
    RunObserver* observer_ = nullptr;
    OutputContext context_;
    Phase phase_ = Phase::Idle;
    bool paused_ = false;
    bool stopped_ = false;
    AfterStop afterStop_ = AfterStop::Report;
    int tasksAtOnce_ = 1;
    int cores_ = 0;
    std::vector<TaskResult> results_;
    std::map<std::int32_t, std::size_t> resultOfRow_;  // TaskId -> index in results_
    std::size_t failuresTaken_ = 0;                    // of run_.Failures
};

}  // namespace tessary
