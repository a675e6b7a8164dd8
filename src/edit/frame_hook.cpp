/*
 * Turns task records into frame hooks for a conversion run and routes each decoded frame to its
 * hook. On the UI thread, MakeTaskFrameHooks finds each task id with a depth-first search of the
 * task tree and copies that task's effect fields into an EffectSnapshot. It wraps each snapshot in
 * a TaskFrameHook, and all the hooks share one scratch line list and one run switch.
 * MakeRunFrameHook bundles the hooks by converter task index into a single callable. On the filter
 * thread, TaskFrameHook::Apply opens the film clip when first needed and passes the snapshot to
 * ApplyEffectSnapshot, which calls ApplyFrameEffects.
 */
#include "edit/frame_hook.h"

#include <utility>

#include "core/task_list.h"

namespace tessary {
namespace {

// The first row in tree order that carries taskId. Annotation rows are passed
// over: their TaskId is the zero of an unset field, not a task's identifier,
// and would hide the task whose identifier is 0.
const TaskNode* FindTaskRow(const std::vector<std::unique_ptr<TaskNode>>& rows, std::int32_t taskId) {
    // The search is pre-order: a row is tested before its children, so a parent carrying the id
    // wins over a descendant with the same id.
    for (const auto& row : rows) {
        const RowKind kind = row->kind();
        if (kind != RowKind::Header && kind != RowKind::Detail && row->record.TaskId == taskId) {
            return row.get();
        }
        // Children are searched even below annotation rows, so a task nested under a header is
        // still found.
        if (const TaskNode* found = FindTaskRow(row->children(), taskId)) return found;
    }
    return nullptr;
}

}  // namespace

EffectSnapshot TakeEffectSnapshot(const TaskList& tasks, std::int32_t taskId) {
    EffectSnapshot snapshot;
    const TaskNode* node = FindTaskRow(tasks.roots(), taskId);
    // With no matching row, the default snapshot has hasEffect false, so its hook leaves every
    // frame unchanged.
    if (node == nullptr) return snapshot;
    const TTree& task = node->record;
    snapshot.hasEffect = task.HasEffect;
    snapshot.wholeFrame = task.EffectWholeFrame;
    snapshot.left = task.EffectLeft;
    snapshot.top = task.EffectTop;
    snapshot.right = task.EffectRight;
    snapshot.bottom = task.EffectBottom;
    snapshot.settings = EffectSettingsOf(task);
    return snapshot;
}

bool ApplyEffectSnapshot(const EffectSnapshot& snapshot, BgrBitmap& frame, FrameEffects& effects) {
    if (!snapshot.hasEffect) return false;
    // A whole-frame region follows the picture actually converted, which may
    // differ from the one the dialog showed.
    if (snapshot.wholeFrame) {
        // Right and bottom are exclusive, so 0, 0, width, height covers every pixel of this frame.
        ApplyFrameEffects(frame, 0, 0, frame.width(), frame.height(), snapshot.settings, effects);
    } else {
        ApplyFrameEffects(frame, snapshot.left, snapshot.top, snapshot.right, snapshot.bottom, snapshot.settings,
                          effects);
    }
    return true;
}

TaskFrameHook::TaskFrameHook(EffectSnapshot snapshot, std::shared_ptr<ScratchLineList> scratchLines,
                             FilmOpener openFilm, std::shared_ptr<const std::atomic<bool>> runActive)
    : snapshot_(std::move(snapshot)),
      openFilm_(std::move(openFilm)),
      runActive_(std::move(runActive)),
      effects_(std::move(scratchLines)) {}

bool TaskFrameHook::Apply(BgrBitmap& frame) {
    // The switch is read on every frame, so clearing it stops the effects from the next frame on.
    // A null switch counts as always on.
    if (runActive_ && !runActive_->load()) return false;
    if (!snapshot_.hasEffect) return false;
    // filmOpened_ is set before the opener runs, so an open that yields null is not retried on
    // each frame. SetFilm(nullptr) then leaves the texture out.
    if (!filmOpened_ && snapshot_.settings.Limited().OldFilm != 0 && openFilm_) {
        filmOpened_ = true;
        film_ = openFilm_();
        effects_.SetFilm(film_.get());
    }
    return ApplyEffectSnapshot(snapshot_, frame, effects_);
}

FrameHook MakeRunFrameHook(TaskFrameHooks hooks) {
    // The lambda owns the vector, and with it a share of every hook, for as long as any copy of
    // the FrameHook lives.
    return [hooks = std::move(hooks)](int taskIndex, BgrBitmap& frame) {
        // An index outside the vector, whether negative or past the end, is ignored rather than
        // indexed.
        if (taskIndex < 0 || static_cast<std::size_t>(taskIndex) >= hooks.size()) return;
        // Null entries are skipped, and Apply's result is dropped because the converter's hook
        // returns nothing.
        if (const auto& hook = hooks[static_cast<std::size_t>(taskIndex)]) hook->Apply(frame);
    };
}

TaskFrameHooks MakeTaskFrameHooks(const TaskList& tasks, const std::vector<std::int32_t>& taskIds,
                                  const std::shared_ptr<ScratchLineList>& scratchLines, const FilmOpener& openFilm,
                                  const std::shared_ptr<const std::atomic<bool>>& runActive) {
    TaskFrameHooks hooks;
    // hooks[i] belongs to taskIds[i], which is the converter task index mapping. A repeated id
    // gets a separate hook with its own effect state.
    hooks.reserve(taskIds.size());
    for (const std::int32_t taskId : taskIds) {
        hooks.push_back(
            std::make_shared<TaskFrameHook>(TakeEffectSnapshot(tasks, taskId), scratchLines, openFilm, runActive));
    }
    return hooks;
}

}  // namespace tessary
