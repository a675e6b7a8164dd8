#pragma once

// The join stage's probe of converted parts, on the media probe. Header-only
// so that the run logic itself needs no media library; its users (the
// progress dialog, tessary-convert) link tessary_media.

#include <optional>
#include <string>

#include "convert/run/merge_join.h"
#include "platform/media/probe_pool.h"
#include "platform/media/read_guard.h"

namespace tessary {

// Read on a thread of its own and given up when the part does not answer
// within the read deadline: the caller waits no longer than that.
inline std::optional<PartStreams> ProbePartStreams(const std::string& path) {
    const ProbeOutcome read = ProbeWithDeadline(path, ReadDeadline());
    if (!read.ok) return std::nullopt;
    const MediaFacts& facts = read.facts;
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
    return part;
}

}  // namespace tessary
