/*
 * Builds the records of new task rows from probe facts, and writes single output parameters, a
 * clip or a crop into a record. NewTaskRecord wraps FileRecord with an id from the process-wide
 * counter. FileRecord leaves the duration, size, stream and picture fields to FillSourceFacts.
 * Each setter checks its range before touching the record, and no function here touches a
 * TaskList: callers store the record in a row themselves.
 */
#include "core/task_edits.h"

#include <filesystem>
#include <system_error>

#include "core/task_list.h"
#include "core/time_text.h"

namespace tessary {
namespace {

// Writes value into field when it lies in low .. high.
template <typename Field>
bool SetInRange(Field& field, std::int64_t value, std::int64_t low, std::int64_t high) {
    // Both bounds are inclusive and are checked in 64 bits before the cast narrows the value to
    // the field's type. Example: SetChannels with 9 is refused because kMaxChannels is 8.
    if (value < low || value > high) return false;
    field = static_cast<Field>(value);
    return true;
}

}  // namespace

TTree NewTaskRecord(const std::string& path, const MediaFacts& facts) {
    TTree task = FileRecord(path, &facts);
    // Each call uses up one id, even when the record is later dropped.
    task.TaskId = TakeNextTaskId();
    return task;
}

TTree FileRecord(const std::string& path, const MediaFacts* known) {
    TTree task;
    task.SourcePath = path;
    task.Caption = std::filesystem::path(path).filename().string();
    // Unknown facts read as a file without streams, length or picture size.
    FillSourceFacts(task, known != nullptr ? *known : MediaFacts{});
    // ProfileIndex -1 stands for no profile yet. AudioVolume -1 is the source's own volume, the
    // one negative value SetAudioVolume also accepts.
    task.ProfileName = task.EstimatedSizeText = kStatusNone;
    task.Status = TaskStatus::NoProfile;
    task.ProfileIndex = -1;
    task.AudioVolume = -1;
    task.OutputPath = task.SourcePath;
    return task;
}

void FillSourceFacts(TTree& task, const MediaFacts& facts) {
    // Any negative probe duration becomes -1 before DurationColumnText formats it.
    task.Duration = facts.durationUs >= 0 ? facts.durationUs : -1;
    task.DurationText = DurationColumnText(task.Duration);
    std::int64_t bytes = facts.fileSizeBytes;
    // A negative size means the probe did not know it, so the file system is asked. A failing
    // query, such as a missing file, shows as 0 bytes.
    if (bytes < 0) {
        std::error_code error;
        const auto size = std::filesystem::file_size(task.SourcePath, error);
        bytes = error ? 0 : static_cast<std::int64_t>(size);
    }
    task.SizeText = SizeColumnText(bytes);
    task.HasAudio = facts.hasAudio();
    task.HasVideo = facts.hasVideo();
    // The pixel aspect fields are written only when there is video; otherwise the record keeps the
    // values it already held.
    task.SourceWidth = task.HasVideo ? facts.width : -1;
    task.SourceHeight = task.HasVideo ? facts.height : -1;
    if (task.HasVideo) {
        task.SourcePixelAspectNum = facts.sampleAspectNum;
        task.SourcePixelAspectDen = facts.sampleAspectDen;
    }
}

bool SetPictureSize(TTree& task, std::int64_t width, std::int64_t height) {
    // Both sides must pass. A size of 1920x0 or 20000x1080 leaves Width and Height unchanged.
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
    task.Width = static_cast<std::int32_t>(width);
    task.Height = static_cast<std::int32_t>(height);
    return true;
}

bool SetOriginalPictureSize(TTree& task) {
    // Only Width goes through DisplayedSourceWidth; Height is the source's stored height as it is.
    if (task.SourceWidth <= 0 || task.SourceHeight <= 0) return false;
    task.Width = DisplayedSourceWidth(task);
    task.Height = task.SourceHeight;
    return true;
}

bool SetVideoBitrate(TTree& task, std::int64_t bitsPerSecond) {
    return SetInRange(task.VideoBitrate, bitsPerSecond, 1, kMaxBitrate);
}

bool SetAudioBitrate(TTree& task, std::int64_t bitsPerSecond) {
    return SetInRange(task.AudioBitrate, bitsPerSecond, 1, kMaxBitrate);
}

bool SetFrameRate(TTree& task, double framesPerSecond) {
    // The test is written negated so that NaN, which fails every comparison, is refused too. 0 and
    // negative rates fail, and 1000 passes.
    if (!(framesPerSecond > 0 && framesPerSecond <= kMaxFrameRate)) return false;
    task.FrameRate = framesPerSecond;
    return true;
}

bool SetSampleRate(TTree& task, std::int64_t hertz) { return SetInRange(task.SampleRate, hertz, 1, kMaxSampleRate); }

bool SetChannels(TTree& task, std::int64_t channels) { return SetInRange(task.Channels, channels, 1, kMaxChannels); }

bool SetAudioVolume(TTree& task, std::int64_t volume) {
    // -1 is the only negative value accepted. Example: 256 is stored as it is, and 70000 is
    // refused.
    if (volume != -1 && (volume < 0 || volume > kMaxVolume)) return false;
    task.AudioVolume = static_cast<std::int32_t>(volume);
    return true;
}

bool WriteClip(TTree& task, std::int64_t startUs, std::int64_t endUs) {
    task.ClipStart = startUs;
    task.ClipEnd = endUs;
    if (startUs != 0 || endUs != 0) {
        task.HasClip = true;
        // The estimate uses the clip length in seconds with the bitrates the record holds at this
        // moment. Example: 0 to 90000000 us gives 90.0 s.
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
    // A zero or inverted width or height (for example left 100, right 100) still stores the edges
    // but leaves HasCrop false.
    task.HasCrop = right > left && bottom > top;
    return task.HasCrop;
}

}  // namespace tessary
