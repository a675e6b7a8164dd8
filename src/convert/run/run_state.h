#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/task_list.h"
#include "convert/output_options.h"
#include "platform/media/options.h"

namespace tessary {

// A task of a run that failed, for the report at the run's end.
struct TaskFailure {
    std::string name;    // the row's caption (a merge group's for its join)
    std::string reason;  // the converter's words, with FFmpeg's
    std::vector<std::string> warnings;
    std::int32_t taskId = 0;  // of the row; 0 when the task had none
    bool outputRemoved = false;  // the task's unfinished output was deleted
};

// What a report adds about a task whose unfinished output was deleted.
inline constexpr const char* kRemovedUnfinishedOutput = "removed the unfinished output";

// A merge group of a run: its row's TaskId and the part files its members'
// conversions write, in queue order.
struct QueuedMergeGroup {
    std::int32_t taskId = 0;
    std::vector<std::string> partPaths;
};

// Run-level state, owned by the main window and shared by the run, its
// progress handlers and the merge join.
struct RunState {
    bool RunActive = false;
    bool FinalPass = false;
    // For converter task i, the TaskId of the row it belongs to (a merge
    // member's group row).
    std::vector<std::int32_t> QueuedTaskIds;
    // Every merge group queued, in queue order, with or without parts. The
    // part files are deleted when the run ends.
    std::vector<QueuedMergeGroup> MergeGroups;
    // For converter task i of the first pass, the file it reads.
    std::vector<std::string> QueuedSources;
    // The tasks of this run that failed, in the order they ended.
    std::vector<TaskFailure> Failures;
    // Merge groups that cannot be joined: the group's TaskId, and which
    // member failed (it could not be opened, or its part could not be
    // converted) and why, for the group's merge error.
    std::map<std::int32_t, std::string> FailedGroups;
};

// The converter operations a run relies on while queueing.
class ConversionQueue {
public:
    virtual ~ConversionQueue() = default;
    // Throws while the converter is working.
    virtual void ClearTasks() = 0;
    virtual int TaskCount() const = 0;
    virtual int AddTask(const std::string& inputPath, const TInputOptions& options) = 0;
    virtual bool SetOutputFile(int index, const TOutputOptions& options) = 0;
    virtual bool RemoveTask(int index) = 0;
    // A further input of task index, joined after the ones before it. False
    // when it cannot be opened (or the queue joins nothing).
    virtual bool AddInputFile(int /*index*/, const std::string& /*inputPath*/, const TInputOptions& /*options*/) {
        return false;
    }
    // Why the last AddTask or SetOutputFile failed, as the converter says it.
    virtual std::string LastError() const { return {}; }
};

enum class QueueResult {
    Busy,     // the converter refused to clear or still holds tasks: nothing happens
    Refused,  // an input or an output was refused: "Error ID=01"
    Queued,   // every eligible row is queued (possibly none)
};

// The warning shown when an input or output is refused while queueing.
inline constexpr const char* kErrorId01 = "                    Error ID=01                    ";

// Which file stopped the queueing, and why, in words for the user.
struct QueueRefusal {
    std::string path;
    std::string reason;
};

// Queues one converter task per checked, ready root row (one per member of a
// merge group) and fills the run's bookkeeping lists. Rows that are unchecked,
// without a profile ("---") or "Done" are skipped. When an input or an output
// is refused, every task queued so far is taken back (the converter deletes
// their empty placeholder files), the bookkeeping lists are emptied and
// `refusal` (when given) names the file and the reason. With skipRefused, a
// refused plain row is left out instead (skipRefused hears which and why)
// and the queueing goes on; a merge member whose output is refused still
// refuses the run. A member that cannot be opened is left out and its group
// is kept in run.FailedGroups, for its join to fail naming it.
using SkipRefusedRow = std::function<void(TaskNode& row, const QueueRefusal& refusal)>;
QueueResult QueueRun(TaskList& list, RunState& run, ConversionQueue& queue, const OutputContext& context,
                     QueueRefusal* refusal = nullptr, const SkipRefusedRow& skipRefused = {});

// Queues one task: its input, then its output. When the converter refuses
// either, the task is taken out again and `refusal` (when given) names the
// file and the reason. The converter index, or -1. `output` (when given)
// receives the output options attached. QueueRun queues each plain row
// through here.
int QueueTask(ConversionQueue& queue, TTree& task, const OutputContext& context, QueueRefusal* refusal,
              TOutputOptions* output = nullptr);

// The "Error ID=01" box's text with the file and the reason under it.
std::string RefusalMessage(const QueueRefusal& refusal);

// Why an input cannot be queued: the file is missing, unreadable, or not
// media the converter reads (converterError, when known).
std::string InputRefusalReason(const std::string& path, const std::string& converterError);
// Why an output cannot be attached: its folder is missing or not writable,
// its name is too long for the file system, or the converter's own reason.
std::string OutputRefusalReason(const std::string& path, const std::string& converterError);

// Makes the output folder (and the folders above it) when it is missing.
// Empty when the folder is there afterwards, else the message to show.
std::string PrepareOutputFolder(const std::string& folder);
// The output folder of a run: the chosen one (context.outputFolder), else
// the default output folder, which then goes into the context; made as
// PrepareOutputFolder makes it. Empty when ready, else the message to show.
std::string PrepareRunOutputFolder(OutputContext& context);

// The row of converter task i: the first row in tree order whose TaskId is
// QueuedTaskIds[i]; null when i is outside the list.
TaskNode* RowOfConverterTask(const TaskList& list, const RunState& run, int taskIndex);

// Converter task taskIndex (writing outputPath) ended with an error: its row
// shows "Failed" until the next run or an edit of the task. A task of its
// own is kept in Failures for the report; a merge member's part is kept out
// of its group's join, which fails naming it. outputRemoved: the task's
// unfinished output was deleted (the report says so).
void RecordTaskFailure(TaskList& list, RunState& run, int taskIndex, const std::string& outputPath,
                       const std::string& reason, const std::vector<std::string>& warnings,
                       bool outputRemoved = false);

// The text of the one box at the end of a run with failures: the general
// text, then each failed task with its reason, whether its unfinished
// output was removed, and its warnings.
std::string FailureReport(const std::vector<TaskFailure>& failures);
inline constexpr const char* kConversionFailed =
    "Current file can not be conversion! Please modify its profile settings.\n"
    "Tip: If your video does not contain sound, so the video can not be conversion.";

// After the progress dialog has closed: rows "Converting" or "Waiting" go
// back to "Ready" ("Failed" rows stay so); the merge temporaries are
// deleted; the lists are emptied and FinalPass cleared.
void EndRun(TaskList& list, RunState& run);

}  // namespace tessary
