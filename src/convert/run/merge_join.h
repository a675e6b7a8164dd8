#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/run/run_state.h"

namespace tessary {

// The streams of one converted part, as the probe states them.
struct PartStreams {
    bool hasVideo = false;
    std::string videoCodec;
    int width = -1;
    int height = -1;
    std::string pixelFormat;
    bool hasAudio = false;
    std::string audioCodec;
    int sampleRate = -1;
    int channels = -1;
};

// Probes one part; nothing when it cannot be opened as media.
using PartProbe = std::function<std::optional<PartStreams>(const std::string& path)>;

enum class JoinResult {
    Busy,      // the converter is still finishing the first pass: try again later
    Queued,    // one join task per group that had parts
    Nothing,   // no group had a part to join: the run is over
    Refused,   // a join output was refused: "Merge Error!"
};

// The warning shown when a join output is refused.
inline constexpr const char* kMergeError = "          Merge Error!          ";
// The same words, in a line of text.
inline constexpr const char* kMergeErrorText = "Merge Error!";

// Whether the parts can be spliced by copying each stream as it is: every
// part has the stream (or none has it) with the same codec and the same
// picture size and pixel format, or sample rate and channel count. A part
// that differs would give a broken file; the stream is encoded again then.
bool VideoCopyFits(const std::vector<PartStreams>& parts);
bool AudioCopyFits(const std::vector<PartStreams>& parts);

// The join stage: after the first pass, queues one converter task per merge
// group that takes the group's converted parts (MergeGroups) as its inputs, one
// after another, into the group's output in the output folder. Streams are
// copied unless a container rule names an encoder or the parts do not fit
// together. A group without a part that opens is skipped and its row returns
// to "Ready"; a group with a member that could not be opened or whose part
// failed (run.FailedGroups) is not joined: its row shows "Failed" and the
// merge error naming the member is added to run.Failures. A refused join output takes back every join
// queued before it. Sets FinalPass, replaces QueuedTaskIds with the groups that got
// a join task.
JoinResult QueueJoin(TaskList& list, RunState& run, ConversionQueue& queue, const OutputContext& context,
                     const PartProbe& probe);

}  // namespace tessary
