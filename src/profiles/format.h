#pragma once

#include <cstdint>
#include <string>

#include "core/output_parameters.h"

namespace tessary {

// One output profile: a container and device class, the lists of values the
// parameter boxes offer, and the default of each parameter (the base part).
// Texts are UTF-8. List fields hold comma-separated items (see SplitList in
// quick_parameters.h).
struct TFormat : OutputParameters {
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

    // A video profile is only applied to tasks that have a video stream.
    bool IsVideo() const { return Width != 0; }
};

}  // namespace tessary
