// The progress dialog driving real conversions of tiny generated files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <fstream>
#include <functional>

#include "convert/run/progress_logic.h"
#include "convert/ui/progress_dialog.h"
#include "convert/ui/run_host.h"
#include "convert/window_run.h"
#include "edit/frame_effects.h"
#include "media/media_fixtures.h"
#include "platform/program_folder.h"
#include "platform/system/power.h"
#include "platform/system/sound.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"

namespace tessary {
namespace {

using window_run::FakeHost;
using window_run::RecordingPower;
using window_run::ScriptedMessages;
using window_run::SilentSound;
using window_run::WaitFor;

// Each test gets a new fixture: a temporary folder that is also the program folder, a FakeHost
// whose fields record what the dialog did to the main window, and a dialog wired to scripted
// message boxes, a recording shell-open handler, a recording power service and a silent sound
// player. Tests add rows to host.list, call StartRun, then poll with WaitFor until the dialog
// shows its end.
class RunDialogTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last, after the dialog and converter that may still refer
    // to files inside it.
    TempDir dir;
    FakeHost host;
    Converter converter;
    RunState run;
    ScriptedMessages messages;
    // Held by pointer so TearDown can destroy it after the converter stops and before the global
    // services are unhooked.
    std::unique_ptr<ProgressDialog> dialog;
    // Non-owning views of objects the dialog owns after SetUp; they stay valid only until the
    // dialog is reset in TearDown.
    RecordingPower* power = nullptr;
    SilentSound* sound = nullptr;
    // Every path handed to the shell-open handler, in order; tests read it instead of letting a
    // folder really open.
    std::vector<QString> opened;

    void SetUp() override {
        // The dialog looks for data/oldfilm.dat under the program folder;
        // MissingFilmClipRefusesTheRun removes it and expects StartRun to refuse.
        SetProgramFolder(dir.path());
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "out");
        // If this ASSERT fails, SetUp ends there and gtest skips the test body.
        ASSERT_TRUE(media_test::MakeMedia(dir / "data" / "oldfilm.dat",
                                          media_test::VideoSource(64, 48, 0.4) + " -f avi -c:v mpeg4"));
        // Outputs land here as base name plus "_(new)"; for example a.avi becomes out/a_(new).avi.
        host.outputFolder = (dir / "out").string();
        // Every box the dialog shows is recorded in messages.texts; tests that need a reply set
        // messages.answers before the box comes up.
        SetMessageBoxService(&messages);
        // Returning true reports the open as done without starting anything on the desktop.
        SetShellOpenHandler([this](const QString& what) {
            opened.push_back(what);
            return true;
        });
        dialog = std::make_unique<ProgressDialog>(host, converter, run);
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards and
        // the dialog becomes the owner.
        auto recordingPower = std::make_unique<RecordingPower>();
        power = recordingPower.get();
        dialog->SetSystemPower(std::move(recordingPower));
        auto silent = std::make_unique<SilentSound>();
        sound = silent.get();
        dialog->SetSoundPlayer(std::move(silent));
    }

    void TearDown() override {
        // Stopping first ends any conversion still under way, such as when an assertion ended the
        // test early, before the dialog it reports to is destroyed. The global services are
        // unhooked last because the message service points at a member of this fixture and the
        // shell handler captures this, and both are gone once the fixture is.
        converter.Stop(true);
        dialog.reset();
        SetMessageBoxService(nullptr);
        SetShellOpenHandler(nullptr);
    }

    // A 160x120 clip with sound, whatever the name's extension says.
    std::string MakeSource(const std::string& name, double seconds = 1.0) {
        // The container is always AVI, so clip.mp4 and clip.mkv are both AVI files and only their
        // names differ. EXPECT_TRUE is used because ASSERT_* can only be used in functions that
        // return void.
        const auto path = dir / name;
        EXPECT_TRUE(media_test::MakeMedia(path, media_test::VideoSource(160, 120, seconds) + " " +
                                                    media_test::AudioSource(seconds) +
                                                    " -c:v mpeg4 -c:a mp2 -shortest -f avi"));
        return path.string();
    }

