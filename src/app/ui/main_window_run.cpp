/*
 * Connects the window to the run. Once a progress dialog is attached, Start hands the run to it,
 * and the dialog looks up each file's facts through KnownFacts. The After Done choice is kept as
 * the chosen action's position in its group. The remaining calls let the run enable, repaint or
 * close the window.
 */
#include "app/ui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "app/ui/main_window_private.h"
#include "app/ui/task_tree_model.h"
#include "convert/ui/progress_dialog.h"

// The run: Start, the After Done choice and the progress dialog's host.

namespace tessary {

void MainWindow::AttachProgressDialog(ProgressDialog* dialog) {
    progressDialog = dialog;
    // The lookup returns nullptr for a file whose read has not succeeded, so the dialog must
    // handle files without facts.
    if (dialog) dialog->SetFactsLookup([this](const std::string& path) { return KnownFacts(path); });
}

void MainWindow::OnStartClicked() {
    if (!progressDialog) return;
    // ConversionStarted is set only when StartRun reports that the run began, and nothing here
    // clears it again.
    if (progressDialog->StartRun()) ConversionStarted = true;
}

void MainWindow::OnStartConversionCommand() {
    // The menu command goes through the button's enabled state, so it cannot start a run that the
    // button would refuse.
    if (startButton->isEnabled()) OnStartClicked();
}

void MainWindow::AfterDoneClick(QAction* entry) {
    const QList<QAction*> entries = afterDoneGroup->actions();
    // The action's position in the group is cast to AfterDoneAction, so the enum's order must
    // match the menu's. An action outside the group gives -1 and leaves afterDone_ as it was.
    const int position = static_cast<int>(entries.indexOf(entry));
    if (position >= 0) afterDone_ = static_cast<AfterDoneAction>(position);
    MirrorAfterDoneToPreferences(position);
}

void MainWindow::RepaintTaskList() {
    model_->RefreshAll();
    OnTaskListPainted();
}

std::string MainWindow::OutputFolderText() const { return outputFolderEdit->text().toStdString(); }

void MainWindow::SetRunButtonEnabled(bool enabled) {
    SetCommandEnabled(startButton, enabled);
    SetCommandEnabled(startConversionAction, enabled);
}

void MainWindow::SetMainWindowEnabled(bool enabled) {
    // The menu bar and the controls; the window itself stays responsive to
    // being restored from the tray.
    centralWidget()->setEnabled(enabled);
    menuBar()->setEnabled(enabled);
    // Re-enabling recomputes the commands' states, because OnTaskListPainted skips that work while
    // the progress dialog is visible.
    if (enabled) OnTaskListPainted();
}

void MainWindow::CloseMainWindow() { close(); }

void MainWindow::StartCloseTimer() { closeTimer->start(); }

}  // namespace tessary
