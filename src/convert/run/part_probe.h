#pragma once

// The join stage's probe of converted parts, on the media probe. Header-only
// so that the run logic itself needs no media library; its users (the
// progress dialog, tessary-convert) link tessary_media.

#include <optional>
#include <string>

#include "convert/run/merge_join.h"
#include "platform/media/probe.h"

namespace tessary {

inline std::optional<PartStreams> ProbePartStreams(const std::string& path) {
    Probe probe;
    if (!probe.Open(path)) return std::nullopt;
    const MediaFacts& facts = probe.Facts();
    PartStreams part;
    part.hasVideo = facts.hasVideo();
    part.videoCodec = facts.videoCodecName;
    part.width = facts.width;
    part.height = facts.height;
    part.pixelFormat = facts.pixelFormat;
    part.hasAudio = facts.hasAudio();
    part.audioCodec = facts.audioCodecName;
    part.sampleRate = facts.sampleRate;
    part.channels = facts.channels;
    probe.Close();
    return part;
}

}  // namespace tessary
