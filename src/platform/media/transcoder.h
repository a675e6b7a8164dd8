#pragma once

// Internal to the media layer: one conversion task from its inputs to its
// output file. Runs on the converter's worker thread.

#include "platform/bitmap.h"
#include "platform/media/plan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessary::media {

struct TranscodeCallbacks {
    // Called between packets: waits while paused; false asks to stop.
    std::function<bool()> checkpoint;
    // Output time written so far, after every packet.
    std::function<void(std::int64_t currentUs)> progress;
    // Whether a preview picture is wanted now, and the picture itself.
    std::function<bool()> previewDue;
    std::function<void(BgrBitmap&& picture)> preview;
    // The frame hook (OutFrameHook); empty when the task has none.
    std::function<void(BgrBitmap& frame)> hook;
};

struct TranscodeResult {
    bool finished = false;  // ran to the end of its inputs (or its duration)
    bool stopped = false;   // ended by a stop request
    bool error = false;
    std::string errorText;
    bool wroteOutput = false;  // the output file was opened for writing
};

// The output file (an empty placeholder) exists; it is written over.
TranscodeResult Transcode(const std::vector<InputPlan>& inputs, const OutputPlan& plan,
                          const std::string& outputPath, TranscodeCallbacks& callbacks);

}  // namespace tessary::media