    // Adds a Ready root row for an AVI profile whose picture size matches MakeSource's 160x120.
    // Duration stays 1000000 whatever length the source was made with.
    TaskNode* AddTask(const std::string& path) {
        TTree task;
        task.SourcePath = path;
        task.Caption = std::filesystem::path(path).filename().string();
        task.OutputPath = path;
        task.TaskId = TakeNextTaskId();
        task.ProfileName = "AVI";
        task.ProfileIndex = 0;
        task.Status = TaskStatus::Ready;
        task.OutputExt = ".avi";
        task.VideoEncoder = "mpeg4";
        task.AudioEncoder = "mp2a";
        task.HasVideo = true;
        task.HasAudio = true;
        task.SourceWidth = 160;
        task.SourceHeight = 120;
        task.Width = 160;
        task.Height = 120;
        task.VideoBitrate = 400000;
        task.AudioBitrate = 128000;
        task.SampleRate = 44100;
        task.Channels = 2;
        task.AudioVolume = -1;
        task.Duration = 1000000;
        return host.list.AddRoot(task);
    }

    // The end of a run shows as the start/pause button's caption turning to "Finish"; most tests
    // poll this through WaitFor.
    bool Finished() { return dialog->Button_SP->text() == "Finish"; }

    // A merge group of these files with a profile of the given extension.
    TaskNode* AddGroup(const std::string& name, const std::string& ext, const std::vector<std::string>& files) {
        TTree group;
        group.SourcePath = group.OutputPath = group.Caption = name;
        group.IsMergeGroup = true;
        group.TaskId = TakeNextTaskId();
        group.ProfileName = "Group";
        group.ProfileIndex = 0;
        group.Status = TaskStatus::Ready;
        group.OutputExt = ext;
        group.VideoEncoder = "x264";
        group.AudioEncoder = "aac";
        group.HasVideo = group.HasAudio = true;
        group.SourceWidth = group.Width = 160;
        group.SourceHeight = group.Height = 120;
        group.VideoBitrate = 300000;
        group.AudioBitrate = 96000;
        group.SampleRate = 44100;
        group.Channels = 2;
        group.FrameRate = 25;
        group.AudioVolume = -1;
        TaskNode* row = host.list.AddRoot(group);
        for (const std::string& file : files) {
            TTree member;
            member.SourcePath = file;
            member.Caption = std::filesystem::path(file).filename().string();
            member.TaskId = TakeNextTaskId();
            member.HasVideo = member.HasAudio = true;
            member.SourceWidth = 160;
            member.SourceHeight = 120;
            member.AudioVolume = -1;
            host.list.AddChild(row, member, false);
        }
        return row;
    }

    // mergeJoinTimer as the main window runs it (500 ms, again while the
    // converter is busy); records what the converter held when the join
    // stage began.
    QTimer mergeTimer;
    // Stays -1 while the join stage has never started; otherwise it holds the converter's task
    // count at the moment the stage started.
    int joinTasks = -1;
    QString joinLabel;
    // Each tick asks the dialog to start the join stage. Busy keeps the timer ticking, any other
    // answer stops it, and only Started records the task count and the current clip label. The run
    // starts the timer through host.mergeTimer, so a test that assigns that hook later replaces
    // the start but keeps the tick handler connected.
    void UseMergeTimer() {
        mergeTimer.setInterval(500);
        // The handler captures this; the timer is a fixture member, so the connection goes away
        // together with the fixture.
        QObject::connect(&mergeTimer, &QTimer::timeout, [this] {
            const auto stage = dialog->StartJoinStage();
            if (stage == ProgressDialog::JoinStage::Busy) return;
            mergeTimer.stop();
            if (stage == ProgressDialog::JoinStage::Started) {
                joinTasks = converter.TaskCount();
                joinLabel = dialog->clipLabel->text();
            }
        });
        host.mergeTimer = [this] { mergeTimer.start(); };
    }
    // Lists dir/Merge, where the tests expect the parts of merge groups; a missing folder gives an
    // empty list, so "never made" and "removed" both read as empty.
    std::vector<std::filesystem::path> MergeParts() const {
        std::vector<std::filesystem::path> parts;
        if (!std::filesystem::exists(dir / "Merge")) return parts;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "Merge")) parts.push_back(entry.path());
        return parts;
    }
};


