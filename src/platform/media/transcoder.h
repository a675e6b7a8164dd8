#pragma once

// Internal to the media layer: one conversion task from its inputs to its
// output file. Transcode runs on the converter's worker thread, which reads
// and decodes the inputs; picture filtering (frame hook, crop, scale, pad),
// video encoding and the sound path run on threads of their own that live
// for one call, handing frames on through small bounded queues (the stages:
// input_stage.h, video_stage.h, audio_stage.h, muxer.h; what they share:
// pipeline.h).

#include "platform/bitmap.h"
#include "platform/media/plan.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessary::media {

class TaskLog;

struct TranscodeCallbacks {
    // Called by every stage between packets and frames, on its own thread:
    // waits while paused; false asks to stop.
    std::function<bool()> checkpoint;
    // Output time written so far. Worker thread only, between packets.
    std::function<void(std::int64_t currentUs)> progress;
    // Whether a preview picture is wanted now, and the picture itself.
    // Worker thread only: the picture is made on the filter thread and
    // handed over.
    std::function<bool()> previewDue;
    std::function<void(BgrBitmap&& picture)> preview;
    // The frame hook (OutFrameHook); empty when the task has none. Called on
    // the filter thread, for every frame in order, one call at a time.
    std::function<void(BgrBitmap& frame)> hook;
    // Called on each stage thread when it begins and before it ends (to set
    // its scheduling priority like the worker's).
    std::function<void()> stageBegins;
    std::function<void()> stageEnds;
    // Whether the run is paused now (any thread): a paused task is never
    // taken for a stalled one.
    std::function<bool()> paused;
    // How long a task may go without progress (a picture or sound decoded, a
    // packet written) before it ends with an error; zero: no limit.
    std::chrono::milliseconds stallLimit{0};
    // Called once, from the watchdog, when the task is given up for making
    // no progress (with the reason); the task then ends as soon as its
    // stages do.
    std::function<void(const std::string& text)> gaveUp;
    // Where the task's warnings go (FFmpeg's and the stages' own); must
    // outlive the call. Null: nowhere.
    TaskLog* log = nullptr;
};

struct TranscodeResult {
    bool finished = false;  // ran to the end of its inputs (or its duration)
    bool stopped = false;   // ended by a stop request
    bool error = false;
    int errorCode = 0;      // FFmpeg's code of the failed call; 0 when not FFmpeg's
    std::string errorText;
    bool wroteOutput = false;  // the output file was opened for writing
    // Bytes of the output once its header was written (-1: not known); a
    // failed output no longer than that holds no picture or sound.
    std::int64_t headerBytes = -1;
    // Of a finished task, for reading the output back: the streams written,
    // the length converted (output time), the picture rate, and where the
    // decoded pictures of the input ended (input time after its start and
    // seek; -1 without pictures).
    bool wroteVideo = false;
    bool wroteAudio = false;
    std::int64_t convertedUs = -1;
    int frameRateNum = 0;
    int frameRateDen = 0;
    std::int64_t picturesEndUs = -1;
};

// The output file (an empty placeholder) exists; it is written over.
TranscodeResult Transcode(const std::vector<InputPlan>& inputs, const OutputPlan& plan,
                          const std::string& outputPath, TranscodeCallbacks& callbacks);

}  // namespace tessary::media
