/*
 * Turns the rows of a task list into converter tasks for one run, keeps the run's bookkeeping in
 * RunState, and puts refusals and failures into words for the user. QueueRun clears the converter
 * and walks the checked root rows. It queues plain rows through QueueTask and each merge member
 * through AddTask plus the attach lambda, so that slot i of QueuedTaskIds and QueuedSources
 * describes converter task i. During the run, RecordTaskFailure maps a converter index back to its
 * row through those lists. It files the failure under Failures or under its merge group in
 * FailedGroups. FailureReport and RefusalMessage build the box texts, and EndRun resets row
 * statuses, deletes merge part files and empties the lists.
 */
#include "convert/run/run_state.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/program_folder.h"

namespace tessary {

namespace {

// What a merge group's error says of one member: its file name, what went
// wrong and why.
std::string MemberFailure(const std::string& path, const std::string& what, const std::string& reason) {
    // filename() is empty for an empty path or one ending in a separator, and the whole path is
    // named then. Example: "/m/a.mp4", "could not be opened" and an empty reason give "a.mp4 could
    // not be opened.".
    const std::string name = std::filesystem::path(path).filename().string();
    return (name.empty() ? path : name) + " " + what + (reason.empty() ? std::string(".") : ": " + reason);
}

// A bare name such as "out.mp4" has an empty parent_path, so "." stands for the current folder.
// This keeps the access and pathconf calls of OutputRefusalReason pointed at a real folder.
std::string FolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

// Causes are checked from the file system up: existence, then read permission, and only then the
// content, with the converter's own words appended when it gave any. The error_code overload keeps
// exists from throwing, and an error there counts as missing.
std::string InputRefusalReason(const std::string& path, const std::string& converterError) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return "The source file is missing.";
    if (::access(path.c_str(), R_OK) != 0) return "The source file cannot be read.";
    std::string reason = "The source file is not media that can be converted";
    return converterError.empty() ? reason + "." : reason + ": " + converterError;
}

// Same order for an output. The folder must exist and allow adding entries (W_OK to write, X_OK to
// search it), and the name and the full path must fit the file system's limits. Only after all
// that is the converter's reason reported.
std::string OutputRefusalReason(const std::string& path, const std::string& converterError) {
    const std::string folder = FolderOf(path);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return "The output folder " + folder + " is missing.";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "The output folder " + folder + " is not writable.";
    }
    // pathconf gives -1 when the limit is indeterminate or unknown, and the > 0 tests skip the
    // check then. Example: with a limit of 255, a 300-byte file name is refused here.
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::string name = std::filesystem::path(path).filename().string();
    if (nameMax > 0 && name.size() > static_cast<std::size_t>(nameMax)) {
        return "The file name is too long for the file system.";
    }
    const long pathMax = ::pathconf(folder.c_str(), _PC_PATH_MAX);
    // The path limit counts the terminating null, so a path of exactly pathMax bytes already does
    // not fit.
    if (pathMax > 0 && path.size() >= static_cast<std::size_t>(pathMax)) {
        return "The path is too long for the file system.";
    }
    std::string reason = "The output file cannot be written";
    return converterError.empty() ? reason + "." : reason + ": " + converterError;
}

std::string RefusalMessage(const QueueRefusal& refusal) {
    std::string text = kErrorId01;
    // A refusal with neither path nor reason shows only the general text. Otherwise the path
    // follows after a blank line, with the reason, when there is one, on the next line.
    if (refusal.path.empty() && refusal.reason.empty()) return text;
    text += "\n\n" + refusal.path;
    if (!refusal.reason.empty()) text += "\n" + refusal.reason;
    return text;
}

std::string PrepareOutputFolder(const std::string& folder) {
    if (folder.empty()) return "No output folder is chosen.";
    std::error_code error;
    // create_directories succeeds without work when the folder exists, so its result does not
    // decide anything; is_directory afterwards does.
    std::filesystem::create_directories(folder, error);
    // A link that loops, or a name that leads through a file, is a reason,
    // not an exception.
    std::error_code notFolder;
    if (std::filesystem::is_directory(folder, notFolder)) return {};
    // The error from creating is the more telling one; is_directory's error is used only when
    // creating reported none.
    if (!error) error = notFolder;
    return "Can not create the output folder " + folder + (error ? ": " + error.message() + "." : ".");
}

std::string PrepareRunOutputFolder(OutputContext& context) {
    // The default is written back into the context, so the rest of the run builds its outputs in
    // the folder made here.
    if (context.outputFolder.empty()) context.outputFolder = DefaultFolderPath(DefaultFolder::Output);
    return PrepareOutputFolder(context.outputFolder);
}

