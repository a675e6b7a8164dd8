#pragma once

#include <cstdint>
#include <functional>

#include "platform/bitmap.h"

namespace tessary {

class FrameEffects;
class TaskList;
struct TOutputOptions;

// The frame hook of a conversion: the converter calls it on its worker
// thread for every decoded frame of a task whose output options ask for it.
using FrameHook = std::function<void(int taskIndex, BgrBitmap& frame)>;

// Applies the effects of the task whose TaskId is taskId to frame: the first
// row in tree order with that id, when its HasEffect is set. A task whose
// region is the whole frame gets the hooked frame's size as its region.
// Returns false when the frame was left as it was (no such task, effects off).
// Worker thread; touches no window. The task list must not change meanwhile
// (the run's modal dialog sees to that).
bool ApplyTaskEffects(TaskList& tasks, std::int32_t taskId, BgrBitmap& frame, FrameEffects& effects);

// Where the hook finds the task of a converter index: the output options the
// run attached to that converter task (their OutUserTag is the TaskId), or
// null when the index is unknown.
using OutputOptionsLookup = std::function<const TOutputOptions*(int taskIndex)>;

// The hook to hand to the converter. runActive, when given, is asked first:
// while it is false every frame passes unchanged. tasks and effects must
// outlive the hook.
FrameHook MakeFrameHook(TaskList& tasks, FrameEffects& effects, OutputOptionsLookup outputOptions,
                        std::function<bool()> runActive = {});

}  // namespace tessary