// clip.mp4 and clip.mkv share the base name "clip": the first output is clip_(new).avi, and the
// second, which would collide with it, becomes clip_(new_1).avi. No after-done action is set, so
// the dialog stays open until Finish is clicked.
TEST_F(RunDialogTest, ThreeTasksEndDoneWithCollisionFreeNames) {
    const std::string a = MakeSource("clip.mp4");
    const std::string b = MakeSource("clip.mkv");  // same base name as the first
    const std::string c = MakeSource("other.flv");
    TaskNode* rows[] = {AddTask(a), AddTask(b), AddTask(c)};

    // While a run is active, the main window and its run button are expected to be disabled.
    ASSERT_TRUE(dialog->StartRun());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(host.mainEnabled);
    EXPECT_FALSE(host.runButton);
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    for (TaskNode* row : rows) EXPECT_EQ(row->record.Status, TaskStatus::Done);
    EXPECT_TRUE(std::filesystem::file_size(dir / "out" / "clip_(new).avi") > 0);
    EXPECT_TRUE(std::filesystem::file_size(dir / "out" / "clip_(new_1).avi") > 0);
    EXPECT_TRUE(std::filesystem::file_size(dir / "out" / "other_(new).avi") > 0);
    EXPECT_EQ(dialog->Main_Gauge->value(), 100);
    EXPECT_EQ(host.trayPicture, 10);
    EXPECT_EQ(host.trayHint, "100 % Processed");
    EXPECT_FALSE(dialog->Button_cancel->isEnabled());
    EXPECT_FALSE(run.RunActive);
    EXPECT_EQ(sound->played.size(), 3u);  // the completion sound after each task
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(dialog->isVisible());  // "No Action": the dialog waits on "Finish"

    // Clicking Finish hides the dialog and gives the main window and the run button back.
    dialog->Button_SP->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(host.mainEnabled);
    EXPECT_TRUE(host.runButton);
}

// The 4 s source keeps the run going while both clicks happen; they come straight after StartRun,
// with no event processing in between. Pausing stops the clock timer and resuming restarts it.
TEST_F(RunDialogTest, PauseAndResume) {
    TaskNode* row = AddTask(MakeSource("long.avi", 4.0));
    ASSERT_TRUE(dialog->StartRun());
    dialog->Button_SP->click();
    EXPECT_EQ(dialog->Button_SP->text(), "Resume");
    EXPECT_TRUE(converter.IsPaused());
    EXPECT_FALSE(dialog->clockTimer->isActive());
    dialog->Button_SP->click();
    EXPECT_EQ(dialog->Button_SP->text(), "Pause");
    EXPECT_TRUE(dialog->clockTimer->isActive());
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    EXPECT_EQ(row->record.Status, TaskStatus::Done);
}

// The pause keeps the first task unfinished when Stop is asked, and its row is put into Converting
// so the test covers a row that was under way. Answering Ok must return both rows to Ready, leave
// no output for the second task, which never began, and clear RunActive and FinalPass.
TEST_F(RunDialogTest, StopAnsweredOkReturnsRowsToReadyAndLeavesNoPlaceholder) {
    TaskNode* first = AddTask(MakeSource("first.avi", 4.0));
    TaskNode* second = AddTask(MakeSource("second.avi", 1.0));
    ASSERT_TRUE(dialog->StartRun());
    dialog->Button_SP->click();  // pause, so the first task is still under way
    first->record.Status = TaskStatus::Converting;
    messages.answers = {MessageAnswer::Ok};
    dialog->Button_cancel->click();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0],
              "Are you sure to stop converting?\nUnfinished-conversion file in some formats cannot be "
              "played properly.");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(first->record.Status, TaskStatus::Ready);
    EXPECT_EQ(second->record.Status, TaskStatus::Ready);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "second_(new).avi"));
    EXPECT_FALSE(run.RunActive);
    EXPECT_FALSE(run.FinalPass);
}

