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
#include "prefs/ui/TForm_About.h"
#include "prefs/ui/TForm_Preferences.h"
#include "prefs/ui/TForm_Update.h"
#include "prefs/ui/update_check.h"
#include "prefs/update_logic.h"
#include "prefs/upgrade_install.h"

namespace tessary {

void TForm1::CreatePreferences() {
    if (Form_Preferences) return;
    Form_Preferences = new TForm_Preferences(this);
    Form_About = new TForm_About(this);
    Form_Update = new TForm_Update(this);
    Update_check = new UpdateCheck(*Form_Preferences, *Form_Update, this);
    // The check is no QObject and works on the preferences dialog: it goes
    // with that dialog.
    connect(Form_Preferences, &QObject::destroyed, [check = Update_check] { delete check; });
    Form_Preferences->UseSnapshotSettings(snapshotSettings_);
    Form_Preferences->OnAfterDoneChange = [this](int position) { PreferencesAfterDoneChange(position); };
    // A finished download ends the program the usual way, through this
    // window's closing.
    Form_Update->EndProgram = [this] {
        // Quitting closes every window, and closing the preferences would
        // be their "Cancel", which writes: they go away quietly first.
        Form_Preferences->hide();
        // Closing the window ends the program, also when the automatic
        // check finds the update before the event loop runs.
        close();
    };
    connect(N5671, &QAction::triggered, this, &TForm1::N5671Click, Qt::UniqueConnection);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click, Qt::UniqueConnection);
    SetFeatureAvailable(N5671, true);
    SetFeatureAvailable(About1, true);
    // No enabled-state rule governs these two: they are simply there now.
    N5671->setEnabled(true);
    About1->setEnabled(true);
    // The after-done choice is not kept between starts.
    MirrorAfterDoneToPreferences(static_cast<int>(afterDone_));
}

void TForm1::N5671Click() {
    if (Form_Preferences) Form_Preferences->exec();
}

void TForm1::About1Click() {
    if (Form_About) Form_About->ShowCentred();
}

void TForm1::AutomaticUpdateCheck() {
    // This instance holds the lock the upgrader waits for: an update that is
    // still lying about was abandoned (the upgrader gave up, or the program
    // went down during the download).
    if (std::filesystem::exists(InProgramFolder(kUpdateList)) ||
        std::filesystem::exists(InProgramFolder(kStagedDescription))) {
        DiscardUpdate(ProgramFolder(), Settings().UpdatePrefix());
    }
    if (Update_check) Update_check->AutomaticCheck(TodayText());
}

void TForm1::PreferencesAfterDoneChange(int position) {
    const QList<QAction*> entries = AfterDoneGroup->actions();
    if (position < 0 || position >= entries.size()) return;
    entries[position]->setChecked(true);
    afterDone_ = static_cast<AfterDoneAction>(position);
}

void TForm1::MirrorAfterDoneToPreferences(int position) {
    if (!Form_Preferences || position < 0 || position >= Form_Preferences->ComboBox1->count()) return;
    Form_Preferences->PutAfterDone(position);
}

}  // namespace tessary
