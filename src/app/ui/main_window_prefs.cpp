// The main window's side of the preferences dialog, the about box and the
// update check.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <filesystem>

#include "app/ui/main_window.h"
#include "core/settings.h"
#include "platform/program_folder.h"
#include "prefs/ui/about_box.h"
#include "prefs/ui/preferences_dialog.h"
#include "prefs/ui/update_dialog.h"
#include "prefs/ui/update_check.h"
#include "prefs/update_logic.h"
#include "prefs/upgrade_install.h"

namespace tessary {

void MainWindow::CreatePreferences() {
    if (preferencesDialog) return;
    preferencesDialog = new PreferencesDialog(this);
    aboutBox = new AboutBox(this);
    updateDialog = new UpdateDialog(this);
    updateCheck = new UpdateCheck(*preferencesDialog, *updateDialog, this);
    // The check is no QObject and works on the preferences dialog: it goes
    // with that dialog.
    connect(preferencesDialog, &QObject::destroyed, [check = updateCheck] { delete check; });
    preferencesDialog->UseSnapshotSettings(snapshotSettings_);
    preferencesDialog->OnAfterDoneChange = [this](int position) { PreferencesAfterDoneChange(position); };
    // A finished download ends the program the usual way, through this
    // window's closing.
    updateDialog->EndProgram = [this] {
        // Quitting closes every window, and closing the preferences would
        // be their "Cancel", which writes: they go away quietly first.
        preferencesDialog->hide();
        // Closing the window ends the program, also when the automatic
        // check finds the update before the event loop runs.
        close();
    };
    connect(preferencesAction, &QAction::triggered, this, &MainWindow::OnPreferencesCommand, Qt::UniqueConnection);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::OnAboutCommand, Qt::UniqueConnection);
    SetFeatureAvailable(preferencesAction, true);
    SetFeatureAvailable(aboutAction, true);
    // No enabled-state rule governs these two: they are simply there now.
    preferencesAction->setEnabled(true);
    aboutAction->setEnabled(true);
    // The after-done choice is not kept between starts.
    MirrorAfterDoneToPreferences(static_cast<int>(afterDone_));
}

void MainWindow::OnPreferencesCommand() {
    if (preferencesDialog) preferencesDialog->exec();
}

void MainWindow::OnAboutCommand() {
    if (aboutBox) aboutBox->ShowCentred();
}

void MainWindow::AutomaticUpdateCheck() {
    // This instance holds the lock the upgrader waits for: an update that is
    // still lying about was abandoned (the upgrader gave up, or the program
    // went down during the download).
    if (std::filesystem::exists(InProgramFolder(kUpdateList)) ||
        std::filesystem::exists(InProgramFolder(kStagedDescription))) {
        DiscardUpdate(ProgramFolder(), Settings().UpdatePrefix());
    }
    if (updateCheck) updateCheck->AutomaticCheck(TodayText());
}

void MainWindow::PreferencesAfterDoneChange(int position) {
    const QList<QAction*> entries = afterDoneGroup->actions();
    if (position < 0 || position >= entries.size()) return;
    entries[position]->setChecked(true);
    afterDone_ = static_cast<AfterDoneAction>(position);
}

void MainWindow::MirrorAfterDoneToPreferences(int position) {
    if (!preferencesDialog || position < 0 || position >= preferencesDialog->afterDoneBox->count()) return;
    preferencesDialog->PutAfterDone(position);
}

}  // namespace tessary