// Cancel on the stop question keeps the dialog open and lets the run reach a normal end.
TEST_F(RunDialogTest, StopAnsweredCancelKeepsConverting) {
    TaskNode* row = AddTask(MakeSource("keep.avi", 2.0));
    ASSERT_TRUE(dialog->StartRun());
    messages.answers = {MessageAnswer::Cancel};
    dialog->Button_cancel->click();
    EXPECT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    // The run goes on, and so can "Background".
    EXPECT_TRUE(dialog->backgroundButton->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    EXPECT_EQ(row->record.Status, TaskStatus::Done);
}

// The 10 s first task keeps the run busy while the second file is deleted between the pause and
// the resume, so the file is missing only when its own turn comes. The failure is reported in one
// box after the end, and the other two rows still finish.
TEST_F(RunDialogTest, FailingTaskWarnsAndTheRunGoesOn) {
    TaskNode* first = AddTask(MakeSource("first.avi", 10.0));
    const std::string vanishing = MakeSource("vanishing.avi");
    TaskNode* bad = AddTask(vanishing);
    TaskNode* last = AddTask(MakeSource("last.avi"));
    ASSERT_TRUE(dialog->StartRun());
    // The file goes away after it was queued and before its turn comes.
    dialog->Button_SP->click();
    std::filesystem::remove(vanishing);
    dialog->Button_SP->click();
    ASSERT_TRUE(WaitFor([&] { return Finished() && !messages.texts.empty(); }));
    // One box at the end: the general text, then the task and the reason.
    ASSERT_EQ(messages.texts.size(), 1u);
    const std::string text = messages.texts[0].toStdString();
    // rfind with start position 0 can only match at the start, so comparing the result with 0
    // checks that the text begins with the general message.
    EXPECT_EQ(text.rfind("Current file can not be conversion! Please modify its profile settings.\n"
                         "Tip: If your video does not contain sound, so the video can not be conversion.\n\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("vanishing.avi\n"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_EQ(first->record.Status, TaskStatus::Done);
    EXPECT_EQ(bad->record.Status, TaskStatus::Failed);
    EXPECT_EQ(last->record.Status, TaskStatus::Done);
    // The row stays failed after the run, so that it can be found.
    dialog->Button_SP->click();
    EXPECT_EQ(bad->record.Status, TaskStatus::Failed);
}

// A damaged file among good ones: the good ones are done, the damaged one's
// row says it failed, one box names it with FFmpeg's reason, and the
// after-done action runs once, after the box.
TEST_F(RunDialogTest, ADamagedFileAmongGoodOnesFailsAloneAndTheBoxComesBeforeTheAfterDoneAction) {
    TaskNode* before = AddTask(MakeSource("before.avi"));
    const auto damaged = dir / "damaged.mkv";
    // Every picture's packet scrambled: the sound decodes, the pictures never.
    ASSERT_TRUE(media_test::MakeMedia(dir / "whole.mkv", media_test::VideoSource(64, 48, 1) + " " +
                                                             media_test::AudioSource(1) +
                                                             " -c:v libx264 -preset ultrafast -c:a aac"));
    ASSERT_TRUE(media_test::MakeMedia(damaged, "-i " + media_test::Quote((dir / "whole.mkv").string()) +
                                                   " -c copy -bsf:v noise=amount=-1"));
    TaskNode* bad = AddTask(damaged.string());
    TaskNode* after = AddTask(MakeSource("after.avi"));
    host.action = AfterDoneAction::Exit;
    // Records host.closeTimer each time a box is open. Expecting exactly {false} shows that one
    // box came up and that the Exit action's close timer had not yet started at that moment.
    std::vector<bool> closeTimerWhileBoxOpen;
    messages.whileOpen = [&] { closeTimerWhileBoxOpen.push_back(host.closeTimer); };
    ASSERT_TRUE(dialog->StartRun());
    // With Exit chosen, the close timer starting marks the end of the run.
    ASSERT_TRUE(WaitFor([&] { return host.closeTimer; }));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(closeTimerWhileBoxOpen, std::vector<bool>{false});
    const std::string text = messages.texts[0].toStdString();
    EXPECT_NE(text.find("\n\ndamaged.mkv\nThe video of "), std::string::npos) << text;
    EXPECT_NE(text.find("cannot be decoded"), std::string::npos) << text;
    EXPECT_EQ(before->record.Status, TaskStatus::Done);
    EXPECT_EQ(bad->record.Status, TaskStatus::Failed);
    EXPECT_EQ(after->record.Status, TaskStatus::Done);
}

// Here the refusal comes from StartRun itself, before any conversion, unlike a file that goes
// missing during a run. The readable task queued ahead of it must be dropped too, leaving the
// output folder empty and the converter with no tasks.
TEST_F(RunDialogTest, InputThatCannotBeOpenedGivesErrorId01) {
    AddTask(MakeSource("good.avi"));
    dir.Write("text.avi", "this is not a video");
    AddTask((dir / "text.avi").string());
    EXPECT_FALSE(dialog->StartRun());
    ASSERT_EQ(messages.texts.size(), 1u);
    // The box keeps its text and says under it which file and why.
    EXPECT_TRUE(messages.texts[0].startsWith("                    Error ID=01                    \n\n"));
    EXPECT_TRUE(messages.texts[0].contains(QString::fromStdString((dir / "text.avi").string())));
    EXPECT_TRUE(messages.texts[0].contains("not media that can be converted"));
    EXPECT_FALSE(dialog->isVisible());
    // The task queued before the refused one leaves no empty output behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
    EXPECT_EQ(converter.TaskCount(), 0);
}

TEST_F(RunDialogTest, CurrentClipLineIsShownWholeUpToItsLength) {
    // The lines the label shows a text in, at its width, and the lines it has.
    const auto shownLines = [&](const QString& text) {
        return ClipLineCount(text, dialog->clipLabel->font(), dialog->clipLabel->contentsRect().width());
    };
    // Whole lines that fit in the label: the contents height divided by the font's line spacing,
    // rounded down by integer division.
    const int room = dialog->clipLabel->contentsRect().height() / QFontMetrics(dialog->clipLabel->font()).lineSpacing();
    // A line of 60 characters (into a short folder of its own): whole, no
    // folder gives way.
    char shortFolder[] = "/tmp/tXXXXXX";
    // mkdtemp replaces the six X characters in place, so the folder name keeps the template's 12
    // characters. It lies outside TempDir, hence the remove_all at the end of this part.
    ASSERT_NE(mkdtemp(shortFolder), nullptr);
    host.outputFolder = shortFolder;
    const std::string prefix = "Current Clip [1/1]: ";
    // The prefix is 20 characters, the folder 12 and "/_(new).avi" 11, so the name gets 60 - 20 -
    // 12 - 11 = 17 characters and the label text comes to exactly 60.
    const std::string name(60 - prefix.size() - host.outputFolder.size() - std::string("/_(new).avi").size(), 'c');
    AddTask(MakeSource(name + ".avi"));
    ASSERT_TRUE(dialog->StartRun());
    QString text = dialog->clipLabel->text();
    EXPECT_EQ(text.toStdString(), prefix + host.outputFolder + "/" + name + "_(new).avi");
    EXPECT_EQ(text.size(), 60);
    EXPECT_LE(shownLines(text), room) << text.toStdString();
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    dialog->Button_SP->click();
    std::filesystem::remove_all(shortFolder);

    // A long path: the innermost folders give way until 63 characters are
    // left, and those are shown whole.
    host.outputFolder = (dir / "a rather long folder name" / "and another long one" / "and yet another").string();
    // Clearing drops the first part's row, so the second run converts only the new clip.
    host.list.Clear();
    AddTask(MakeSource("a clip with a long name of its own.avi"));
    ASSERT_TRUE(dialog->StartRun());
    text = dialog->clipLabel->text();
    EXPECT_EQ(text.toStdString(),
              ShortenedDisplayText(0, 1, host.outputFolder + "/a clip with a long name of its own_(new).avi"));
    EXPECT_LE(text.size(), 65);
    EXPECT_LE(shownLines(text), room) << text.toStdString();
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    dialog->Button_SP->click();
}

// The output folder two levels deep does not exist yet and must be made by the run. In the second
// part the folder would have to sit inside a plain file, so StartRun refuses and names the folder
// in its box.
TEST_F(RunDialogTest, MissingOutputFolderIsMadeAndAnImpossibleOneExplained) {
    host.outputFolder = (dir / "Output" / "new").string();
    TaskNode* row = AddTask(MakeSource("a.avi"));
    ASSERT_TRUE(dialog->StartRun());
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    EXPECT_EQ(row->record.Status, TaskStatus::Done);
    EXPECT_GT(std::filesystem::file_size(dir / "Output" / "new" / "a_(new).avi"), 0u);
    EXPECT_TRUE(messages.texts.empty());
    dialog->Button_SP->click();

    dir.Write("plain", "a file, not a folder");
    host.outputFolder = (dir / "plain" / "out").string();
    // The row is Done after the first run; setting it back to Ready gives StartRun a task to
    // queue.
    row->record.Status = TaskStatus::Ready;
    EXPECT_FALSE(dialog->StartRun());
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts[0].startsWith("Can not create the output folder " +
                                             QString::fromStdString(host.outputFolder)));
}

// The run is refused before the dialog shows, with one box and nothing converted.
TEST_F(RunDialogTest, MissingFilmClipRefusesTheRun) {
    std::filesystem::remove(dir / "data" / "oldfilm.dat");
    AddTask(MakeSource("a.avi"));
    EXPECT_FALSE(dialog->StartRun());
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Can not find required files, please reinstall!");
    EXPECT_FALSE(dialog->isVisible());
}

// With Exit chosen, the dialog hides itself at the end and starts the host's close timer; no
// folder is opened.
TEST_F(RunDialogTest, AfterDoneExitClosesTheDialogAndStartsTheCloseTimer) {
    host.action = AfterDoneAction::Exit;
    AddTask(MakeSource("a.avi"));
    ASSERT_TRUE(dialog->StartRun());
    ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));
    EXPECT_TRUE(host.closeTimer);
    EXPECT_TRUE(opened.empty());
}

