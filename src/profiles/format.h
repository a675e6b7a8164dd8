#pragma once

#include <cstdint>
#include <string>

namespace tessary {

// One output profile: a container and device class, the lists of values the
// parameter boxes offer, and the default of each parameter. Fields keep their
// declared order; texts are UTF-8. List fields hold comma-separated items
// (see SplitList in quick_parameters.h).
struct TFormat {
    std::int32_t Id = 0;
    std::string Extension;  // with its dot, e.g. ".mp4"
    std::string Kind;       // tag selecting special output rules, e.g. "PS3 ", "mpg1"
    std::string Icon;       // name of the profile's menu picture
    std::int32_t Category = 0;  // 1 Common Video, 2 Common Audio, 3 User Defined
    std::string Name;
    std::string Description;
    std::string SizeList;          // "640*480" items, or "Keep Original"
    std::string FrameRateList;     // "25 fps" items
    std::string VideoBitrateList;  // "1200 kbps" items
    std::string AudioBitrateList;  // "128 kbps" items
    std::string SampleRateList;    // "44100 Hz" items
    std::string ChannelList;       // "2 Channels Stereo" items
    std::string AudioEncoderList;  // empty when the catalogue gives none
    std::string VideoEncoderList;
    std::int32_t Width = 0;  // 0 marks an audio profile
    std::int32_t Height = 0;
    std::int64_t VideoBitrate = 0;  // bits per second
    double FrameRate = 0;           // frames per second
    std::int64_t SampleRate = 0;    // Hz
    std::int64_t AudioBitrate = 0;  // bits per second
    std::int32_t Channels = 0;
    std::int32_t Interpolation = 0;
    std::int32_t ResizeStyle = 0;
    std::int32_t Zoom = 0;
    std::string AudioEncoder;
    std::string VideoEncoder;
    std::int32_t Norm = 0;
    std::int32_t Formate = 0;

    // A video profile is only applied to tasks that have a video stream.
    bool IsVideo() const { return Width != 0; }
};

}  // namespace tessary
