#pragma once

#include <optional>
#include <string>

#include "core/task_record.h"
#include "platform/media/options.h"

namespace tessary {

// How a clip's start reaches the converter: Accuracy decodes from the
// beginning and starts the output exactly at the clip start; Speed seeks the
// input to the nearest seek point before it.
enum class ClipMode { Accuracy, Speed };

// The [Setup] "ClipMode" setting: true is Accuracy.
inline ClipMode ClipModeFromSetting(bool accuracy) {
    return accuracy ? ClipMode::Accuracy : ClipMode::Speed;
}

// Whether the merge join stage is queueing its tasks (no further join follows).
enum class Pass { Normal, Final };

// What the builder needs beyond the task record. The windows fill it from the
// output folder field and the preferences; the command line from Setup.ini.
struct OutputContext {
    ClipMode clipMode = ClipMode::Accuracy;
    // The text of the output folder field. Empty means the default output
    // folder (DefaultFolderPath), the place Setup.ini names by default.
    std::string outputFolder;
    // Where merge groups' part conversions go; empty means the default merge
    // folder.
    std::string mergeFolder;
    Pass pass = Pass::Normal;
};

// The input side of one conversion task: the source file, "vn=1" for audio
// files, and the clip start when the clip mode is Speed.
TInputOptions BuildInputOptions(const TTree& task, ClipMode clipMode);

// The output side of one conversion task. Nothing is built (no value) for a
// task without a profile ("---") or one already "Done"; callers then keep
// whatever record they hold.
//
// Normalises the task's AudioEncoder and VideoEncoder in place ("Default"
// becomes empty, names become lower case). The output name never names an
// existing file: base + "_(new)" + ext, else base + "_(new_N)" + ext with the
// first free N, the base shortened where the name would be longer than the
// file system takes. The file itself is not created here.
std::optional<TOutputOptions> BuildOutputOptions(TTree& task, const OutputContext& context);

// The clip of task (its start in Accuracy mode, its length in both modes) on
// an output; nothing for a task without a clip. A merge member's part takes
// its member's clip this way, on the output its group's settings built.
void SetClipTimes(TOutputOptions& out, const TTree& task, ClipMode clipMode);

// folder + base + "_(new)" + ext, or "_(new_N)" with the first N for which no
// file (nor a link, even a dangling one) of that name exists. folder ends with
// a separator.
std::string FreeOutputName(const std::string& folder, const std::string& base, const std::string& ext);

// A frame rate for the converter: 23.976, 29.97 and 59.94 (and their
// doubles) as 24000/1001, 30000/1001 and 60000/1001; any other rate as its
// decimal text.
std::string ConverterFrameRate(double framesPerSecond);

// Folder texts with a trailing "/".
std::string WithTrailingSeparator(std::string folder);

}  // namespace tessary
