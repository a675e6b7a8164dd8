#pragma once

// Internal to the media layer: what the encoders of a task are set to, as
// plain functions of the task's plan, the source and what the encoder takes.
// The plan checks them against the facts of the first input before a run
// (CheckEncoderSettings), and the stages open their encoders with the same
// functions, so a setting that cannot work is refused when the task is made
// rather than in the middle of its run.

#include "platform/media/plan.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace tessary::media {

// What a video encoder takes; an empty list: anything.
struct VideoEncoderCaps {
    AVCodecID id = AV_CODEC_ID_NONE;
    std::vector<AVPixelFormat> pixelFormats;
    std::vector<AVRational> frameRates;
};
VideoEncoderCaps VideoCapsOf(const AVCodec* encoder);

// A channel layout an encoder lists: its channel count and, for a layout in
// the native order, its mask (0 otherwise).
struct ChannelLayoutChoice {
    int channels = 0;
    std::uint64_t mask = 0;
};

// What a sound encoder takes; an empty list: anything. Besides FFmpeg's
// lists, some encoders refuse values only when they are opened; those limits
// are kept in one table (encoder_settings.cpp).
struct AudioEncoderCaps {
    AVCodecID id = AV_CODEC_ID_NONE;
    std::vector<int> sampleRates;
    std::vector<AVSampleFormat> sampleFormats;
    std::vector<ChannelLayoutChoice> layouts;
    int maxChannels = 0;  // 0: as many as the layouts allow
    // Bit rates the encoder takes, at 32 kHz and above and below it; empty:
    // any.
    std::vector<std::int64_t> bitRates;
    std::vector<std::int64_t> lowRateBitRates;
};
AudioEncoderCaps AudioCapsOf(const AVCodec* encoder);

// The source's pictures as they are decoded (before any turning).
struct VideoSourceFacts {
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVRational frameRate{0, 0};        // the source's rate as FFmpeg guesses it; {0,0}: unknown
    AVRational sampleAspect{0, 1};     // {0,1}: unknown (square)
    int rotation = 0;                  // clockwise degrees for display
};

struct VideoEncoderSettings {
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    AVRational frameRate{25, 1};   // the encoder's time base is its inverse
    AVRational sourceRate{0, 1};   // the source's; {0,1}: unknown
    int cropWidth = 0;             // of the upright source after the crop
    int cropHeight = 0;
    int scaleWidth = 0;            // the picture inside the pads
    int scaleHeight = 0;
    int padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
    int frameWidth = 0;            // the encoded picture, pads included
    int frameHeight = 0;
    AVRational sampleAspect{1, 1};
    std::int64_t bitRateBps = 0;   // 0: the encoder's default
};

// How often an encoder that refuses a picture size is tried again with a
// coarser one: attempt 0 rounds the size to what the pixel format needs,
// attempt 1 to multiples of 4, attempt 2 to multiples of 16.
inline constexpr int kVideoSizeAttempts = 3;

// False with a reason when the source cannot be made into the plan's
// pictures (a crop larger than the picture).
bool ChooseVideoSettings(const VideoSourceFacts& source, const OutputPlan& plan, const VideoEncoderCaps& caps,
                         int attempt, VideoEncoderSettings& settings, std::string& error);

struct AudioSourceFacts {
    int sampleRate = 0;                         // 0: unknown
    int channels = 0;                           // 0: unknown
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    bool layoutKnown = false;                   // the source names its channels
};

struct AudioEncoderSettings {
    int sampleRate = 44100;
    AVSampleFormat format = AV_SAMPLE_FMT_S16;
    int channels = 2;
    // Where the channel layout comes from: the encoder's list (layoutMask),
    // the source's own layout (sourceLayout), or else the default layout of
    // that many channels.
    std::uint64_t layoutMask = 0;
    bool sourceLayout = false;
    std::int64_t bitRateBps = 0;  // 0: the encoder's default
};

// containerName: the muxer's name ("flv" and "dv" take only some rates and
// channel counts).
AudioEncoderSettings ChooseAudioSettings(const AudioSourceFacts& source, const OutputPlan& plan,
                                         const AudioEncoderCaps& caps, const std::string& containerName);

// Refuses (false, with a reason) what would only fail once the task runs: a
// container that cannot hold the chosen codec, an option value the encoder or
// muxer does not take, settings that cannot be made from the first input.
bool CheckEncoderSettings(const OutputPlan& plan, const InputPlan& firstInput, std::string& error);

}  // namespace tessary::media