int QueueTask(ConversionQueue& queue, TTree& task, const OutputContext& context, QueueRefusal* refusal,
              TOutputOptions* output) {
    // Input and output take two converter calls. On an input refusal nothing was added, so nothing
    // is removed.
    const int index = queue.AddTask(task.SourcePath, BuildInputOptions(task, context.clipMode));
    if (index < 0) {
        // LastError is read right after the failing call, before another converter call can
        // replace it.
        if (refusal) *refusal = {task.SourcePath, InputRefusalReason(task.SourcePath, queue.LastError())};
        return -1;
    }
    const auto out = BuildOutputOptions(task, context);
    if (!out || !queue.SetOutputFile(index, *out)) {
        if (refusal) {
            *refusal = out ? QueueRefusal{out->OutFileName, OutputRefusalReason(out->OutFileName, queue.LastError())}
                           : QueueRefusal{task.SourcePath, "The task has no output profile."};
        }
        // Removal comes after the reason is built, because OutputRefusalReason reads LastError of
        // the SetOutputFile call. A task left with only an input would shift the converter's
        // indices away from the queued rows.
        queue.RemoveTask(index);
        return -1;
    }
    if (output) *output = *out;
    return index;
}

QueueResult QueueRun(TaskList& list, RunState& run, ConversionQueue& queue,
                     const OutputContext& context, QueueRefusal* refusal, const SkipRefusedRow& skipRefused) {
    // ClearTasks throws while the converter is working, and a count above zero afterwards means
    // tasks are still held. In either case run is left untouched.
    try {
        queue.ClearTasks();
    } catch (const std::exception&) {
        return QueueResult::Busy;
    }
    if (queue.TaskCount() > 0) return QueueResult::Busy;

    // The lists start empty, so index i of QueuedTaskIds and QueuedSources lines up with converter
    // task i.
    run.QueuedTaskIds.clear();
    run.QueuedSources.clear();
    run.MergeGroups.clear();
    run.Failures.clear();
    run.FailedGroups.clear();

    // Takes back everything queued so far: no empty placeholder stays
    // behind a run that never starts.
    const auto refuse = [&](const std::string& path, std::string reason) {
        if (refusal) *refusal = {path, std::move(reason)};
        try {
            queue.ClearTasks();
        } catch (const std::exception&) {
            // When clearing throws, tasks are removed from the last one down, so the indices of
            // those not yet removed stay valid.
            for (int i = queue.TaskCount() - 1; i >= 0; --i) queue.RemoveTask(i);
        }
        run.QueuedTaskIds.clear();
        run.QueuedSources.clear();
        run.MergeGroups.clear();
        return QueueResult::Refused;
    };
    std::string refusedOutput;
    std::string refusedReason;

    // Attaches the output for converter task index built from row; false
    // (with the task removed again) when the converter refuses it.
    // member: the merge member whose part this is (its clip cuts the part).
    const auto attach = [&](int index, TaskNode& row, const TTree* member) {
        // Only merge members come here. The group row supplies the output options, so every part
        // uses the group's profile, while the member's record supplies the clip times.
        auto out = BuildOutputOptions(row.record, context);
        if (out && member) {
            SetClipTimes(*out, *member, context.clipMode);
            // The merge folder is made when a run first needs it.
            std::error_code ignored;
            // If the folder could not be made, a refusal below is explained by
            // OutputRefusalReason, which names a missing folder.
            std::filesystem::create_directories(std::filesystem::path(out->OutFileName).parent_path(), ignored);
        }
        if (!out || !queue.SetOutputFile(index, *out)) {
            refusedOutput = out ? out->OutFileName : row.record.SourcePath;
            refusedReason = out ? OutputRefusalReason(out->OutFileName, queue.LastError())
                                : std::string("The task has no output profile.");
            queue.RemoveTask(index);
            return false;
        }
        // On the final pass no task ids are recorded, and QueuedTaskIds stays as cleared above.
        if (!run.FinalPass) run.QueuedTaskIds.push_back(row.record.TaskId);
        // Each attached member appends one part path to the group pushed last, so the parts follow
        // queue order.
        if (member) run.MergeGroups.back().partPaths.push_back(out->OutFileName);
        return true;
    };
    const auto source = [&](const std::string& path) {
        // Sizing to the task count and writing the last slot keeps slot i on converter task i.
        // Example: after the third task is queued, the count is 3 and slot 2 gets the path.
        run.QueuedSources.resize(static_cast<std::size_t>(queue.TaskCount()));
        if (!run.QueuedSources.empty()) run.QueuedSources.back() = path;
    };

    // Snapshot of the roots: queueing never adds or removes rows.
    std::vector<TaskNode*> roots;
    for (const auto& root : list.roots()) roots.push_back(root.get());
    for (TaskNode* row : roots) {
        TTree& task = row->record;
        // A Failed row is queued again; only Done rows are left out by status.
        if (!row->checked || task.ProfileName == kStatusNone || task.Status == TaskStatus::Done) continue;
        if (!task.IsMergeGroup) {
            QueueRefusal why;
            if (QueueTask(queue, task, context, &why) < 0) {
                // Without a callback the first refusal takes back everything queued. With one, the
                // row is reported and left out, and the tasks already queued stay.
                if (!skipRefused) return refuse(why.path, why.reason);
                skipRefused(*row, why);
                continue;
            }
            if (!run.FinalPass) run.QueuedTaskIds.push_back(task.TaskId);
            source(task.SourcePath);
            continue;
        }
        // The group entry is pushed before its members so attach can append to MergeGroups.back().
        // A group none of whose members open keeps an entry with no parts.
        run.MergeGroups.push_back({task.TaskId, {}});
        for (const auto& child : row->children()) {
            if (child->kind() != RowKind::Member) continue;  // the group's "Effect" header
            const std::string& path = child->record.SourcePath;
            const int index = queue.AddTask(path, BuildInputOptions(child->record, context.clipMode));
            if (index < 0) {
                // The group cannot be joined without it: its join fails,
                // naming the member (the first failure of a group is kept).
                run.FailedGroups.emplace(task.TaskId,
                                         MemberFailure(path, "could not be opened",
                                                       InputRefusalReason(path, queue.LastError())));
                // No task was added for this member, so skipping it leaves converter indices and
                // the bookkeeping lists in step.
                continue;
            }
            // The group's output fits the member's picture.
            task.SourceWidth = child->record.SourceWidth;
            task.SourceHeight = child->record.SourceHeight;
            task.SourcePixelAspectNum = child->record.SourcePixelAspectNum;
            task.SourcePixelAspectDen = child->record.SourcePixelAspectDen;
            // A refused member output refuses the whole run even when skipRefused is given.
            if (!attach(index, *row, &child->record)) return refuse(refusedOutput, refusedReason);
            source(path);
        }
    }
    return QueueResult::Queued;
}

