#include "convert/run/merge_join.h"

#include <filesystem>
#include <stdexcept>

#include "convert/merge/merge_lists.h"

namespace tessary {
namespace {

// The working record of one group's join task, from its group row.
TTree JoinRecord(const TTree& group) {
    TTree work;
    work.SourcePath = group.SourcePath;
    // The builder names the output after the part of OutputPath before its
    // extension; the whole group name is that part here, made safe.
    const std::string base = GroupFileBaseName(group.OutputPath);
    work.OutputPath = base.empty() ? std::string() : base + ".join";
    work.OutputExt = group.OutputExt;
    work.Parameters() = group.Parameters();
    work.AudioVolume = group.AudioVolume;
    work.OutputKind = group.OutputKind;
    work.Status = TaskStatus::Ready;
    work.AspectRatio = "1";
    work.IsMergeGroup = work.HasEffect = work.HasClip = work.HasCrop = false;
    work.VideoEncoder = "copy";
    work.AudioEncoder = "copy";
    return work;
}

}  // namespace

bool VideoCopyFits(const std::vector<PartStreams>& parts) {
    if (parts.empty()) return true;
    const PartStreams& first = parts.front();
    for (const PartStreams& part : parts) {
        if (part.hasVideo != first.hasVideo) return false;
        if (!part.hasVideo) continue;
        if (part.videoCodec != first.videoCodec || part.width != first.width || part.height != first.height ||
            part.pixelFormat != first.pixelFormat) {
            return false;
        }
    }
    return true;
}

bool AudioCopyFits(const std::vector<PartStreams>& parts) {
    if (parts.empty()) return true;
    const PartStreams& first = parts.front();
    for (const PartStreams& part : parts) {
        if (part.hasAudio != first.hasAudio) return false;
        if (!part.hasAudio) continue;
        if (part.audioCodec != first.audioCodec || part.sampleRate != first.sampleRate ||
            part.channels != first.channels) {
            return false;
        }
    }
    return true;
}

JoinResult QueueJoin(TaskList& list, RunState& run, ConversionQueue& queue, const OutputContext& context,
                     const PartProbe& probe) {
    try {
        queue.ClearTasks();
    } catch (const std::exception&) {
        return JoinResult::Busy;
    }
    OutputContext final = context;
    final.pass = Pass::Final;

    std::vector<std::int32_t> joined;  // group ids, one per join task
    for (const QueuedMergeGroup& group : run.MergeGroups) {
        run.FinalPass = true;
        TaskNode* row = list.FindByTaskId(group.taskId);
        if (row == nullptr) continue;
        const std::vector<std::string>& groupParts = group.partPaths;

        // A member that could not be opened, or whose part failed, would be
        // missing from the join or joined half written: the group fails,
        // naming it.
        if (auto failed = run.FailedGroups.find(group.taskId); failed != run.FailedGroups.end()) {
            row->record.Status = TaskStatus::Failed;
            run.Failures.push_back(
                {row->record.Caption, std::string(kMergeErrorText) + " " + failed->second, {}, row->record.TaskId});
            continue;
        }

        // The parts that open, with their streams.
        std::vector<std::string> paths;
        std::vector<PartStreams> streams;
        for (const std::string& path : groupParts) {
            if (auto found = probe(path)) {
                paths.push_back(path);
                streams.push_back(*found);
            }
        }

        TTree work = JoinRecord(row->record);
        int index = -1;
        for (const std::string& path : paths) {
            work.TaskId = TakeNextTaskId();
            TTree input;
            input.SourcePath = input.OutputPath = path;
            const TInputOptions in = BuildInputOptions(input, final.clipMode);
            if (index < 0) {
                index = queue.AddTask(path, in);
            } else {
                queue.AddInputFile(index, path, in);  // a part that cannot be added is left out
            }
        }
        if (index < 0) {
            // Nothing to join: the group waits for the next run.
            row->record.Status = TaskStatus::Ready;
            continue;
        }

        std::optional<TOutputOptions> out = BuildOutputOptions(work, final);
        if (out && (out->OutVideoCodec == "copy" || out->OutAudioCodec == "copy")) {
            // The group's own encoders for a stream whose parts cannot be
            // spliced as they are.
            TTree encoded = work;
            encoded.VideoEncoder = row->record.VideoEncoder;
            encoded.AudioEncoder = row->record.AudioEncoder;
            const std::optional<TOutputOptions> again = BuildOutputOptions(encoded, final);
            if (again && out->OutVideoCodec == "copy" && !VideoCopyFits(streams)) {
                out->OutVideoCodec = again->OutVideoCodec;
                out->OutVideoPreset = again->OutVideoPreset;
                out->OutVideoTag = again->OutVideoTag;
            }
            if (again && out->OutAudioCodec == "copy" && !AudioCopyFits(streams)) {
                out->OutAudioCodec = again->OutAudioCodec;
            }
        }
        if (!out || !queue.SetOutputFile(index, *out)) {
            // Every join queued so far is taken back with its empty
            // placeholder: none waits for a later run.
            queue.RemoveTask(index);
            try {
                queue.ClearTasks();
            } catch (const std::exception&) {
                for (int i = queue.TaskCount() - 1; i >= 0; --i) queue.RemoveTask(i);
            }
            run.QueuedTaskIds.clear();
            return JoinResult::Refused;
        }
        joined.push_back(group.taskId);
    }
    run.FinalPass = true;
    run.QueuedTaskIds = joined;
    return joined.empty() ? JoinResult::Nothing : JoinResult::Queued;
}

}  // namespace tessary
