#include "edit/frame_hook.h"

#include <utility>

#include "core/task_list.h"
#include "edit/frame_effects.h"
#include "platform/media/options.h"

namespace tessary {
namespace {

// The first row in tree order that carries taskId. Annotation rows are passed
// over: their TaskId is the zero of an unset field, not a task's identifier,
// and would hide the task whose identifier is 0.
TaskNode* FindTaskRow(const std::vector<std::unique_ptr<TaskNode>>& rows, std::int32_t taskId) {
    for (const auto& row : rows) {
        const RowKind kind = row->kind();
        if (kind != RowKind::Header && kind != RowKind::Detail && row->record.TaskId == taskId) {
            return row.get();
        }
        if (TaskNode* found = FindTaskRow(row->children(), taskId)) return found;
    }
    return nullptr;
}

}  // namespace

bool ApplyTaskEffects(TaskList& tasks, std::int32_t taskId, BgrBitmap& frame, FrameEffects& effects) {
    TaskNode* node = FindTaskRow(tasks.roots(), taskId);
    if (node == nullptr) return false;
    TTree& task = node->record;
    if (!task.HasEffect) return false;
    if (task.EffectWholeFrame) {
        // The region follows the picture actually converted, which may differ
        // from the one the dialog showed.
        task.EffectLeft = 0;
        task.EffectTop = 0;
        task.EffectRight = frame.width();
        task.EffectBottom = frame.height();
    }
    ApplyFrameEffects(frame, task.EffectLeft, task.EffectTop, task.EffectRight, task.EffectBottom,
                      EffectSettingsOf(task), effects);
    return true;
}

FrameHook MakeFrameHook(TaskList& tasks, FrameEffects& effects, OutputOptionsLookup outputOptions,
                        std::function<bool()> runActive) {
    return [&tasks, &effects, outputOptions = std::move(outputOptions),
            runActive = std::move(runActive)](int taskIndex, BgrBitmap& frame) {
        if (runActive && !runActive()) return;
        const TOutputOptions* options = outputOptions ? outputOptions(taskIndex) : nullptr;
        if (options == nullptr) return;
        ApplyTaskEffects(tasks, options->OutUserTag, frame, effects);
    };
}

}  // namespace tessary
