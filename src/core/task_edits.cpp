#include "core/task_edits.h"

#include <filesystem>
#include <system_error>

#include "core/task_list.h"
#include "core/time_text.h"

namespace tessary {

TTree NewTaskRecord(const std::string& path, const MediaFacts& facts) {
    TTree task;
    task.TaskId = TakeNextTaskId();
    task.SourcePath = path;
    task.Caption = std::filesystem::path(path).filename().string();
    FillSourceFacts(task, facts);
    task.ProfileName = task.EstimatedSizeText = task.StatusText = kStatusNone;
    task.ProfileIndex = -1;
    task.AudioVolume = -1;
    task.OutputPath = task.SourcePath;
    return task;
}

void FillSourceFacts(TTree& task, const MediaFacts& facts) {
    task.Duration = facts.durationUs >= 0 ? facts.durationUs : -1;
    task.DurationText = DurationColumnText(task.Duration);
    std::int64_t bytes = facts.fileSizeBytes;
    if (bytes < 0) {
        std::error_code error;
        const auto size = std::filesystem::file_size(task.SourcePath, error);
        bytes = error ? 0 : static_cast<std::int64_t>(size);
    }
    task.SizeText = SizeColumnText(bytes);
    task.HasAudio = facts.hasAudio();
    task.HasVideo = facts.hasVideo();
    task.SourceWidth = facts.hasVideo() ? facts.width : -1;
    task.SourceHeight = facts.hasVideo() ? facts.height : -1;
    if (facts.hasVideo()) {
        task.SourcePixelAspectNum = facts.sampleAspectNum;
        task.SourcePixelAspectDen = facts.sampleAspectDen;
    }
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
