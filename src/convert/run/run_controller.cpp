/*
 * Carries one run of the task list through the converter and keeps a result per taking-part row.
 * Queue fills the run state and the results, and Start launches the first pass. OnProgress and
 * OnTerminate then update row statuses and results as the converter reports. When a first pass
 * with merge groups ends, the phase becomes JoinDue and the front end calls StartJoin, which
 * queues the joins and restarts the engine. Finish settles every result still Pending, and End
 * lets the run's storage go.
 */
#include "convert/run/run_controller.h"

#include <set>
#include <stdexcept>

namespace tessary {
namespace {

constexpr const char* kStoppedReason = "stopped before the end";
constexpr const char* kNothingToJoin = "no member could be converted; nothing to join";
constexpr const char* kNotReported = "the converter did not report this task";

// Empties a list and hands back its storage (clear() keeps it).
template <typename List>
void LetGo(List& list) {
    List().swap(list);
}

}  // namespace

std::string ResultReasonText(const TaskResult& result) {
    if (!result.outputRemoved) return result.reason;
    return result.reason.empty() ? kRemovedUnfinishedOutput : result.reason + "; " + kRemovedUnfinishedOutput;
}

RunController::RunController(TaskList& list, RunState& run, ConversionEngine& engine)
    : list_(list), run_(run), engine_(engine) {}

TaskResult* RunController::ResultOf(std::int32_t taskId) {
    const auto found = resultOfRow_.find(taskId);
    return found == resultOfRow_.end() ? nullptr : &results_[found->second];
}

TaskResult& RunController::AddResult(const TTree& row) {
    // The index is recorded before push_back, so it names the element about to be added. The
    // returned reference is valid only until the next push_back.
    resultOfRow_[row.TaskId] = results_.size();
    TaskResult result;
    result.taskId = row.TaskId;
    result.name = row.Caption;
    result.source = row.SourcePath;
    results_.push_back(std::move(result));
    return results_.back();
}

const TaskResult* RunController::ResultOfTask(int index) const {
    const TaskNode* row = RowOfConverterTask(list_, run_, index);
    if (row == nullptr) return nullptr;
    const auto found = resultOfRow_.find(row->record.TaskId);
    return found == resultOfRow_.end() ? nullptr : &results_[found->second];
}

std::string RunController::SourceOfTask(int index) const {
    // In the join pass the converter tasks are joins, whose source is the group row's SourcePath;
    // in the first pass QueuedSources is indexed by converter task.
    if (phase_ == Phase::Joining) {
        const TaskNode* row = RowOfConverterTask(list_, run_, index);
        return row != nullptr ? row->record.SourcePath : std::string();
    }
    const auto slot = static_cast<std::size_t>(index);
    return index >= 0 && slot < run_.QueuedSources.size() ? run_.QueuedSources[slot] : std::string();
}

QueueResult RunController::Queue(const OutputContext& context, QueueRefusal* refusal,
                                 const RefusedRow& skipRefused) {
    std::map<std::int32_t, QueueRefusal> skipped;
    SkipRefusedRow skip;
    if (skipRefused) {
        skip = [&](TaskNode& row, const QueueRefusal& why) {
            // The refusal is kept per row so the loop below can give that row a Failed result with
            // its reason.
            skipped[row.record.TaskId] = why;
            skipRefused(row.record, why);
        };
    }
    const QueueResult result = QueueRun(list_, run_, engine_, context, refusal, skip);
    // A Busy answer changes none of the controller's state.
    if (result == QueueResult::Busy) return result;

    results_.clear();
    resultOfRow_.clear();
    failuresTaken_ = 0;
    paused_ = false;
    stopped_ = false;
    afterStop_ = AfterStop::Report;
    context_ = context;
    phase_ = Phase::Idle;
    // Any answer other than Queued leaves the controller Idle with no results.
    if (result != QueueResult::Queued) return result;

    // One result per row that takes part, in the order of the list.
    std::set<std::int32_t> queued(run_.QueuedTaskIds.begin(), run_.QueuedTaskIds.end());
    // Merge groups' task ids are added so that each group row gets a result as well.
    for (const QueuedMergeGroup& group : run_.MergeGroups) queued.insert(group.taskId);
    for (const auto& root : list_.roots()) {
        const TTree& row = root->record;
        if (const auto refused = skipped.find(row.TaskId); refused != skipped.end()) {
            TaskResult& failed = AddResult(row);
            failed.outcome = TaskOutcome::Failed;
            failed.reason = refused->second.reason;
        } else if (queued.count(row.TaskId) != 0) {
            AddResult(row);
        }
    }
    phase_ = Phase::Queued;
    return result;
}

bool RunController::Start(int tasksAtOnce, int cores) {
    if (phase_ != Phase::Queued || engine_.TaskCount() == 0) return false;
    tasksAtOnce_ = tasksAtOnce;
    cores_ = cores;
    // RunActive is set before engine_.Start so any notification arriving during the start is
    // handled; on failure it and the phase are put back.
    run_.RunActive = true;
    phase_ = Phase::Converting;
    if (!engine_.Start(tasksAtOnce, cores)) {
        run_.RunActive = false;
        phase_ = Phase::Queued;
        return false;
    }
    return true;
}

void RunController::Pause() {
    paused_ = true;
    engine_.Pause();
}

void RunController::Resume() {
    paused_ = false;
    engine_.Resume();
}

void RunController::OnProgress(const TProgressInfo& info) {
    // Notifications outside the two converting phases, or after a stop with Ignore, are dropped.
    if (!Active() || (phase_ != Phase::Converting && phase_ != Phase::Joining)) return;
    if (TaskNode* row = RowOfConverterTask(list_, run_, info.taskIndex)) {
        // A group one of whose parts failed stays failed.
        if (row->record.Status != TaskStatus::Failed) row->record.Status = TaskStatus::Converting;
    }
    if (observer_) observer_->TaskProgress(info.taskIndex, engine_.TaskCount(), info);
}

void RunController::OnTerminate(const TTerminateInfo& info) {
    if (!Active() || (phase_ != Phase::Converting && phase_ != Phase::Joining)) return;
    if (info.taskIndex < 0) {
        // A first pass that had merge groups and no stop waits for the join instead of finishing;
        // Stop sets FinalPass, so a stopped run finishes here.
        if (phase_ == Phase::Converting && !run_.MergeGroups.empty() && !run_.FinalPass) {
            phase_ = Phase::JoinDue;
            if (observer_) observer_->JoinDue();
            return;
        }
        Finish(false);
        return;
    }
    const int index = info.taskIndex;
    TaskNode* row = RowOfConverterTask(list_, run_, index);
    TaskResult* result = row != nullptr ? ResultOf(row->record.TaskId) : nullptr;
    // A merge member's part: its group's result comes with the join.
    const bool part = row != nullptr && row->record.IsMergeGroup && phase_ == Phase::Converting;
    if (result) {
        result->warnings.insert(result->warnings.end(), info.warnings.begin(), info.warnings.end());
        if (!part) {
            result->output = engine_.OutputFileName(index);
            result->outputRemoved = info.outputRemoved;
        }
    }
    if (info.error) {
        RecordTaskFailure(list_, run_, index, engine_.OutputFileName(index), info.errorText, info.warnings,
                          info.outputRemoved);
        TakeFailures();
    } else if (info.finished) {
        // A finished part sets its group to Waiting unless another part already failed it.
        if (row != nullptr && !(part && row->record.Status == TaskStatus::Failed)) {
            row->record.Status = part ? TaskStatus::Waiting : TaskStatus::Done;
        }
        if (result && !part) result->outcome = TaskOutcome::Done;
    } else if (result && result->outcome == TaskOutcome::Pending) {
        result->outcome = TaskOutcome::Stopped;
        result->reason = kStoppedReason;
    }
    if (observer_) observer_->TaskEnded(index, info, result);
}

JoinResult RunController::StartJoin(const PartProbe& probe) {
    if (phase_ != Phase::JoinDue || !Active()) return JoinResult::Nothing;
    const JoinResult result = QueueJoin(list_, run_, engine_, context_, probe);
    // This is called whatever QueueJoin answers, since the groups it refuses leave their failures
    // in the run state.
    TakeFailures();
    switch (result) {
        case JoinResult::Busy:
            break;
        case JoinResult::Queued:
            phase_ = Phase::Joining;
            if (observer_) observer_->JoinStarting();
            if (!engine_.Start(tasksAtOnce_, cores_)) {
                // A join engine that does not start is treated as a refused join: every Pending
                // result fails with the merge error.
                Finish(true);
                return JoinResult::Refused;
            }
            // Paused while the first pass ended: the join waits for Resume.
            if (paused_) engine_.Pause();
            break;
        case JoinResult::Nothing:
            Finish(false);
            break;
        case JoinResult::Refused:
            Finish(true);
            break;
    }
    return result;
}

void RunController::Stop(bool wait, AfterStop afterStop) {
    stopped_ = true;
    afterStop_ = afterStop;
    run_.FinalPass = true;
    // This is read before the engine stops. With Ignore, nothing finishes a run stopped between
    // passes.
    const bool betweenPasses = phase_ == Phase::JoinDue;
    engine_.Stop(wait);
    // Nothing runs between the passes: no notification will end the run.
    if (betweenPasses && afterStop == AfterStop::Report) Finish(false);
}

void RunController::End() {
    // The run's tasks are of no more use: the converter lets go of what it
    // holds for them (and of the placeholders of tasks a stop left
    // unstarted). A converter still winding down after a stop keeps them
    // until the next run clears them.
    try {
        // An exception from clearing is swallowed so that EndRun and the releases below still run.
        engine_.ClearTasks();
    } catch (const std::exception&) {
    }
    EndRun(list_, run_);
    // Their storage goes too, not only their entries: a window that ran a
    // long list keeps nothing of it until its next run.
    LetGo(run_.QueuedTaskIds);
    LetGo(run_.QueuedSources);
    LetGo(run_.MergeGroups);
    LetGo(run_.Failures);
    LetGo(results_);
    resultOfRow_.clear();
    failuresTaken_ = 0;
    phase_ = Phase::Idle;
    paused_ = false;
}

void RunController::TakeFailures() {
    // failuresTaken_ counts failures already copied, so each one is applied once; failures of rows
    // without a result are passed over.
    for (; failuresTaken_ < run_.Failures.size(); ++failuresTaken_) {
        const TaskFailure& failure = run_.Failures[failuresTaken_];
        TaskResult* result = ResultOf(failure.taskId);
        if (result == nullptr) continue;
        result->outcome = TaskOutcome::Failed;
        result->reason = failure.reason;
    }
}

void RunController::Finish(bool mergeError) {
    phase_ = Phase::Over;
    run_.RunActive = false;
    const std::string refused = engine_.LastError();
    for (TaskResult& result : results_) {
        if (result.outcome != TaskOutcome::Pending) continue;
        const TaskNode* row = nullptr;
        for (TaskNode* candidate : list_.AllRows()) {
            if (candidate->record.TaskId == result.taskId) row = candidate;
        }
        // A merge error takes precedence, then a stop, then a merge group still Ready (nothing to
        // join); anything else was never reported by the converter.
        if (mergeError) {
            result.outcome = TaskOutcome::Failed;
            // If the converter reported an error, its text follows, as "Merge Error! " plus that
            // text.
            result.reason = std::string(kMergeErrorText) + (refused.empty() ? "" : " " + refused);
        } else if (stopped_) {
            result.outcome = TaskOutcome::Stopped;
            result.reason = kStoppedReason;
        } else if (row != nullptr && row->record.IsMergeGroup && row->record.Status == TaskStatus::Ready) {
            result.outcome = TaskOutcome::Skipped;
            result.reason = kNothingToJoin;
        } else {
            result.outcome = TaskOutcome::Failed;
            result.reason = kNotReported;
        }
    }
    if (observer_) observer_->RunFinished(mergeError);
}

}  // namespace tessary
