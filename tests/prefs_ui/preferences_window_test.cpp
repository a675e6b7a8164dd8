/*
 * Drives the preferences dialog, the main window that owns it and the about box, checking that
 * each control writes its key to Setup.ini in a temporary program folder at once, what Cancel and
 * Default put back, and how the dialog and the main window share the after-done choice and the
 * snapshot settings. SetUp installs recording message boxes, prepared file dialogs and a shell
 * handler that notes each opened address in opened. Tests either build the dialog alone with
 * NewDialog or a whole start with StartProgram, and read stored values back through Stored.
 * TearDown destroys the window, session and dialog before it removes those services.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "app/ui/main_window.h"
#include "app/ui/session.h"
#include "core/preferences.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "platform/ui/desktop.h"
#include "prefs/ui/about_box.h"
#include "prefs/ui/preferences_dialog.h"
#include "../ui/ui_fixture.h"

namespace tessary::testing {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        SetProgramFolder(folder.path());
        SetMessageBoxService(&messages);
        SetFileDialogService(&dialogs);
        SetShellOpenHandler([this](const QString& what) {
            opened << what;
            return true;
        });
    }
    // Widgets go before the services they were given are cleared, and form goes before session
    // because the MainWindow was built on *session.
    void TearDown() override {
        form.reset();
        session.reset();
        dialog.reset();
        SetMessageBoxService(nullptr);
        SetFileDialogService(nullptr);
        SetShellOpenHandler({});
    }
    // A start of the program: the main window with its preferences.
    void StartProgram() {
        // The old window is destroyed before a new Session replaces the one it refers to, so a
        // second start in one test never leaves a MainWindow holding a freed Session.
        form.reset();
        // format.dat is written on every start so FormCreate finds the test catalogue in the
        // program folder.
        folder.Write("format.dat", TestCatalogueText());
        session = std::make_unique<Session>();
        form = std::make_unique<MainWindow>(*session);
        // CheckLibraries always answers true, so the start does not depend on what the test
        // machine has installed.
        form->CheckLibraries = [] { return true; };
        ASSERT_TRUE(form->FormCreate());
        form->CreatePreferences();
        // prefs points into the window's own dialog; it is valid only while form lives and is
        // refreshed on every start.
        prefs = form->preferencesDialog;
    }
    // The dialog alone, as created at a start.
    PreferencesDialog& NewDialog() {
        // The earlier dialog is destroyed before the new one is built, so a second dialog in one
        // test starts only from what the first wrote to Setup.ini.
        dialog.reset();
        dialog = std::make_unique<PreferencesDialog>();
        return *dialog;
    }
    std::string Stored(const char* key) const {
        // "<missing>" comes back for a key that was never written, so a check against a real value
        // fails instead of matching an empty default.
        return IniFile(folder / "Setup.ini").ReadString("Setup", key, "<missing>");
    }

    TempDir folder;
    RecordingMessageBoxes messages;
    PreparedFileDialogs dialogs;
    QStringList opened;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> form;
    // Owned by form, not by the fixture; it stays null until StartProgram.
    PreferencesDialog* prefs = nullptr;
    // Owned by the fixture and separate from form's dialog; used by the tests that need no main
    // window.
    std::unique_ptr<PreferencesDialog> dialog;
};

// With no Setup.ini the dialog shows its built-in values and writes nothing; while it lives it is
// the object Preferences() returns.
TEST_F(PreferencesTest, FirstStartShowsTheInitialValuesAndWritesNothing) {
    PreferencesDialog& p = NewDialog();
    EXPECT_EQ(p.windowTitle(), "Preferences");
    EXPECT_EQ(p.afterDoneBox->currentText(), "No Action");
    EXPECT_EQ(p.afterDoneBox->itemText(3), "Exit and Open Destinaltion Folder");
    EXPECT_EQ(p.priorityButtons->checkedButton()->text(), "Normal");
    EXPECT_EQ(p.snapshotFolderEdit->text().toStdString(), ProgramFolder() + "Snapshot");
    EXPECT_EQ(p.snapshotFormatBox->currentText(), "JPEG (High Quality)");
    EXPECT_EQ(p.snapshotFormatBox->itemText(4), "Graphics Interchange Format GIF ");
    EXPECT_EQ(p.statisticsEdit->text(), "0");
    EXPECT_TRUE(p.Sound_complete->isChecked());
    EXPECT_EQ(p.Sound_complete->text(), "Play sound then the conversion finished.");
    EXPECT_EQ(p.soundFileEdit->text().toStdString(), ProgramFolder() + "Complete.wav");
    EXPECT_TRUE(p.Clip_1->isChecked());
    EXPECT_TRUE(p.update_check->isChecked());
    EXPECT_EQ(p.updateIntervalBox->currentText(), "Every Week");
    EXPECT_FALSE(std::filesystem::exists(folder / "Setup.ini"));
    // The rest of the program reads the live values here.
    EXPECT_EQ(&Preferences(), static_cast<PreferenceValues*>(&p));
    // After the dialog is destroyed, Preferences() no longer returns its address.
    dialog.reset();
    EXPECT_NE(&Preferences(), static_cast<PreferenceValues*>(&p));
}

// Stored values are kept or replaced case by case: ThreadMode 5 is kept, Snapshot_format 9 reads
// as position 0, ClipMode 0 checks Clip_2, and with Update=0 the interval box is disabled while
// Autoupdate 7 shows the weekly entry.
TEST_F(PreferencesTest, StoredValuesAndOddValuesReadBack) {
    folder.Write("Setup.ini",
                 "[Setup]\nThreadMode=5\nSnapshot_format=9\nSnapshot_count=12\nClipMode=0\nAutoupdate=7\nUpdate=0\n");
    PreferencesDialog& p = NewDialog();
    EXPECT_EQ(p.ThreadMode(), 5);
    EXPECT_EQ(p.snapshots().FormatPosition(), 0);
    EXPECT_EQ(p.snapshots().Count(), 12);
    EXPECT_FALSE(p.ClipMode());
    EXPECT_TRUE(p.Clip_2->isChecked());
    EXPECT_EQ(p.updateIntervalBox->currentText(), "Every Week");
    EXPECT_FALSE(p.updateIntervalBox->isEnabled());
}

// Unchecking the sound box stores Sound=0 at once and disables the file edit and its button; a
// second dialog built from that file starts in the same state.
TEST_F(PreferencesTest, UncheckedSoundDisablesItsBoxAndStaysSoAfterARestart) {
    PreferencesDialog& p = NewDialog();
    p.show();
    QTest::mouseClick(p.Sound_complete, Qt::LeftButton);
    EXPECT_FALSE(p.soundFileEdit->isEnabled());
    EXPECT_FALSE(p.Button_sound->isEnabled());
    EXPECT_EQ(Stored("Sound"), "0");
    EXPECT_FALSE(Preferences().Sound());

    // NewDialog destroys the first dialog, so this one's state comes only from Setup.ini.
    PreferencesDialog& again = NewDialog();
    EXPECT_FALSE(again.Sound_complete->isChecked());
    EXPECT_FALSE(again.soundFileEdit->isEnabled());
    EXPECT_FALSE(again.Button_sound->isEnabled());
}

// No OK step exists: each check runs right after a click or an index change and finds the key
// already written.
TEST_F(PreferencesTest, EveryControlWritesItsKeyAtOnce) {
    PreferencesDialog& p = NewDialog();
    p.show();
    // The first button of the priority group is stored as ThreadMode 0.
    QTest::mouseClick(p.priorityButtons->button(0), Qt::LeftButton);
    EXPECT_EQ(Stored("ThreadMode"), "0");
    p.snapshotFormatBox->setCurrentIndex(5);
    EXPECT_EQ(Stored("Snapshot_format"), "5");
    QTest::mouseClick(p.Clip_2, Qt::LeftButton);
    EXPECT_EQ(Stored("ClipMode"), "0");
    QTest::mouseClick(p.update_check, Qt::LeftButton);
    EXPECT_EQ(Stored("Update"), "0");
    EXPECT_FALSE(p.updateIntervalBox->isEnabled());
    // The interval box still writes Autoupdate when its index is set in code, even while it is
    // disabled.
    p.updateIntervalBox->setCurrentIndex(2);
    EXPECT_EQ(Stored("Autoupdate"), "2");

    // The prepared folder chooser answers with this path; the test also checks that the chooser
    // opened at the current snapshot folder.
    dialogs.folder = QString::fromStdString((folder / "shots").string());
    QTest::mouseClick(p.Button_snapshot, Qt::LeftButton);
    EXPECT_EQ(dialogs.lastFolderStart.toStdString(), ProgramFolder() + "Snapshot");
    EXPECT_EQ(Stored("Snapshot"), (folder / "shots").string());
    // Button_open hands the chosen folder to the shell handler, which records it in opened.
    QTest::mouseClick(p.Button_open, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{dialogs.folder});
    // Opening shows the folder; it never makes one.
    EXPECT_FALSE(std::filesystem::exists(folder / "shots"));

    // The prepared answer for the sound file chooser; the request's filter is checked to ask for
    // .wav files.
    dialogs.files = QStringList{QStringLiteral("/sounds/ding.wav")};
    QTest::mouseClick(p.Button_sound, Qt::LeftButton);
    EXPECT_EQ(dialogs.lastRequest.filter, "Wave File *.wav (*.wav)");
    EXPECT_EQ(Stored("SoundFile"), "/sounds/ding.wav");

    // The snapshot values go through the snapshot settings object.
    p.snapshots().SetCount(p.snapshots().Count() + 1);
    // The count began at 0, so one step through SetCount both stores 1 and updates the statistics
    // edit.
    EXPECT_EQ(Stored("Snapshot_count"), "1");
    EXPECT_EQ(p.statisticsEdit->text(), "1");
}

// From stored format 2 and ThreadMode 1, the changes to 5 and 4 and the zeroed counter are all
// written at once; Cancel hides the dialog and writes back 2 and 1, while the counter stays 0 on
// screen and in the file.
TEST_F(PreferencesTest, CancelRestoresFormatAndPriorityButKeepsTheZero) {
    folder.Write("Setup.ini", "[Setup]\nSnapshot_count=7\nSnapshot_format=2\nThreadMode=1\n");
    PreferencesDialog& p = NewDialog();
    p.show();
    p.snapshotFormatBox->setCurrentIndex(5);
    QTest::mouseClick(p.priorityButtons->button(4), Qt::LeftButton);
    QTest::mouseClick(p.Button_zero, Qt::LeftButton);
    ASSERT_EQ(Stored("Snapshot_format"), "5");
    ASSERT_EQ(Stored("ThreadMode"), "4");
    ASSERT_EQ(Stored("Snapshot_count"), "0");

    QTest::mouseClick(p.Button_cancel, Qt::LeftButton);
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(p.snapshotFormatBox->currentIndex(), 2);
    EXPECT_EQ(p.ThreadMode(), 1);
    EXPECT_EQ(Stored("Snapshot_format"), "2");
    EXPECT_EQ(Stored("ThreadMode"), "1");
    EXPECT_EQ(p.statisticsEdit->text(), "0");
    EXPECT_EQ(Stored("Snapshot_count"), "0");
}

// Cancel goes back to what the dialog showed at its last activation, not at show: format 3 is set,
// the dialog is activated again, format 5 is set, and Cancel gives 3.
TEST_F(PreferencesTest, EachActivationTakesTheValuesCancelGoesBackTo) {
    PreferencesDialog& p = NewDialog();
    p.show();
    p.snapshotFormatBox->setCurrentIndex(3);
    // Another window takes the activation and the dialog becomes the active
    // window again (as around the folder chooser): what it shows then is
    // what "Cancel" goes back to.
    QWidget chooser(&p, Qt::Window);
    // A child top-level window takes the activation so that the dialog can then be activated a
    // second time.
    chooser.show();
    chooser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
    chooser.hide();
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    QTest::qWait(50);  // the widgets hear of the activation a little later
    p.snapshotFormatBox->setCurrentIndex(5);
    QTest::mouseClick(p.Button_cancel, Qt::LeftButton);
    EXPECT_EQ(p.snapshotFormatBox->currentIndex(), 3);
    EXPECT_EQ(Stored("Snapshot_format"), "3");
}

// Default writes the built-in value of every key listed here, giving ThreadMode 3, Autoupdate 1
// and Snapshot_format 0, but keeps Snapshot_count 9 and leaves the dialog open.
TEST_F(PreferencesTest, DefaultKeepsTheCounterAndTheDialog) {
    folder.Write("Setup.ini",
                 "[Setup]\nSnapshot_count=9\nThreadMode=0\nSound=0\nClipMode=0\nUpdate=0\nAutoupdate=2\n"
                 "Snapshot=/x\nSoundFile=/y.wav\nSnapshot_format=3\n");
    PreferencesDialog& p = NewDialog();
    p.show();
    QTest::mouseClick(p.Button_default, Qt::LeftButton);
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(Stored("Snapshot_count"), "9");
    EXPECT_EQ(p.statisticsEdit->text(), "9");
    EXPECT_EQ(Stored("ThreadMode"), "3");
    EXPECT_EQ(Stored("Sound"), "1");
    EXPECT_TRUE(p.soundFileEdit->isEnabled());
    EXPECT_EQ(Stored("ClipMode"), "1");
    EXPECT_EQ(Stored("Update"), "1");
    EXPECT_EQ(Stored("Autoupdate"), "1");
    EXPECT_EQ(Stored("Snapshot"), ProgramFolder() + "Snapshot");
    EXPECT_EQ(Stored("SoundFile"), ProgramFolder() + "Complete.wav");
    EXPECT_EQ(Stored("Snapshot_format"), "0");
}

// The main window's after-done submenu and the dialog's box follow each other both ways, and the
// choice is never written, so a new start falls back to No Action.
TEST_F(PreferencesTest, AfterDoneMirrorsTheSubmenuBothWaysAndIsNotKept) {
    StartProgram();
    ASSERT_TRUE(prefs);
    EXPECT_TRUE(form->preferencesAction->isEnabled());
    EXPECT_TRUE(form->aboutAction->isEnabled());
    form->shutDownAfterDoneAction->trigger();
    EXPECT_EQ(prefs->afterDoneBox->currentText(), "Shut Down");
    EXPECT_EQ(form->CurrentAfterDoneAction(), AfterDoneAction::ShutDown);

    // Position 2 in the box corresponds to the open-folder action of the submenu.
    prefs->afterDoneBox->setCurrentIndex(2);
    EXPECT_TRUE(form->openFolderAfterDoneAction->isChecked());
    EXPECT_EQ(form->CurrentAfterDoneAction(), AfterDoneAction::OpenDestinationFolder);
    // KeyExists is used because Stored would also return its marker for a key that is absent.
    EXPECT_FALSE(IniFile(folder / "Setup.ini").KeyExists("Setup", "AfterDone"));

    // A second start replaces window and session; with nothing written, the choice comes back as
    // No Action.
    StartProgram();
    EXPECT_EQ(prefs->afterDoneBox->currentText(), "No Action");
    EXPECT_TRUE(form->noAfterDoneAction->isChecked());
    EXPECT_EQ(form->CurrentAfterDoneAction(), AfterDoneAction::NoAction);
}

// The dialog and the main window hold one SnapshotSettings object, so counter and format changes
// on either side show on the other, and Cancel restores both.
TEST_F(PreferencesTest, FollowsTheSnapshotsTheMainWindowTakes) {
    StartProgram();
    SnapshotSettings& snapshots = form->snapshotSettings();
    EXPECT_EQ(&prefs->snapshots(), &snapshots);
    // A snapshot raises the counter: the dialog shows it at once.
    snapshots.SetCount(snapshots.Count() + 1);
    snapshots.SetCount(snapshots.Count() + 1);
    EXPECT_EQ(prefs->statisticsEdit->text(), "2");
    EXPECT_EQ(Stored("Snapshot_count"), "2");
    // And what the dialog changes is what the next snapshot uses.
    prefs->show();
    prefs->snapshotFormatBox->setCurrentIndex(5);
    EXPECT_EQ(snapshots.FormatPosition(), 5);
    QTest::mouseClick(prefs->Button_zero, Qt::LeftButton);
    EXPECT_EQ(snapshots.Count(), 0);
    QTest::mouseClick(prefs->Button_cancel, Qt::LeftButton);
    // Cancel brings the format back to 0, the value at show, while the zeroed counter stays 0.
    EXPECT_EQ(snapshots.FormatPosition(), 0);
    EXPECT_EQ(prefs->statisticsEdit->text(), "0");
}

// The dialog's button and the main window's command both pass the snapshot folder path to the
// shell without creating the folder, and only a failed open shows a box.
TEST_F(PreferencesTest, OpeningTheSnapshotFolderMakesNoFolder) {
    StartProgram();
    const std::filesystem::path shots = folder / "Snapshot";
    ASSERT_FALSE(std::filesystem::exists(shots));
    QTest::mouseClick(prefs->Button_open, Qt::LeftButton);
    form->OnSnapshotFolderClicked();
    EXPECT_EQ(opened, QStringList({QString::fromStdString(shots.string()), QString::fromStdString(shots.string())}));
    EXPECT_FALSE(std::filesystem::exists(shots));
    EXPECT_TRUE(messages.shown.empty());
    // Without a file manager the user learns the folder's path.
    SetShellOpenHandler([](const QString&) { return false; });
    QTest::mouseClick(prefs->Button_open, Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, FolderNotOpenedText(QString::fromStdString(shots.string())));
}

// The about box takes its web and mail addresses from the vendor section of Setup.ini; the mail
// label changes colour on enter and back on leave, and clicks open a mailto address and the web
// address through the shell handler.
TEST_F(PreferencesTest, AboutBoxShowsTheVersionAndOpensItsLinks) {
    folder.Write("Setup.ini", "[Vendor]\nHost=https://www.vendor.example\nSupport=help@vendor.example\n");
    AboutBox about;
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.ver->text(), "2.0");
    EXPECT_EQ(about.Label_mail->colour(), QColor(115, 137, 202));
    // Enter and leave events are sent directly, so the hover colours are checked without moving a
    // real pointer.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(about.Label_mail, &enter);
    EXPECT_EQ(about.Label_mail->colour(), QColor(185, 207, 252));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(about.Label_mail, &leave);
    EXPECT_EQ(about.Label_mail->colour(), QColor(115, 137, 202));
    about.show();
    QTest::mouseClick(about.Label_mail, Qt::LeftButton);
    QTest::mouseClick(about.Label_web, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{"mailto:help@vendor.example", "https://www.vendor.example"}));
    QTest::mouseClick(about.Button_ok, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

// With no vendor section written, the help commands open the home page, product page and mail
// address that the program has built in.
TEST_F(PreferencesTest, HelpMenuUsesTheVendorSettings) {
    StartProgram();
    form->OnHomePageCommand();
    form->OnProductPageCommand();
    form->OnEmailCommand();
    EXPECT_EQ(opened, (QStringList{"https://www.brindlesoft.example", "https://www.brindlesoft.example/tessary/",
                                   "mailto:support@brindlesoft.example"}));
}

}  // namespace
}  // namespace tessary::testing
