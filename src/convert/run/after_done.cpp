/*
 * Maps the after-done choice onto the window's operations: each action calls its operations in a
 * fixed order. An operation left empty is skipped rather than called, so a partly filled set of
 * operations still runs the rest.
 */
#include "convert/run/after_done.h"

namespace tessary {
namespace {
void Call(const std::function<void()>& f) {
    if (f) f();
}
void Open(const AfterDoneOperations& operations, const std::string& folder) {
    if (operations.openFolder) operations.openFolder(folder);
}
}  // namespace

void RunAfterDoneAction(AfterDoneAction action, const std::string& destinationFolder,
                        const AfterDoneOperations& operations) {
    switch (action) {
        case AfterDoneAction::NoAction:
            break;
        case AfterDoneAction::Exit:
            Call(operations.pressFinish);
            Call(operations.startCloseTimer);
            break;
        case AfterDoneAction::OpenDestinationFolder:
            Open(operations, destinationFolder);
            break;
        // Finish is pressed first, then the folder opens, and the close timer starts last: the
        // same order as Exit, with the folder opened in between.
        case AfterDoneAction::ExitAndOpenDestinationFolder:
            Call(operations.pressFinish);
            Open(operations, destinationFolder);
            Call(operations.startCloseTimer);
            break;
        case AfterDoneAction::RestartComputer:
            Call(operations.restartComputer);
            break;
        case AfterDoneAction::ShutDown:
            Call(operations.shutDownComputer);
            break;
    }
}

}  // namespace tessary