TaskNode* RowOfConverterTask(const TaskList& list, const RunState& run, int taskIndex) {
    if (taskIndex < 0 || static_cast<std::size_t>(taskIndex) >= run.QueuedTaskIds.size()) return nullptr;
    // Example: with QueuedTaskIds {7, 9, 9}, task index 2 gives the row whose TaskId is 9.
    return list.FindByTaskId(run.QueuedTaskIds[static_cast<std::size_t>(taskIndex)]);
}

void RecordTaskFailure(TaskList& list, RunState& run, int taskIndex, const std::string& outputPath,
                       const std::string& reason, const std::vector<std::string>& warnings, bool outputRemoved) {
    TaskNode* row = RowOfConverterTask(list, run, taskIndex);
    // Outside the final pass, a merge group row means this task wrote one member's part. Every
    // other failure goes to Failures.
    const bool part = row != nullptr && row->record.IsMergeGroup && !run.FinalPass;
    if (row != nullptr) row->record.Status = TaskStatus::Failed;
    const auto slot = static_cast<std::size_t>(taskIndex);
    // A slot beyond QueuedSources gives an empty source, and the output path is named instead.
    const std::string source = slot < run.QueuedSources.size() ? run.QueuedSources[slot] : std::string();
    if (part) {
        run.FailedGroups.emplace(row->record.TaskId,
                                 MemberFailure(source.empty() ? outputPath : source, "could not be converted", reason));
        return;
    }
    std::string name = row != nullptr ? row->record.Caption : std::string();
    // Names fall back from caption to source file to output path. Example: a row with no caption
    // reading /in/a.mov is reported as /in/a.mov.
    if (name.empty()) name = !source.empty() ? source : outputPath;
    run.Failures.push_back({name, reason, warnings, row != nullptr ? row->record.TaskId : 0, outputRemoved});
}

std::string FailureReport(const std::vector<TaskFailure>& failures) {
    std::string text = kConversionFailed;
    for (const TaskFailure& failure : failures) {
        text += "\n\n" + failure.name;
        if (!failure.reason.empty()) text += "\n" + failure.reason;
        if (failure.outputRemoved) text += std::string("\n(") + kRemovedUnfinishedOutput + ")";
        // The first few warnings tell what happened; a damaged file can
        // bring dozens, and the box must stay on the screen.
        constexpr std::size_t kShownWarnings = 6;
        // Example: a failure with 10 warnings lists 6 of them, then "... and 4 more warnings".
        for (std::size_t i = 0; i < failure.warnings.size() && i < kShownWarnings; ++i) {
            text += "\n  " + failure.warnings[i];
        }
        if (failure.warnings.size() > kShownWarnings) {
            text += "\n  ... and " + std::to_string(failure.warnings.size() - kShownWarnings) + " more warnings";
        }
    }
    return text;
}

void EndRun(TaskList& list, RunState& run) {
    run.RunActive = false;
    for (const auto& root : list.roots()) {
        TaskStatus& status = root->record.Status;
        // Only root rows are reset, and Failed and Done rows keep their status.
        if (status == TaskStatus::Converting || status == TaskStatus::Waiting) status = TaskStatus::Ready;
    }
    for (const QueuedMergeGroup& group : run.MergeGroups) {
        for (const std::string& path : group.partPaths) {
            std::error_code ignored;
            // Errors are ignored, so a part that was never written is simply skipped.
            std::filesystem::remove(path, ignored);
        }
    }
    run.MergeGroups.clear();
    run.QueuedSources.clear();
    run.FailedGroups.clear();
    // Cleared so the next QueueRun records task ids again.
    run.FinalPass = false;
}

}  // namespace tessary