// With OpenDestinationFolder chosen, the output folder is opened exactly once, and the dialog
// stays up without the close timer.
TEST_F(RunDialogTest, AfterDoneOpensTheDestinationFolderAndWaits) {
    host.action = AfterDoneAction::OpenDestinationFolder;
    AddTask(MakeSource("a.avi"));
    ASSERT_TRUE(dialog->StartRun());
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    // The after-done action runs from the event loop once the end is shown.
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toStdString(), host.outputFolder);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(host.closeTimer);
}

// A run that ends while the dialog is hidden must not show the dialog again. OpenWindowFromTray
// then shows it already finished, and Finish closes it without closing the main window.
TEST_F(RunDialogTest, BackgroundRunShowsItsEndWhenTheWindowComesBack) {
    TaskNode* row = AddTask(MakeSource("a.avi", 2.0));
    ASSERT_TRUE(dialog->StartRun());
    dialog->backgroundButton->click();  // "Background"
    EXPECT_TRUE(host.hidden);
    dialog->hide();  // the main window took the dialog with it into the tray
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    EXPECT_FALSE(dialog->isVisible());
    // "Open Window" brings back the finished dialog; nothing starts again.
    host.hidden = false;
    dialog->OpenWindowFromTray();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Button_SP->text(), "Finish");
    EXPECT_EQ(row->record.Status, TaskStatus::Done);
    dialog->Button_SP->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(host.closedMain);
}

