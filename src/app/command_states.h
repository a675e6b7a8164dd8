#pragma once

#include <optional>

#include "core/task_list.h"

namespace tessary {

// The enabled state of the main window's commands, worked out from the task
// list after every repaint. A field left empty keeps the command's present
// state. Rows of the rule table are applied in order, later rows overriding
// earlier ones.
struct CommandStates {
    // "Clear", "Select All", "Check All", "Uncheck All" (menu and popup).
    bool listCommands = false;
    // Nothing selected: the player's controls are disabled and the preview
    // forgotten.
    bool anySelected = false;
    // Remove button, Edit > "Remove", Profile button, "Add Profile",
    // "Information".
    bool remove = false;
    bool effect = false;
    bool crop = false;
    bool clip = false;
    std::optional<bool> merge;  // no rule disables Merge for an empty selection
    // Start button and "Start Conversion".
    bool start = false;
};

CommandStates EvaluateCommandStates(const TaskList& list);

}  // namespace tessary
