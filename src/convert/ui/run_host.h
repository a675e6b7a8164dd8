#pragma once

#include <QString>
#include <string>

#include "core/task_list.h"
#include "convert/run/after_done.h"

namespace tessary {

class FrameEffects;

// What a conversion run needs from the main window, which owns the task
// list, the tray icon and the output folder field.
class RunHost {
public:
    virtual ~RunHost() = default;
    virtual TaskList& Tasks() = 0;
    // The program's effect state (scratch lines, random generator) that the
    // frame hook uses during a run.
    virtual FrameEffects& Effects() = 0;
    // Redraws the task list (and re-evaluates the enabled state of commands).
    virtual void RepaintTaskList() = 0;
    // The text of the output folder field.
    virtual std::string OutputFolderText() const = 0;
    virtual void SetRunButtonEnabled(bool enabled) = 0;
    virtual void SetMainWindowEnabled(bool enabled) = 0;

    // The tray icon: picture 0..10 (tenths of the run), hint, and its
    // "Pause"/"Resume" entry.
    virtual void SetTrayPicture(int picture) = 0;
    virtual void SetTrayHint(const QString& hint) = 0;
    virtual void SetTrayPauseEntry(bool enabled, const QString& caption) = 0;
    // Hides the main window (and with it the program) into the tray; on a
    // desktop without a notification area the window is minimised instead.
    virtual void HideToTray() = 0;
    // The run's progress in percent, which the minimised window's title
    // shows; -1 when the run is over (the title is the program's again).
    virtual void ShowRunProgress(int percent) = 0;
    virtual bool HiddenInTray() const = 0;
    // Closes the main window, which ends the program.
    virtual void CloseMainWindow() = 0;

    // The Actions > After Done choice and closeTimer.
    virtual AfterDoneAction CurrentAfterDoneAction() const = 0;
    virtual void StartCloseTimer() = 0;
    // Merge groups waiting for their join: starts the join stage's timer.
    virtual void StartMergeJoinTimer() = 0;
};

}  // namespace tessary
