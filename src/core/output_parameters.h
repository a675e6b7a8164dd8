#pragma once

#include <cstdint>
#include <string>

namespace tessary {

// The output parameters a profile gives a task: a catalogue profile holds
// them as its defaults, a task carries them as they are edited for it, and
// the profile settings dialog keeps a copy to put back on "Cancel". Copying
// them is one assignment of this part of the record.
struct OutputParameters {
    std::int32_t Width = 0;  // 0 marks an audio profile
    std::int32_t Height = 0;
    std::int64_t VideoBitrate = 0;  // bits per second
    double FrameRate = 0;           // frames per second; <= 0 keeps the source's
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

    // This part of a record that holds more.
    OutputParameters& Parameters() { return *this; }
    const OutputParameters& Parameters() const { return *this; }

    bool operator==(const OutputParameters&) const = default;
};

}  // namespace tessary
