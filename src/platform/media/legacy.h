#pragma once

// Internal to the media layer: the names of the older FFmpeg generation that
// options are written in, and what they are today.

#include <string>
#include <utility>
#include <vector>

namespace tessary::media {

// The encoder FFmpeg has today for an encoder name as options spell it
// ("libfaac" -> "aac"); other names come back unchanged.
std::string TodaysEncoderName(const std::string& name);

// Options of the video encoder that a named preset stands for, as
// (option, value) pairs for the encoder context. False for a preset that is
// not known.
bool PresetOptions(const std::string& preset, std::vector<std::pair<std::string, std::string>>& options);

// What an option line "name=value" of the older generation does today.
enum class LegacyOption {
    None,          // not an old name: an option of today's encoder or muxer, if any
    CropTop, CropBottom, CropLeft, CropRight,
    PadTop, PadBottom, PadLeft, PadRight, PadColor,
    NoVideo, NoAudio, NoSubtitles,
};
LegacyOption LegacyOptionOf(const std::string& name);

}  // namespace tessary::media
