#pragma once

#include <cstdint>
#include <string>

#include "core/task_record.h"
#include "platform/media/probe.h"

namespace tessary {

// Writing into task records: the one place for each rule, called by the main
// window, its dialogs and tessary-convert alike. None of these touch a window.

// The record of a new task row for the file at `path`, from what the probe
// tells about it: a new TaskId, the duration and size columns, the streams and
// the picture size, and no profile yet ("---" in the profile, estimated size
// and state columns). A size the probe does not know is taken from the file
// system.
TTree NewTaskRecord(const std::string& path, const MediaFacts& facts);
// The same record without a TaskId, for a row whose id is given elsewhere (a
// merge member, a file back from a group). facts is nullptr for a file the
// probe cannot open: it still gets a row, with unknown duration and picture
// size and no streams.
TTree FileRecord(const std::string& path, const MediaFacts* facts);

// ---- Output parameters ----
// One setter per parameter, for the parameter boxes and the command line
// alike. Each writes a value inside its range and returns true, or leaves the
// task unchanged and returns false. The limits keep values inside the
// converter's 32-bit fields.
inline constexpr std::int32_t kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxBitrate = 2147483647;
inline constexpr double kMaxFrameRate = 1000;
inline constexpr std::int64_t kMaxSampleRate = 768000;
inline constexpr std::int32_t kMaxChannels = 8;
inline constexpr std::int32_t kMaxVolume = 65535;

// Width and Height, each 1 .. kMaxPictureSide.
bool SetPictureSize(TTree& task, std::int64_t width, std::int64_t height);
// The source's picture as it is displayed ("Keep Original"); false when the
// source has no picture size.
bool SetOriginalPictureSize(TTree& task);
// Bits per second, 1 .. kMaxBitrate.
bool SetVideoBitrate(TTree& task, std::int64_t bitsPerSecond);
bool SetAudioBitrate(TTree& task, std::int64_t bitsPerSecond);
// Frames per second, above 0 up to kMaxFrameRate.
bool SetFrameRate(TTree& task, double framesPerSecond);
// Hertz, 1 .. kMaxSampleRate.
bool SetSampleRate(TTree& task, std::int64_t hertz);
// 1 .. kMaxChannels.
bool SetChannels(TTree& task, std::int64_t channels);
// 0 .. kMaxVolume (256 = unchanged), or -1: the source's own volume.
bool SetAudioVolume(TTree& task, std::int64_t volume);

// The source's facts of a task record (length, size, streams, picture):
// what NewTaskRecord fills in, for a record made before they were read.
void FillSourceFacts(TTree& task, const MediaFacts& facts);

// A clip of source time from startUs to endUs (microseconds): ClipStart and
// ClipEnd are written; when either is not 0 the task has a clip (HasClip) and
// its estimated size is that of the clip. Returns whether the task has a clip
// afterwards.
bool WriteClip(TTree& task, std::int64_t startUs, std::int64_t endUs);

// The kept rectangle of the source picture, edges in source pixels: CropLeft,
// CropRight, CropTop, CropBottom are written; the task is cropped (HasCrop)
// when the rectangle has a width and a height. Returns HasCrop.
bool WriteCrop(TTree& task, std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom);

}  // namespace tessary
