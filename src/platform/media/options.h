#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace tessary {

// "No value" of the 64-bit time fields: the smallest signed 64-bit value.
inline constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

// The input side of one conversion task. Every field left at its default means
// "not set": FFmpeg's own default stays in force.
struct TInputOptions {
    std::string InFormat;                // demuxer forced; empty = detect
    std::int64_t InStartTime = kNoTime;  // microseconds; seek before decoding
    std::string InExtraOptions;          // "name=value" lines; "vn=1" ignores the input's video
};

// The output side of one conversion task.
struct TOutputOptions {
    std::string OutFileName;
    std::string OutFormat;      // muxer; empty = from the file name
    std::string OutAudioCodec;  // encoder name or "copy"; empty = the muxer's default
    std::int32_t OutVolume = -1;  // 256 = unchanged; negative = not set
    std::int32_t OutChannels = -1;
    std::int32_t OutSampleRate = -1;
    std::int32_t OutAudioBitrate = -1;
    std::string OutVideoCodec;   // encoder name or "copy"; empty = the muxer's default
    std::string OutVideoPreset;  // e.g. "libx264-default"
    bool OutNoVideo = false;
    std::string OutFrameRate;  // decimal text
    std::string OutFrameSize;  // "WxH", before padding
    std::string OutAspect;     // decimal text or "W:H"
    std::int32_t OutPadTop = -1;
    std::int32_t OutPadBottom = -1;
    std::int32_t OutPadLeft = -1;
    std::int32_t OutPadRight = -1;
    std::uint32_t OutPadColor = 0;  // 0xRRGGBB
    std::int32_t OutVideoBitrate = -1;
    std::string OutVideoTag;  // four-character code
    bool OutNoSubtitles = false;
    std::int64_t OutStartTime = kNoTime;  // microseconds, output side (exact)
    std::int64_t OutDuration = kNoTime;   // microseconds of output time
    bool OutFrameHook = false;
    bool OutJoinInputs = false;
    // "name=value" lines separated by CR LF: the older names "croptop",
    // "cropbottom", "cropleft", "cropright" (pixels taken off the source before
    // scaling), "padtop" ... "padcolor", "vn", "an", "sn"; any other name is an
    // option of today's encoder or muxer.
    std::string OutExtraOptions;
    std::int32_t OutUserTag = 0;  // carried back unchanged (the task's TaskId)
};

}  // namespace tessary
