#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "core/output_parameters.h"

namespace tessary {

// Status texts of the "States" column. "---" also stands for "no profile"
// in the profile and size columns.
inline constexpr const char* kStatusNone = "---";
inline constexpr const char* kStatusReady = "Ready";
inline constexpr const char* kStatusConverting = "Converting";
inline constexpr const char* kStatusWaiting = "Waiting";
inline constexpr const char* kStatusDone = "Done";
inline constexpr const char* kStatusFailed = "Failed";
// The file's facts are still being read; the row fills in when they come.
inline constexpr const char* kStatusReading = "Reading";

// The state of a row; the "States" column shows StatusText of it.
enum class TaskStatus : std::uint8_t {
    Unshown,    // headers and detail rows: the column stays empty
    NoProfile,  // "---": no output profile yet
    Ready,
    Converting,
    Waiting,    // a merge group whose parts are converted, before its join
    Done,
    Failed,     // the last run could not convert the task; until the next run or an edit
    Reading,    // the file's facts are still being read
};
const char* StatusText(TaskStatus status);
// The status whose StatusText is text (for a stored list); nullopt for a
// text no status shows.
std::optional<TaskStatus> TaskStatusFromText(std::string_view text);
// For test messages.
std::ostream& operator<<(std::ostream& stream, TaskStatus status);

// Captions of the annotation headers under a task.
inline constexpr const char* kHeaderEffect = "Effect";
inline constexpr const char* kHeaderClip = "Clip";
inline constexpr const char* kHeaderCrop = "Crop";

// The record every row of the task list carries: a task, a merge group, a
// member of a merge group, an annotation header or a detail row. The output
// parameters a profile gives are its base part; every field the creating
// operation does not set is zero, false or empty. Texts are UTF-8.
struct TTree : OutputParameters {
    // Identity and the six list columns.
    std::string SourcePath;
    std::string Caption;
    std::int32_t TaskId = 0;
    std::string DurationText;
    std::string SizeText;
    std::string ProfileName;
    std::string EstimatedSizeText;
    TaskStatus Status = TaskStatus::Unshown;
    std::string OutputPath;

    // Source facts and the applied profile.
    std::int64_t Duration = 0;  // microseconds; -1 when unknown
    std::int32_t ProfileIndex = 0;
    bool HasAudio = false;
    bool HasVideo = false;
    std::int32_t SourceWidth = 0;   // stored pixels of the upright picture
    std::int32_t SourceHeight = 0;
    // The shape of one stored pixel as displayed (width over height); 0 is
    // read as square.
    std::int32_t SourcePixelAspectNum = 0;
    std::int32_t SourcePixelAspectDen = 0;

    // Output parameters beside the shared ones: copied from the profile
    // (OutputKind, OutputExt) or set in the profile settings dialog.
    std::string OutputKind;
    std::string OutputExt;
    std::string AspectRatio;
    std::int32_t AudioVolume = 0;  // -1 keeps the original volume

    // Effects.
    bool HasEffect = false;
    bool EffectWholeFrame = false;
    double EffectScaleX = 0;
    double EffectScaleY = 0;
    std::int32_t EffectLeft = 0, EffectTop = 0, EffectRight = 0, EffectBottom = 0;
    std::int32_t EffectViewLeft = 0, EffectViewTop = 0, EffectViewRight = 0, EffectViewBottom = 0;
    std::int32_t Brightness = 0, Mosaic = 0, Contrast = 0, Saturation = 0, Blur = 0, Sharpen = 0,
                 Emboss = 0, Noise = 0, OldFilm = 0, Red = 0, Green = 0, Blue = 0;

    // Merge, clip and crop.
    bool IsMergeGroup = false;
    bool HasClip = false;
    std::int64_t ClipStart = 0;  // microseconds of source time
    std::int64_t ClipEnd = 0;
    bool HasCrop = false;
    std::int32_t CropBoxLeft = 0, CropBoxRight = 0, CropBoxTop = 0, CropBoxBottom = 0;
    std::int32_t CropViewLeft = 0, CropViewRight = 0, CropViewTop = 0, CropViewBottom = 0;
    double CropScaleX = 0;
    double CropScaleY = 0;
    std::int32_t CropLeft = 0, CropRight = 0, CropTop = 0, CropBottom = 0;
};

// The shape of one stored source pixel as displayed: 1 for square pixels
// and for records that state none.
double SourcePixelAspect(const TTree& task);
// The source picture as displayed: stored width times the pixel aspect,
// rounded to an even number (the height stays as stored). What "Keep
// Original" keeps.
std::int32_t DisplayedSourceWidth(const TTree& task);

// The "Estimated Size" text: seconds x (audio kB/s + video kB/s) / 1000 with
// two decimals in the locale's notation, then " MB".
std::string EstimatedSizeText(double seconds, std::int64_t audioBitrate, std::int64_t videoBitrate);
// The same from a task's own duration and bit rates.
std::string EstimatedSizeText(const TTree& task);

}  // namespace tessary
