#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "edit/frame_effects.h"
#include "platform/bitmap.h"

namespace tessary {

class TaskList;

// The frame hook of a conversion: the converter calls it on the task's
// picture filter thread for every decoded frame of a task whose output
// options ask for it, in order, one call at a time.
using FrameHook = std::function<void(int taskIndex, BgrBitmap& frame)>;

// What the hook applies to the frames of one converter task: its task's
// effect values and region, copied from the task record when the run is
// queued. The hook reads nothing else of the task list, so the UI thread keeps
// the task records to itself during a run.
struct EffectSnapshot {
    bool hasEffect = false;
    // The region is the whole converted frame, whatever size it has.
    bool wholeFrame = false;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    EffectSettings settings;
};

// The snapshot of the task whose TaskId is taskId: the first row in tree
// order with that id (annotation rows passed over); an empty snapshot (no
// effects) when there is none. UI thread.
EffectSnapshot TakeEffectSnapshot(const TaskList& tasks, std::int32_t taskId);

// Applies a snapshot to a frame; a whole-frame region takes the frame's own
// size. False when the frame was left as it was (effects off). Filter thread.
bool ApplyEffectSnapshot(const EffectSnapshot& snapshot, BgrBitmap& frame, FrameEffects& effects);

// Opens a reading of the film clip of the old-film effect that belongs to the
// caller alone; null when the clip cannot be read. Called on the thread that
// runs the hook.
using FilmOpener = std::function<std::unique_ptr<FilmTexture>()>;

// The frame hook of one converter task, made when the task is planned. It
// holds what it reads: its snapshot by value, an effect state of its own
// (random numbers, work pictures, its own reading of the film clip, opened
// at the first frame that needs it) and shares of the scratch line list and
// of the run's switch. Once made, only the task's picture filter thread
// calls it, so a worker that was given up may stay inside it while the next
// run starts and after the window that made it has gone.
class TaskFrameHook {
public:
    // runActive, when given, is read first: while it is false every frame
    // passes unchanged.
    TaskFrameHook(EffectSnapshot snapshot, std::shared_ptr<ScratchLineList> scratchLines, FilmOpener openFilm = {},
                  std::shared_ptr<const std::atomic<bool>> runActive = nullptr);
    TaskFrameHook(const TaskFrameHook&) = delete;
    TaskFrameHook& operator=(const TaskFrameHook&) = delete;

    // Filter thread. False when the frame was left as it was.
    bool Apply(BgrBitmap& frame);
    const EffectSnapshot& snapshot() const { return snapshot_; }

private:
    const EffectSnapshot snapshot_;
    const FilmOpener openFilm_;
    const std::shared_ptr<const std::atomic<bool>> runActive_;
    std::unique_ptr<FilmTexture> film_;
    bool filmOpened_ = false;
    FrameEffects effects_;
};

// A run's hooks, by converter task index.
using TaskFrameHooks = std::vector<std::shared_ptr<TaskFrameHook>>;

// The hook to hand to the converter for a run: converter task i's frames go
// to hooks[i]. The returned hook shares the task hooks, so they live as long
// as a thread may call them.
FrameHook MakeRunFrameHook(TaskFrameHooks hooks);

// The hooks of a run whose converter tasks 0..n-1 belong to the tasks whose
// TaskIds are taskIds (the OutUserTag of their output options): each with the
// snapshot of its task, all sharing scratchLines and runActive. UI thread,
// before the converter starts.
TaskFrameHooks MakeTaskFrameHooks(const TaskList& tasks, const std::vector<std::int32_t>& taskIds,
                                  const std::shared_ptr<ScratchLineList>& scratchLines, const FilmOpener& openFilm = {},
                                  const std::shared_ptr<const std::atomic<bool>>& runActive = nullptr);

}  // namespace tessary
