#pragma once

#include <string>
#include <vector>

#include "core/task_list.h"
#include "convert/output_options.h"
#include "platform/media/options.h"

namespace tessary {

// Run-level state, owned by the main window and shared by the run, its
// progress handlers, the merge join and the frame hook.
struct RunState {
    bool RunActive = false;
    bool FinalPass = false;
    // For converter task i, the decimal TaskId of the row it belongs to (a
    // merge member's group row).
    std::vector<std::string> QueuedTaskIds;
    // Output paths of merge members' part conversions in queue order, with
    // one " " after the last member of each group. Deleted when the run ends.
    std::vector<std::string> MergeTemp;
    // TaskId of every merge group queued, in queue order.
    std::vector<std::string> Merge_ID_LIST;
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
};

enum class QueueResult {
    Busy,     // the converter refused to clear or still holds tasks: nothing happens
    Refused,  // an input or an output was refused: "Error ID=01"
    Queued,   // every eligible row is queued (possibly none)
};

// The warning shown when an input or output is refused while queueing.
inline constexpr const char* kErrorId01 = "                    Error ID=01                    ";

// Queues one converter task per checked, ready root row (one per member of a
// merge group) and fills the run's bookkeeping lists. Rows that are unchecked,
// without a profile ("---") or "Done" are skipped.
QueueResult QueueRun(TaskList& list, RunState& run, ConversionQueue& queue, const OutputContext& context);

// The row of converter task i: the first row in tree order whose TaskId is
// QueuedTaskIds[i]; null when i is outside the list.
TaskNode* RowOfConverterTask(const TaskList& list, const RunState& run, int taskIndex);

// After the progress dialog has closed: rows "Converting" or "Waiting" go
// back to "Ready"; the merge temporaries are deleted; the lists are emptied
// and FinalPass cleared.
void EndRun(TaskList& list, RunState& run);

}  // namespace tessary
