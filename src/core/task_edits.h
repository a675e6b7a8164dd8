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
