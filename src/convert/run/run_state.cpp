#include "convert/run/run_state.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tessary {

QueueResult QueueRun(TaskList& list, RunState& run, ConversionQueue& queue,
                     const OutputContext& context) {
    try {
        queue.ClearTasks();
    } catch (const std::exception&) {
        return QueueResult::Busy;
    }
    if (queue.TaskCount() > 0) return QueueResult::Busy;

    run.QueuedTaskIds.clear();
    run.MergeTemp.clear();
    run.Merge_ID_LIST.clear();

    // Attaches the output for converter task index built from row; false
    // (with the task removed again) when the converter refuses it.
    const auto attach = [&](int index, TaskNode& row, bool member) {
        Process().CurrentTask = &row.record;
        const auto out = BuildOutputOptions(row.record, context);
        if (out && member) {
            // The merge folder is made when a run first needs it.
            std::error_code ignored;
            std::filesystem::create_directories(std::filesystem::path(out->OutFileName).parent_path(), ignored);
        }
        if (!out || !queue.SetOutputFile(index, *out)) {
            queue.RemoveTask(index);
            return false;
        }
        if (!run.FinalPass) run.QueuedTaskIds.push_back(std::to_string(row.record.TaskId));
        if (member) run.MergeTemp.push_back(out->OutFileName);
        return true;
    };

    // Snapshot of the roots: queueing never adds or removes rows.
    std::vector<TaskNode*> roots;
    for (const auto& root : list.roots()) roots.push_back(root.get());
    for (TaskNode* row : roots) {
        TTree& task = row->record;
        if (!row->checked || task.ProfileName == kStatusNone || task.StatusText == kStatusDone) continue;
        if (!task.IsMergeGroup) {
            Process().CurrentTask = &task;
            const int index = queue.AddTask(task.SourcePath, BuildInputOptions(task, context.clipMode));
            if (index < 0 || !attach(index, *row, false)) return QueueResult::Refused;
            continue;
        }
        run.Merge_ID_LIST.push_back(std::to_string(task.TaskId));
        for (const auto& child : row->children()) {
            if (child->record.Caption == kHeaderEffect) continue;
            Process().CurrentTask = &child->record;
            const int index =
                queue.AddTask(child->record.SourcePath, BuildInputOptions(child->record, context.clipMode));
            // The group's output fits the member's picture.
            task.SourceWidth = child->record.SourceWidth;
            task.SourceHeight = child->record.SourceHeight;
            if (index < 0) continue;  // a member that cannot be opened is left out
            if (!attach(index, *row, true)) return QueueResult::Refused;
        }
        run.MergeTemp.push_back(" ");
    }
    Process().CurrentTask = nullptr;
    return QueueResult::Queued;
}

TaskNode* RowOfConverterTask(const TaskList& list, const RunState& run, int taskIndex) {
    if (taskIndex < 0 || static_cast<std::size_t>(taskIndex) >= run.QueuedTaskIds.size()) return nullptr;
    const std::string& id = run.QueuedTaskIds[static_cast<std::size_t>(taskIndex)];
    for (TaskNode* row : list.AllRows()) {
        if (std::to_string(row->record.TaskId) == id) return row;
    }
    return nullptr;
}

void EndRun(TaskList& list, RunState& run) {
    run.RunActive = false;
    for (const auto& root : list.roots()) {
        auto& status = root->record.StatusText;
        if (status == kStatusConverting || status == kStatusWaiting) status = kStatusReady;
    }
    for (const auto& path : run.MergeTemp) {
        if (path == " ") continue;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    run.MergeTemp.clear();
    run.Merge_ID_LIST.clear();
    run.FinalPass = false;
}

}  // namespace tessary