// With Exit chosen and the dialog hidden in the tray, the run's end is expected to set
// host.closedMain.
TEST_F(RunDialogTest, RunEndingInTheTrayEndsTheProgramWhenTheDialogCloses) {
    host.action = AfterDoneAction::Exit;
    AddTask(MakeSource("a.avi", 2.0));
    ASSERT_TRUE(dialog->StartRun());
    dialog->backgroundButton->click();
    dialog->hide();
    ASSERT_TRUE(WaitFor([&] { return host.closedMain; }));
    EXPECT_FALSE(dialog->isVisible());
}

// OnTrayExitCommand asks first and pauses the run while the box is open. The answers are used in
// order: Cancel for the first call, which resumes the run, and Ok for the second, which stops it
// with the 6 s task unfinished. host.hidden stays false throughout this test.
TEST_F(RunDialogTest, TrayExitAsksAndStopsOnlyOnOk) {
    TaskNode* row = AddTask(MakeSource("long.avi", 6.0));
    ASSERT_TRUE(dialog->StartRun());
    bool pausedWhileAsking = false;
    messages.whileOpen = [&] { pausedWhileAsking = converter.IsPaused(); };
    messages.answers = {MessageAnswer::Cancel, MessageAnswer::Ok};
    dialog->OnTrayExitCommand();
    EXPECT_TRUE(pausedWhileAsking);
    EXPECT_FALSE(converter.IsPaused());  // Cancel: the run goes on
    EXPECT_TRUE(dialog->isVisible());
    dialog->OnTrayExitCommand();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_NE(row->record.Status, TaskStatus::Done);
    EXPECT_FALSE(run.RunActive);
    EXPECT_FALSE(host.closedMain);  // the window was not in the tray
}

