#pragma once

// Reading a finished output back before it is called done: the streams it
// must have, where it ends, and whether its last second decodes. And the
// same question about an input: where its pictures really end against the
// length its container states.

#include <cstdint>
#include <string>

namespace tessary {

class ReadGuard;

// What a finished conversion should have written.
struct ExpectedOutput {
    bool video = false;                  // a picture stream must be there
    bool audio = false;                  // a sound stream must be there
    std::int64_t durationUs = -1;        // the converted length (a clip's length); -1 = not checked
    int frameRateNum = 0;                // picture rate when known, for the tolerance; 0 = unknown
    int frameRateDen = 0;
};

// ok, or why not in words ("the output ends at 00:03:12 of 00:05:00").
struct OutputCheckResult {
    bool ok = false;
    std::string reason;
    std::int64_t endUs = -1;             // where the output's streams end, when it could be read
};

// Opens path, checks the streams and the length against expected, and
// decodes the output's last second (every sound and picture stream, to the
// end). The length is where the last packet ends, read from the start of the
// file, so raw streams whose headers only estimate their length (ADTS, MP3
// without a tag) are measured and not guessed. Any thread; the file is
// closed again before returning. Its reads ask guard (when given) whether
// to give up.
OutputCheckResult CheckOutput(const std::string& path, const ExpectedOutput& expected, ReadGuard* guard = nullptr);

// How far a length may miss: one picture (a 25 per second picture when the
// rate is unknown), one sound frame of the slowest common case, and the
// rounding of containers that keep milliseconds or whole frames.
std::int64_t LengthToleranceUs(int frameRateNum, int frameRateDen);

// A warning when an input's pictures end well before the length its
// container states (a file cut short with its index intact), naming where
// they end: "the input's pictures end at 00:00:09.9 of a stated 00:00:20".
// Empty when they reach the stated end, or when either time is unknown (<0).
std::string InputEndWarning(std::int64_t statedDurationUs, std::int64_t picturesEndUs, int frameRateNum = 0,
                            int frameRateDen = 0);

// Where an input's pictures really end: the end of the last picture its first
// video stream decodes to, from the start of the stream, in microseconds
// after the file's start. -1 when it has no video or cannot be opened.
// Reads the whole stream; for callers that have not converted it already.
std::int64_t DecodedPicturesEndUs(const std::string& path, ReadGuard* guard = nullptr);

// Whole seconds as "HH:MM:SS", with the tenth after a dot when it is not 0
// (truncated): "00:03:12", "00:00:09.9".
std::string CheckTimeText(std::int64_t us);

}  // namespace tessary
