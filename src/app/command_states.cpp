#include "app/command_states.h"

namespace tessary {

CommandStates EvaluateCommandStates(const TaskList& list) {
    CommandStates s;
    s.listCommands = !list.empty();
    TaskNode* first = list.FirstSelected();
    s.anySelected = first != nullptr;
    if (first) {
        s.remove = s.effect = s.crop = s.clip = true;
        s.merge = true;
        const TTree& task = first->TopLevel()->record;
        if (!task.HasVideo) s.effect = s.crop = false;
        // A group's effects apply to every part of its join; a clip or a
        // crop belongs to one file.
        if (task.IsMergeGroup) s.clip = s.crop = false;
        else s.clip = true;
    }
    for (const auto& root : list.roots()) {
        if (root->checked && (root->record.Status == TaskStatus::Ready || root->record.Status == TaskStatus::Failed)) {
            s.start = true;
            break;
        }
    }
    return s;
}

}  // namespace tessary
