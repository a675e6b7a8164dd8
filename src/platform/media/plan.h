#pragma once

// Internal to the media layer: the options of one conversion task, checked and
// parsed into what the transcoder works with.

#include "platform/media/av_util.h"
#include "platform/media/options.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessary::media {

struct InputPlan {
    std::string path;
    const AVInputFormat* format = nullptr;  // forced demuxer, or detect
    std::int64_t seekUs = kNoTime;
    bool noVideo = false;                   // "vn=1"
    // Facts found when the input was added.
    std::int64_t durationUs = -1;
    int displayWidth = -1;
    int displayHeight = -1;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVRational frameRate{0, 0};  // {0,0}: unknown
    bool hasVideo = false;
    bool hasAudio = false;
};

// A stream of the output: a named encoder, a copy of the input stream, or the
// muxer's default encoder.
struct StreamChoice {
    bool copy = false;
    const AVCodec* encoder = nullptr;  // nullptr and !copy: the muxer's default
};

struct OutputPlan {
    const AVOutputFormat* muxer = nullptr;
    StreamChoice video;
    StreamChoice audio;
    bool noVideo = false;
    bool noAudio = false;
    bool noSubtitles = false;

    AVRational frameRate{0, 0};  // {0,0} = the source's
    int width = 0;               // 0 = the (cropped) source's
    int height = 0;
    AVRational displayAspect{0, 0};  // {0,0} = keep the source's shape
    int padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
    std::uint32_t padColor = 0;
    int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
    std::uint32_t videoTag = 0;
    std::int64_t videoBitRate = 0;
    std::int64_t audioBitRate = 0;
    int sampleRate = 0;
    int channels = 0;
    double volume = 1.0;  // linear factor
    bool volumeSet = false;
    std::vector<std::pair<std::string, std::string>> videoOptions;  // preset and encoder options
    std::vector<std::pair<std::string, std::string>> audioOptions;
    std::vector<std::pair<std::string, std::string>> muxerOptions;

    std::int64_t startUs = 0;     // output side: output starts at this input time
    std::int64_t durationUs = 0;  // 0 = to the end
    bool joinInputs = false;
    bool frameHook = false;
};

// Parses an input's options; false with a reason for an unknown demuxer or
// option line.
bool PlanInput(const TInputOptions& options, InputPlan& plan, std::string& error);

// Checks and parses every output option against the first input (for the
// crop, and for the encoder settings it leads to). False with a reason when
// anything is wrong.
bool PlanOutput(const TOutputOptions& options, const InputPlan& firstInput, OutputPlan& plan,
                std::string& error);

// "name=value" lines separated by CR LF or LF; blank lines skipped.
std::vector<std::pair<std::string, std::string>> OptionLines(const std::string& text);

}  // namespace tessary::media
