#pragma once

#include <functional>
#include <string>

namespace tessary {

// What the program does when a run has finished. Lives as long as the
// program, "No Action" at every start, never stored.
enum class AfterDoneAction {
    NoAction = 0,
    Exit = 1,
    OpenDestinationFolder = 2,
    ExitAndOpenDestinationFolder = 3,
    RestartComputer = 4,
    ShutDown = 5,
};

// The operations the actions use; the main window fills them in, tests
// record them. Restart and shut-down go through the system's power service.
struct AfterDoneOperations {
    std::function<void()> pressFinish;                      // the dialog's "Finish"
    std::function<void(const std::string&)> openFolder;     // the destination folder
    std::function<void()> startCloseTimer;                  // closeTimer
    std::function<void()> restartComputer;
    std::function<void()> shutDownComputer;
};

// Carries out the action; destinationFolder is the output folder field's text.
void RunAfterDoneAction(AfterDoneAction action, const std::string& destinationFolder,
                        const AfterDoneOperations& operations);

}  // namespace tessary