// RecordingPower counts its calls, so one power-off and no reboot show that ShutDown went through
// the injected service exactly once.
TEST_F(RunDialogTest, ShutDownGoesThroughThePowerService) {
    host.action = AfterDoneAction::ShutDown;
    AddTask(MakeSource("a.avi"));
    ASSERT_TRUE(dialog->StartRun());
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    EXPECT_EQ(power->powerOffs, 1);
    EXPECT_EQ(power->reboots, 0);
}

// The first pass converts five parts, 2 for Trip and 3 for Party. When the timer starts the join
// stage, the converter should hold exactly 2 tasks, one join per group, and the label should show
// Trip's output as clip 0 of 2. The joined durations follow from the parts: 2 × 0.6 s ≈ 1.2 s and
// 3 × 0.6 s ≈ 1.8 s.
TEST_F(RunDialogTest, TwoGroupsRunTheirPartsThenOneJoinEach) {
    UseMergeTimer();
    std::vector<std::string> first, second;
    for (int i = 0; i < 2; ++i) first.push_back(MakeSource("a" + std::to_string(i) + ".avi", 0.6));
    for (int i = 0; i < 3; ++i) second.push_back(MakeSource("b" + std::to_string(i) + ".avi", 0.6));
    TaskNode* groupA = AddGroup("Trip", ".mp4", first);
    TaskNode* groupB = AddGroup("Party", ".mkv", second);

    ASSERT_TRUE(dialog->StartRun());
    EXPECT_EQ(converter.TaskCount(), 5);
    ASSERT_EQ(run.MergeGroups.size(), 2u);
    EXPECT_EQ(run.MergeGroups[0].partPaths.size(), 2u);
    EXPECT_EQ(run.MergeGroups[1].partPaths.size(), 3u);
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    EXPECT_EQ(joinTasks, 2);
    const std::string tripOutput = (dir / "out" / "Trip_(new).mp4").string();
    EXPECT_EQ(joinLabel.toStdString(), ShortenedDisplayText(0, 2, tripOutput));
    EXPECT_EQ(groupA->record.Status, TaskStatus::Done);
    EXPECT_EQ(groupB->record.Status, TaskStatus::Done);
    EXPECT_TRUE(messages.texts.empty());
    // The preview check stays disabled from the start of the run until the dialog closes.
    EXPECT_FALSE(dialog->PREVIEW_CHECK->isEnabled());

    const auto trip = media_test::ProbeFile(tripOutput);
    const auto party = media_test::ProbeFile(dir / "out" / "Party_(new).mkv");
    EXPECT_NEAR(media_test::Number(trip, "format.duration"), 1.2, 0.25);
    EXPECT_NEAR(media_test::Number(party, "format.duration"), 1.8, 0.3);
    EXPECT_EQ(party.at("v.codec_name"), "h264");

    // The parts live until the dialog closes.
    EXPECT_EQ(MergeParts().size(), 5u);
    dialog->Button_SP->click();
    EXPECT_TRUE(MergeParts().empty());
    EXPECT_TRUE(dialog->PREVIEW_CHECK->isEnabled());
}

TEST_F(RunDialogTest, AMembersClipCutsItsPartOfTheJoin) {
    UseMergeTimer();
    // 6 s clipped to 2.0-5.5 s, then 1 s whole: 4.5 s joined.
    TaskNode* group = AddGroup("Cut", ".mp4", {MakeSource("long.avi", 6.0), MakeSource("short.avi", 1.0)});
    // Taken by reference, so the clip fields change the member row that the run will read;
    // children()[0] is long.avi, the first member added.
    TTree& clipped = group->children()[0]->record;
    clipped.HasClip = true;
    clipped.ClipStart = 2000000;
    clipped.ClipEnd = 5500000;

    ASSERT_TRUE(dialog->StartRun());
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    EXPECT_EQ(group->record.Status, TaskStatus::Done);
    EXPECT_TRUE(messages.texts.empty());
    const auto joined = media_test::ProbeFile(dir / "out" / "Cut_(new).mp4");
    EXPECT_NEAR(media_test::Number(joined, "format.duration"), 4.5, 0.25);
    dialog->Button_SP->click();
}

