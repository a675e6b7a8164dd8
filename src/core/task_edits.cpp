#include "core/task_edits.h"

#include <filesystem>
#include <system_error>

#include "core/task_list.h"
#include "core/time_text.h"

namespace tessary {

TTree NewTaskRecord(const std::string& path, const MediaFacts& facts) {
    TTree task = FileRecord(path, &facts);
    task.TaskId = TakeNextTaskId();
    return task;
}

TTree FileRecord(const std::string& path, const MediaFacts* known) {
    const MediaFacts unknown;
    const MediaFacts& facts = known != nullptr ? *known : unknown;
    TTree task;
    task.SourcePath = path;
    task.Caption = std::filesystem::path(path).filename().string();
    task.Duration = known != nullptr && facts.durationUs >= 0 ? facts.durationUs : -1;
    task.DurationText = DurationColumnText(task.Duration);
    std::int64_t bytes = known != nullptr ? facts.fileSizeBytes : -1;
    if (bytes < 0) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        bytes = error ? 0 : static_cast<std::int64_t>(size);
    }
    task.SizeText = SizeColumnText(bytes);
    task.HasAudio = known != nullptr && facts.hasAudio();
    task.HasVideo = known != nullptr && facts.hasVideo();
    task.SourceWidth = task.HasVideo ? facts.width : -1;
    task.SourceHeight = task.HasVideo ? facts.height : -1;
    if (task.HasVideo) {
        task.SourcePixelAspectNum = facts.sampleAspectNum;
        task.SourcePixelAspectDen = facts.sampleAspectDen;
    }
    task.ProfileName = task.EstimatedSizeText = task.StatusText = kStatusNone;
    task.ProfileIndex = -1;
    task.AudioVolume = -1;
    task.OutputPath = task.SourcePath;
    return task;
}

bool WriteClip(TTree& task, std::int64_t startUs, std::int64_t endUs) {
    task.ClipStart = startUs;
    task.ClipEnd = endUs;
    if (startUs != 0 || endUs != 0) {
        task.HasClip = true;
        task.EstimatedSizeText = EstimatedSizeText(static_cast<double>(endUs - startUs) / 1000000.0,
                                                   task.AudioBitrate, task.VideoBitrate);
    }
    return task.HasClip;
}

bool WriteCrop(TTree& task, std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom) {
    task.CropLeft = left;
    task.CropRight = right;
    task.CropTop = top;
    task.CropBottom = bottom;
    task.HasCrop = right > left && bottom > top;
    return task.HasCrop;
}

}  // namespace tessary