TEST_F(RunDialogTest, StopInTheFirstPassRunsNoJoin) {
    UseMergeTimer();
    // Long enough that the first pass is still under way on a loaded machine.
    TaskNode* group = AddGroup("Stopped", ".mp4", {MakeSource("s0.avi", 30.0), MakeSource("s1.avi", 1.0)});
    ASSERT_TRUE(dialog->StartRun());
    // Waiting for Converting makes sure Stop is asked while the first pass is still under way.
    ASSERT_TRUE(WaitFor([&] { return group->record.Status == TaskStatus::Converting; }));
    messages.answers = {MessageAnswer::Ok};
    dialog->Button_cancel->click();
    EXPECT_FALSE(dialog->isVisible());
    // About 20 × 50 ms of event processing gives the 500 ms merge timer time to tick if it had
    // been started. joinTasks staying -1 shows that no join began.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(joinTasks, -1);
    EXPECT_EQ(group->record.Status, TaskStatus::Ready);
    EXPECT_TRUE(MergeParts().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "Stopped_(new).mp4"));
}

TEST_F(RunDialogTest, RefusedJoinOutputShowsTheMergeErrorAndEndsTheRun) {
    UseMergeTimer();
    host.action = AfterDoneAction::OpenDestinationFolder;
    // Once the first pass is over, the output folder becomes a file: no
    // join output can be made there.
    host.mergeTimer = [this] {
        std::filesystem::remove_all(dir / "out");
        std::ofstream((dir / "out").string()) << "x";
        mergeTimer.start();
    };
    TaskNode* group = AddGroup("Refused", ".mp4", {MakeSource("r0.avi", 0.4), MakeSource("r1.avi", 0.4)});
    ASSERT_TRUE(dialog->StartRun());
    ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "          Merge Error!          ");
    EXPECT_TRUE(opened.empty());  // no after-done action
    EXPECT_EQ(dialog->Button_SP->text(), "Finish");
    EXPECT_EQ(host.trayHint, "100 % Processed");
    EXPECT_EQ(group->record.Status, TaskStatus::Ready);
    EXPECT_TRUE(MergeParts().empty());
    EXPECT_FALSE(run.RunActive);
}

TEST_F(RunDialogTest, PauseBetweenThePassesHoldsTheJoin) {
    // The join stage starts only when the test says: a pause comes first.
    TaskNode* group = AddGroup("Held", ".mp4", {MakeSource("h0.avi", 0.4), MakeSource("h1.avi", 0.4)});
    bool firstPassOver = false;
    // Without UseMergeTimer, this hook only flags the end of the first pass, so the test drives
    // StartJoinStage itself.
    host.mergeTimer = [&] { firstPassOver = true; };
    ASSERT_TRUE(dialog->StartRun());
    ASSERT_TRUE(WaitFor([&] { return firstPassOver; }));
    dialog->Button_SP->click();
    EXPECT_EQ(dialog->Button_SP->text(), "Resume");
    ProgressDialog::JoinStage stage = ProgressDialog::JoinStage::Busy;
    // Polls while the answer is Busy and keeps the last answer, which must be Started even though
    // the converter is paused.
    ASSERT_TRUE(WaitFor([&] { return (stage = dialog->StartJoinStage()) != ProgressDialog::JoinStage::Busy; }));
    ASSERT_EQ(stage, ProgressDialog::JoinStage::Started);
    EXPECT_TRUE(converter.IsPaused());
    // After about half a second of events the group must still be Waiting and the run unfinished;
    // resuming then lets it reach Done.
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(Finished());
    EXPECT_EQ(group->record.Status, TaskStatus::Waiting);
    dialog->Button_SP->click();
    ASSERT_TRUE(WaitFor([&] { return Finished(); }));
    EXPECT_EQ(group->record.Status, TaskStatus::Done);
}

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
    // Listing and running the tests needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication takes argc by reference and removes the Qt options it recognises, so gtest
    // parses what is left. It must also exist before any test creates a widget.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
