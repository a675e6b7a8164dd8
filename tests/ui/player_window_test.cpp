// The main window's player panel, snapshots and the clip dialog, driving the
// real player (mpv's null audio output when the machine has no device).

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "app/ui/task_tree_model.h"
#include "convert/ui/progress_dialog.h"
#include "core/settings.h"
#include "edit/ui/clip_dialog.h"
#include "media/media_fixtures.h"
#include "platform/ui/seek_slider.h"
#include "preview/snapshot.h"
#include "preview/ui/player_panel.h"
#include "ui_fixture.h"

#include <sys/stat.h>

#include <chrono>

namespace tessary::testing {
namespace {

// Media made once and shared by every test in the process; all three files live in the one
// temporary folder.
struct PlayerMedia {
    TempDir dir;
    std::filesystem::path flv;    // "clip one.flv", 1 s
    std::filesystem::path ten;    // 10 s, 10 fps
    std::filesystem::path steps;  // 2 s, 10 fps, frame n has luma 10 n
};

const PlayerMedia& Files() {
    // The pointer is never deleted, so the folder and its files outlive each test; the first call
    // encodes all three files and later calls return the same ones.
    static PlayerMedia* media = [] {
        auto* m = new PlayerMedia;
        m->flv = m->dir / "clip one.flv";
        m->ten = m->dir / "ten seconds.mkv";
        m->steps = m->dir / "steps.mkv";
        // The results of MakeMedia are not checked here; SetUp asserts only that the steps file
        // exists.
        media_test::MakeMedia(m->flv, "-f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v flv1");
        media_test::MakeMedia(m->ten, "-f lavfi -i testsrc=size=64x48:rate=10 -t 10 -c:v mpeg4");
        // geq sets frame N's luma to N*10, so at 10 fps the 20 frames run from 0 to 190 and a
        // picture's grey names its frame, which NearestSourceFrame reads back.
        media_test::MakeMedia(m->steps,
                              "-f lavfi -i color=c=black:s=64x48:r=10:d=2,geq=lum='N*10':cb=128:cr=128 "
                              "-c:v mpeg4 -q:v 2");
        return m;
    }();
    return *media;
}

// Spins the event loop until the condition holds or ms milliseconds pass, and returns whether it
// held.
bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
    return QTest::qWaitFor(condition, ms);
}

class PlayerWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(Files().steps));
        // Made on the form's player with the form as parent, and attached so that button_clipClick
        // opens this dialog; tests reach it through clip.
        clip = new ClipDialog(form->player(), form.get());
        form->AttachClipDialog(clip);
    }
    // Selects a top-level row as a click would.
    void Select(int row) {
        // Roots().at throws if the row does not exist.
        form->SelectRows({Roots().at(static_cast<std::size_t>(row))});
        Repaint();
    }
    // Runs `inside` once the clip dialog shows and has opened its file, then
    // closes it with OK or Cancel; gives up after a while so a test never
    // hangs.
    void WithClipDialog(const std::function<void()>& inside, bool ok) {
        // ran stays false when the dialog does not show with a duration within 8 s, and the
        // expectation below then fails instead of the test waiting forever.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = WaitFor([&] { return clip->isVisible() && clip->track().durationUs > 0; }, 8000);
            if (ran) inside();
            // Only a dialog still visible is closed, so `inside` may close it itself.
            if (clip->isVisible()) (ok ? clip->Button_OK : clip->button_cancel)->click();
        });
        // The lambda queued above runs while this call is under way; ran is read only after it
        // returns.
        form->button_clipClick();
        EXPECT_TRUE(ran);
    }
    // Null when the task has no clip header row.
    TaskNode* ClipHeader(TaskNode* task) { return form->list().FindHeader(task, kHeaderClip); }
    // Play, and the wait for the player to have opened the file and for the
    // panel to show it playing.
    void PlayAndWait() {
        form->playButton->click();
        // Both halves matter: the file may be open before the panel has switched its buttons to
        // playing.
        ASSERT_TRUE(WaitFor([&] { return form->player().IsFileOpen() && form->pauseButton->isEnabled(); }));
    }

    ClipDialog* clip = nullptr;
};

TEST_F(PlayerWindowTest, PlayPausePlayResumesAndAnotherFileReopens) {
    AddFiles({Media().video2, Files().ten});
    ASSERT_EQ(form->PreviewPath, Files().ten.string());
    EXPECT_TRUE(form->playButton->isEnabled());
    EXPECT_FALSE(form->pauseButton->isEnabled());
    Player& player = form->player();
    // Read before Play, so each step below can say how many opens it caused.
    const int opens = player.OpenCount();

    form->playButton->click();
    // Opening: Stop gives the open up, nothing else is to be pressed yet.
    EXPECT_FALSE(form->playButton->isEnabled());
    EXPECT_FALSE(form->pauseButton->isEnabled());
    EXPECT_TRUE(form->stopButton->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return player.IsFileOpen() && form->pauseButton->isEnabled(); }));
    EXPECT_EQ(player.OpenCount(), opens + 1);
    EXPECT_EQ(player.FileName(), Files().ten.string());
    EXPECT_FALSE(form->playButton->isEnabled());
    EXPECT_TRUE(form->pauseButton->isEnabled());
    EXPECT_TRUE(form->stopButton->isEnabled());
    EXPECT_TRUE(form->snapshotButton->isEnabled());
    EXPECT_TRUE(form->seekSlider->isEnabled());
    EXPECT_EQ(form->durationLabel->text(), QStringLiteral("00:00:10.000"));
    // A real picture in the panel, the panel's own size.
    EXPECT_TRUE(WaitFor([&] { return player.FramesRendered() > 3; }));
    ASSERT_NE(player.View(), nullptr);
    EXPECT_EQ(player.View()->parentWidget(), form->videoDisplay);
    EXPECT_TRUE(WaitFor([&] { return form->positionLabel->text() != QStringLiteral("00:00:00.000"); }));

    form->pauseButton->click();
    EXPECT_TRUE(player.IsPaused());
    EXPECT_TRUE(form->playButton->isEnabled());
    EXPECT_FALSE(form->pauseButton->isEnabled());
    form->playButton->click();
    EXPECT_FALSE(player.IsPaused());
    EXPECT_EQ(player.OpenCount(), opens + 1);  // resumed, not reopened

    // Selecting another row makes it the preview and turns Snapshot off until that file plays; the
    // next Play opens it, the second open of this test.
    Select(0);
    EXPECT_EQ(form->PreviewPath, Media().video2.string());
    EXPECT_TRUE(form->playButton->isEnabled());
    EXPECT_FALSE(form->pauseButton->isEnabled());
    EXPECT_FALSE(form->snapshotButton->isEnabled());
    PlayAndWait();
    EXPECT_EQ(player.OpenCount(), opens + 2);
    EXPECT_EQ(player.FileName(), Media().video2.string());
}

// The 1 s file reaches its end inside the wait; the player then stays open, paused and back under
// 0.1 s (100000 µs), with Play enabled again.
TEST_F(PlayerWindowTest, TheEndRewindsAndWaitsPausedWithPlayEnabled) {
    AddFiles({Files().flv});
    PlayAndWait();
    Player& player = form->player();
    ASSERT_TRUE(WaitFor([&] { return player.IsPaused(); }));
    EXPECT_TRUE(player.IsFileOpen());
    EXPECT_TRUE(WaitFor([&] { return player.CurrentPosition() < 100000; }));
    EXPECT_TRUE(form->playButton->isEnabled());
    EXPECT_FALSE(form->pauseButton->isEnabled());
    EXPECT_TRUE(form->stopButton->isEnabled());
    EXPECT_TRUE(form->snapshotButton->isEnabled());
}

TEST_F(PlayerWindowTest, SliderAt135OfTenSecondsSeeksToTheMiddleAndResumes) {
    AddFiles({Files().ten});
    PlayAndWait();
    ASSERT_EQ(form->PanelDuration(), 10000000);
    auto* slider = static_cast<SeekSlider*>(form->seekSlider);
    // The hand on the slider, moved to 135.
    const QPoint point = slider->PointForValue(100);
    // Pressed at the point of value 100 so the slider counts as held; the move to 135 happens
    // under the hand, which pauses the player.
    QTest::mousePress(slider, Qt::LeftButton, {}, point);
    ASSERT_TRUE(slider->MouseHeld());
    slider->setValue(135);
    EXPECT_TRUE(form->player().IsPaused());  // paused under the hand
    EXPECT_EQ(form->PLAY_BAR->width(), 120);  // Round(135 - 14.85)
    QTest::mouseRelease(slider, Qt::LeftButton, {}, point);
    // Playing again once the seek has landed, with the hand off the slider.
    ASSERT_TRUE(WaitFor([&] { return !form->player().IsPaused(); }, 3000));
    EXPECT_FALSE(form->playerPanel()->Seeking());
    // The first eight characters reading 00:00:05, and the position within 150 ms of 5000000 µs,
    // show that 135 lands at the middle of the 10 s file.
    EXPECT_EQ(form->positionLabel->text().left(8), QStringLiteral("00:00:05"));
    EXPECT_FALSE(form->playButton->isEnabled());
    EXPECT_TRUE(form->pauseButton->isEnabled());
    EXPECT_NEAR(static_cast<double>(form->player().CurrentPosition()), 5000000.0, 150000.0);
}

TEST_F(PlayerWindowTest, StopResetsTheLabelSliderAndBar) {
    AddFiles({Files().ten});
    PlayAndWait();
    // The label is compared as a string: "00:00:00.300" is greater than "00:00:00.3" because it
    // extends it, while "00:00:00.299" is smaller at the digit after the point, so the wait ends
    // once 0.3 s have played or the slider has moved.
    ASSERT_TRUE(WaitFor([&] { return form->seekSlider->value() > 0 || form->positionLabel->text() > "00:00:00.3"; }));
    form->stopButton->click();
    EXPECT_EQ(form->positionLabel->text(), QStringLiteral("00:00:00.000"));
    EXPECT_EQ(form->seekSlider->value(), 0);
    EXPECT_FALSE(form->seekSlider->isEnabled());
    // Stop leaves the play bar one pixel wide, not zero.
    EXPECT_EQ(form->PLAY_BAR->width(), 1);
    EXPECT_TRUE(form->playButton->isEnabled());
    EXPECT_FALSE(form->stopButton->isEnabled());
    EXPECT_FALSE(form->player().IsFileOpen());
}

TEST_F(PlayerWindowTest, AFileOfDurationZeroNeverMovesTheSlider) {
    // Calls the panel directly: a file of duration 0 followed by a position of 4 s leaves the
    // slider and the label at zero.
    form->playerPanel()->FileOpen(0);
    form->playerPanel()->Position(4000000);
    EXPECT_EQ(form->seekSlider->value(), 0);
    EXPECT_EQ(form->positionLabel->text(), QStringLiteral("00:00:00.000"));
}

TEST_F(PlayerWindowTest, SnapshotsAreNumberedAndAMissingFolderLeavesTheCounter) {
    // A new folder and a count of 0, so the first snapshot is numbered 1; format position 0 gives
    // the .JPG names expected below.
    const auto shots = programFolder / "Shots";
    std::filesystem::create_directories(shots);
    SnapshotSettings& settings = form->snapshotSettings();
    settings.SetFolder(shots.string());
    settings.SetFormatPosition(0);
    settings.SetCount(0);
    AddFiles({Files().flv});
    PlayAndWait();
    // Paused and with a frame drawn before the snapshot, so there is a picture to save.
    form->pauseButton->click();
    ASSERT_TRUE(WaitFor([&] { return form->player().FramesRendered() > 0; }));
    form->snapshotButton->click();
    EXPECT_TRUE(std::filesystem::exists(shots / "clip one_1.JPG"));
    EXPECT_EQ(settings.Count(), 1);
    // Beside the button, for a few seconds: where the picture went.
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("Snapshot saved as ") + QString::fromStdString(shots.string())))
        << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().endsWith(QStringLiteral("clip one_1.JPG"))) << QToolTip::text().toStdString();
    form->snapshotButton->click();
    EXPECT_TRUE(std::filesystem::exists(shots / "clip one_2.JPG"));
    // A fresh Settings reads 2, so each snapshot writes the count to the settings store and not
    // only to the form.
    EXPECT_EQ(Settings().SnapshotCount(), 2);
    // The picture is the video's own, not the panel's.
    const auto facts = media_test::ProbeFile(shots / "clip one_2.JPG");
    EXPECT_EQ(facts.at("v.width"), "160");
    EXPECT_TRUE(messages.shown.empty());

    // A folder that does not exist: one warning, the count stays 2 and the folder is not created.
    settings.SetFolder((programFolder / "nowhere").string());
    form->snapshotButton->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QString::fromLatin1(kSnapshotNotSaved));
    EXPECT_EQ(messages.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(settings.Count(), 2);
    EXPECT_FALSE(std::filesystem::exists(programFolder / "nowhere"));
}

TEST_F(PlayerWindowTest, ClosingTheWindowMutesAndStops) {
    AddFiles({Files().ten});
    PlayAndWait();
    // Closing the window sets the volume to 0 and closes the file.
    form->close();
    EXPECT_EQ(form->player().AudioVolume(), 0);
    EXPECT_FALSE(form->player().IsFileOpen());
}

TEST_F(PlayerWindowTest, ClipOkWithoutTouchingStoresTheWholeFileWithThreeRows) {
    AddFiles({Files().ten});
    PlayAndWait();
    WithClipDialog(
        [&] {
            EXPECT_EQ(clip->clipStartEdit->text(), QStringLiteral("00:00:00.000"));
            EXPECT_EQ(clip->durationLabel->text(), QStringLiteral("00:00:10.000"));
            // Markers at 22 and 421 span 399 px for the whole 10 s track; the bar between them
            // starts at 28 and is 395 px wide.
            EXPECT_EQ(clip->startMarker->x(), 22);
            EXPECT_EQ(clip->endMarker->x(), 421);
            EXPECT_EQ(clip->Image_clip->geometry(), QRect(28, 414, 395, 5));
            // Opened paused: Play only.
            EXPECT_TRUE(clip->playButton->isEnabled());
            EXPECT_FALSE(clip->pauseButton->isEnabled());
            EXPECT_FALSE(clip->stopButton->isEnabled());
            EXPECT_FALSE(clip->playSelectionButton->isEnabled());
            // The dialog plays in its own display; the panel stays as it was.
            clip->playButton->click();
            EXPECT_EQ(form->player().View()->parentWidget(), clip->display);
            EXPECT_TRUE(WaitFor([&] { return clip->positionLabel->text() != QStringLiteral("00:00:00.000"); }));
            EXPECT_EQ(form->positionLabel->text(), QStringLiteral("00:00:00.000"));
        },
        true);
    TaskNode* task = Roots().at(0);
    EXPECT_TRUE(task->record.HasClip);
    EXPECT_EQ(task->record.ClipStart, 0);
    // The stored end equals the 399 px between the markers times 25063 µs, 10000137 µs, a little
    // over the file's 10 s.
    EXPECT_EQ(task->record.ClipEnd, 399 * 25063);
    TaskNode* header = ClipHeader(task);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->checked);
    EXPECT_TRUE(header->selected);
    ASSERT_EQ(header->children().size(), 3u);
    // The three rows under the clip header hold start, end and total, padded so that their "="
    // signs line up.
    EXPECT_EQ(header->children()[0]->record.Caption, "StartTime = 00:00:00.000");
    EXPECT_EQ(header->children()[1]->record.Caption, "EndTime   = 00:00:10.000");
    EXPECT_EQ(header->children()[2]->record.Caption, "TotalTime = 00:00:10.000");
    EXPECT_FALSE(form->player().IsFileOpen());  // closing stopped it
    EXPECT_TRUE(form->button_clip->isEnabled());
}

TEST_F(PlayerWindowTest, ClipTypedTimesReopeningAndCancel) {
    AddFiles({Files().ten});
    WithClipDialog(
        [&] {
            // 2.5 s of 10 s over 399 px is 99.75, drawn 100 px past 22; the field is rewritten in
            // full hh:mm:ss.mmm form.
            clip->clipStartEdit->setText(QStringLiteral("00:00:02.5"));
            clip->applyStartButton->click();
            EXPECT_EQ(clip->clipStartEdit->text(), QStringLiteral("00:00:02.500"));
            EXPECT_EQ(clip->startMarker->x(), 22 + 100);
            EXPECT_TRUE(clip->playSelectionButton->isEnabled());
            // After 62.5 the end field reads 00:00:10.000, the full length; the 7.5 s end below
            // then gives a 5 s selection.
            clip->clipEndEdit->setText(QStringLiteral("62.5"));
            clip->applyEndButton->click();
            EXPECT_EQ(clip->clipEndEdit->text(), QStringLiteral("00:00:10.000"));
            clip->clipEndEdit->setText(QStringLiteral("00:00:07.5"));
            clip->applyEndButton->click();
            EXPECT_EQ(clip->lengthLabel->text(), QStringLiteral("00:00:05.000"));
            // "1:2" is refused and the start stays at 2.5 s.
            clip->clipStartEdit->setText(QStringLiteral("1:2"));
            clip->applyStartButton->click();
            EXPECT_EQ(clip->clipStartEdit->text(), QStringLiteral("00:00:02.500"));
        },
        true);
    TaskNode* task = Roots().at(0);
    // OK stores the typed times on the task in µs.
    EXPECT_EQ(task->record.ClipStart, 2500000);
    EXPECT_EQ(task->record.ClipEnd, 7500000);

    // Reopened: the stored times; markers moved and Cancel: nothing changes.
    form->SelectRows({task});
    WithClipDialog(
        [&] {
            EXPECT_EQ(clip->clipStartEdit->text(), QStringLiteral("00:00:02.500"));
            EXPECT_EQ(clip->clipEndEdit->text(), QStringLiteral("00:00:07.500"));
            EXPECT_EQ(clip->startMarker->x(), 22 + 100);
            // 7.5 s of 10 s over 399 px is 299.25, drawn at 299.
            EXPECT_EQ(clip->endMarker->x(), 22 + 299);
            // A drag from 500 to 450 moves the start marker by -50 px, from 122 to 72; Reset then
            // puts it back at 22.
            clip->MarkerMouseDown(clip->startMarker, 500);
            clip->MarkerMouseMove(clip->startMarker, 450);
            clip->MarkerMouseUp();
            EXPECT_EQ(clip->startMarker->x(), 72);
            clip->resetButton->click();
            EXPECT_EQ(clip->startMarker->x(), 22);
        },
        false);
    // Cancel leaves the stored times, the clip flag and the three header rows as the earlier OK
    // left them.
    EXPECT_EQ(task->record.ClipStart, 2500000);
    EXPECT_EQ(task->record.ClipEnd, 7500000);
    EXPECT_TRUE(task->record.HasClip);
    EXPECT_EQ(ClipHeader(task)->children().size(), 3u);
}

TEST_F(PlayerWindowTest, EnterInATimeFieldAppliesTheTimeAndKeepsTheDialogOpen) {
    AddFiles({Files().ten});
    bool stillOpen = false;
    WithClipDialog(
        [&] {
            clip->clipStartEdit->setFocus();
            clip->clipStartEdit->setText(QStringLiteral("00:00:02.5"));
            // Return in a time field applies it as the Apply button does, instead of accepting the
            // dialog.
            QTest::keyClick(clip->clipStartEdit, Qt::Key_Return);
            EXPECT_EQ(clip->clipStartEdit->text(), QStringLiteral("00:00:02.500"));
            EXPECT_EQ(clip->startMarker->x(), 22 + 100);
            clip->clipEndEdit->setFocus();
            clip->clipEndEdit->setText(QStringLiteral("00:00:07.5"));
            QTest::keyClick(clip->clipEndEdit, Qt::Key_Enter);  // the keypad's Enter
            EXPECT_EQ(clip->clipEndEdit->text(), QStringLiteral("00:00:07.500"));
            EXPECT_EQ(clip->lengthLabel->text(), QStringLiteral("00:00:05.000"));
            // A time that is no time is refused as by the button.
            clip->clipStartEdit->setText(QStringLiteral("62.5"));
            QTest::keyClick(clip->clipStartEdit, Qt::Key_Return);
            EXPECT_EQ(clip->clipStartEdit->text(), QStringLiteral("00:00:02.500"));
            // Read before the helper presses Cancel: after three presses of Enter the dialog must
            // still be open and not accepted.
            stillOpen = clip->isVisible() && clip->result() != QDialog::Accepted;
        },
        false);
    EXPECT_TRUE(stillOpen);
    // Cancel then: the typed times were the dialog's own.
    EXPECT_FALSE(Roots().at(0)->record.HasClip);
}

TEST_F(PlayerWindowTest, PlayingTheSelectionPausesAtItsEnd) {
    AddFiles({Files().ten});
    std::int64_t pausedAt = -1;
    WithClipDialog(
        [&] {
            // A 1 s to 1.6 s selection; playing it pauses the player when the end is reached.
            clip->clipStartEdit->setText(QStringLiteral("00:00:01"));
            clip->applyStartButton->click();
            clip->clipEndEdit->setText(QStringLiteral("00:00:01.6"));
            clip->applyEndButton->click();
            clip->playSelectionButton->click();
            EXPECT_TRUE(clip->PlayingSelection());
            ASSERT_TRUE(WaitFor([&] { return form->player().IsPaused(); }));
            pausedAt = form->player().CurrentPosition();
            EXPECT_TRUE(clip->playButton->isEnabled());
            // The playing position taken as the end.
            clip->setEndButton->click();
        },
        true);
    // The pause lands at or after 1.6 s and within 0.3 s of it; setEndButton took that exact
    // position, so ClipEnd equals it.
    EXPECT_GE(pausedAt, 1600000);
    EXPECT_LT(pausedAt, 1900000);
    EXPECT_EQ(Roots().at(0)->record.ClipEnd, pausedAt);
}

// A source that never delivers a byte (a named pipe nobody writes to, as a
// stalled network share would be): the window answers while the player
// waits on it, and Stop gives the open up.
struct StalledSource {
    // mkfifo makes a named pipe; dir is declared before path, so the folder exists when path is
    // built and when this body makes the pipe. Opening it for reading waits for a writer, and none
    // is opened here.
    StalledSource() { EXPECT_EQ(mkfifo(path.c_str(), 0600), 0); }
    TempDir dir;
    std::filesystem::path path = dir / "stalled.mp4";
};

// Gaps between the ticks of a 20 ms timer while `during` runs the event loop.
std::chrono::milliseconds LongestTimerGap(const std::function<void()>& during) {
    // The first tick is taken before the timer starts and the last after it stops, so a stall at
    // either end of `during` counts too; a 1500 ms blocked open would give a gap of at least 1500
    // ms.
    std::vector<std::chrono::steady_clock::time_point> ticks{std::chrono::steady_clock::now()};
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(std::chrono::steady_clock::now()); });
    timer.start();
    during();
    timer.stop();
    ticks.push_back(std::chrono::steady_clock::now());
    std::chrono::steady_clock::duration longest{};
    // Largest difference between neighbouring ticks; with no timer tick at all the gap is the
    // whole run.
    for (std::size_t i = 1; i < ticks.size(); ++i) longest = std::max(longest, ticks[i] - ticks[i - 1]);
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

TEST_F(PlayerWindowTest, PlayOnAStalledSourceKeepsTheWindowAnsweringAndStopGivesItUp) {
    AddFiles({Files().ten});
    const StalledSource stalled;
    // PreviewPath is set by hand, so Play opens the pipe instead of the added file.
    form->PreviewPath = stalled.path.string();
    const auto gap = LongestTimerGap([&] {
        form->playButton->click();
        QTest::qWait(1500);
    });
    // A waiting open would stop the window for the whole wait; the bound
    // leaves room for a loaded machine.
    EXPECT_LT(gap, std::chrono::milliseconds(1000));
    // After 1.5 s the open is still under way, with only Stop to press.
    EXPECT_TRUE(form->player().IsOpening());
    EXPECT_FALSE(form->playButton->isEnabled());
    EXPECT_TRUE(form->stopButton->isEnabled());
    form->stopButton->click();
    EXPECT_FALSE(form->player().IsOpening());
    EXPECT_TRUE(form->playButton->isEnabled());
    EXPECT_FALSE(form->stopButton->isEnabled());
    EXPECT_FALSE(form->pauseButton->isEnabled());
    EXPECT_EQ(form->positionLabel->text(), QStringLiteral("00:00:00.000"));
    // The next Play opens a file that plays.
    form->PreviewPath = Files().ten.string();
    // After the given-up open, the player still opens and plays a real file.
    PlayAndWait();
    EXPECT_EQ(form->player().FileName(), Files().ten.string());
}

TEST_F(PlayerWindowTest, TheClipDialogOnAStalledSourceAnswersAndCancelCloses) {
    AddFiles({Files().ten});  // the task the dialog is opened for, selected
    const StalledSource stalled;
    bool showed = false;
    bool busy = false;
    std::chrono::milliseconds gap{};
    // Queued before Edit, which shows the dialog, so this runs during Edit: it measures gaps while
    // the open hangs, notes the wait cursor, then cancels.
    QTimer::singleShot(0, [&] {
        gap = LongestTimerGap([&] {
            showed = WaitFor([&] { return clip->isVisible() && clip->Activating(); }, 3000);
            QTest::qWait(1500);
        });
        busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        clip->button_cancel->click();
    });
    ClipRequest request;
    request.path = stalled.path.string();
    // Cancel makes Edit return no value; afterwards the dialog is hidden and no longer activating,
    // the override cursor is gone and the player is no longer opening.
    EXPECT_FALSE(clip->Edit(request).has_value());
    EXPECT_TRUE(showed);
    EXPECT_TRUE(busy);
    EXPECT_LT(gap, std::chrono::milliseconds(1000));
    EXPECT_FALSE(clip->isVisible());
    EXPECT_FALSE(clip->Activating());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form->player().IsOpening());
}

TEST_F(PlayerWindowTest, ClipDoesNothingForAMergeGroupOrAFileThatDoesNotPlay) {
    TTree group;
    group.IsMergeGroup = true;
    // A merge group row: the clip button is off, and both the menu action and button_clipClick
    // return without showing the dialog.
    group.Caption = group.SourcePath = "Group 1";
    TaskNode* row = form->model()->AddRoot(group);
    form->SelectRows({row});
    Repaint();
    EXPECT_FALSE(form->button_clip->isEnabled());
    form->clipAction->trigger();
    form->button_clipClick();  // returns at once: no dialog
    EXPECT_FALSE(clip->isVisible());

    // A file that has gone: the dialog closes as if cancelled.
    const auto gone = programFolder / "gone.mkv";
    // Copied and added, then removed, so the task exists but its file is gone when the dialog
    // opens.
    std::filesystem::copy_file(Files().ten, gone);
    AddFiles({gone});
    std::filesystem::remove(gone);
    // Rejects after 8 s if the dialog is still open, so the test cannot hang; either way the task
    // gets no clip and no clip header.
    QTimer::singleShot(8000, clip, [this] { clip->reject(); });
    form->button_clipClick();
    TaskNode* task = Roots().back();
    EXPECT_FALSE(task->record.HasClip);
    EXPECT_EQ(ClipHeader(task), nullptr);
}

// Mean grey of the first picture of a file (after the seek options given),
// shrunk to 8x8.
double Luma(const std::filesystem::path& file, const std::string& select) {
    // select goes before -i as input options such as a seek; the picture is scaled to 8x8 grey, 64
    // bytes, and their mean is returned, or -1 if ffmpeg wrote nothing.
    const std::string raw = media_test::Run("ffmpeg -nostdin -v error " + select + " -i " +
                                            media_test::Quote(file.string()) +
                                            " -frames:v 1 -s 8x8 -f rawvideo -pix_fmt gray - 2>/dev/null");
    double sum = 0;
    for (char c : raw) sum += static_cast<std::uint8_t>(c);
    return raw.empty() ? -1.0 : sum / static_cast<double>(raw.size());
}

// The source frame whose grey is nearest.
int NearestSourceFrame(double luma) {
    // Decoded once: every frame of the steps file as 64 bytes of 8x8 grey, one mean per frame; a
    // trailing block shorter than 64 bytes is dropped.
    static const std::vector<double> frames = [] {
        std::vector<double> values;
        const std::string raw = media_test::Run("ffmpeg -nostdin -v error -i " + media_test::Quote(Files().steps.string()) +
                                                " -s 8x8 -f rawvideo -pix_fmt gray - 2>/dev/null");
        for (std::size_t at = 0; at + 64 <= raw.size(); at += 64) {
            double sum = 0;
            for (std::size_t k = 0; k < 64; ++k) sum += static_cast<std::uint8_t>(raw[at + k]);
            values.push_back(sum / 64);
        }
        return values;
    }();
    int best = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The strict less-than keeps the earlier frame on a tie; with no frames the result is -1.
        if (best < 0 || std::abs(frames[i] - luma) < std::abs(frames[static_cast<std::size_t>(best)] - luma)) {
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The whole path: the dialog's OK, the run, the output file, in both clip
// modes. Source frame n has luma 10 n, at 10 frames a second.
TEST_F(PlayerWindowTest, ConvertedClipStartsAndEndsWhereTheDialogSaid) {
    std::filesystem::create_directories(programFolder / "data");
    ASSERT_TRUE(media_test::MakeMedia(programFolder / "data" / "oldfilm.dat",
                                      "-f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mpeg4 -f avi"));
    auto* convert = new ProgressDialog(*form, form->converter(), form->runState(), form.get());
    form->AttachProgressDialog(convert);
    const auto out = programFolder / "out";
    std::filesystem::create_directories(out);
    form->outputFolderEdit->setText(QString::fromStdString(out.string()));
    // Run once in accuracy mode and once in speed mode, each time from a cleared list and with the
    // same selection.
    for (const bool accuracy : {true, false}) {
        SCOPED_TRACE(accuracy ? "Accuracy" : "Speed");
        Settings().SetClipMode(accuracy);
        form->OnClearCommand();
        AddFiles({Files().steps});
        WithClipDialog(
            [&] {
                // 0.5 s to 1.5 s at 10 fps covers frames 5 through 14, one second of output.
                clip->clipStartEdit->setText(QStringLiteral("00:00:00.5"));
                clip->applyStartButton->click();
                clip->clipEndEdit->setText(QStringLiteral("00:00:01.5"));
                clip->applyEndButton->click();
            },
            true);
        ASSERT_TRUE(Roots().at(0)->record.HasClip);
        // The output folder is emptied each round, so the file checked below comes from this
        // round's run.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        Repaint();
        form->startButton->click();
        ASSERT_TRUE(WaitFor([&] { return Roots().at(0)->record.Status == TaskStatus::Done; }, 60000));
        const auto output = out / "steps_(new).mp4";
        ASSERT_TRUE(std::filesystem::exists(output));
        const double duration = std::stod(media_test::ProbeFile(output).at("format.duration"));
        EXPECT_NEAR(duration, 1.0, 0.1);
        // First and last picture: source frames 5 and 14, within one frame.
        EXPECT_NEAR(NearestSourceFrame(Luma(output, "")), 5, 1);
        // -sseof -0.05 seeks to 0.05 s before the end, so the picture read is the last one.
        EXPECT_NEAR(NearestSourceFrame(Luma(output, "-sseof -0.05")), 14, 1);
        // The progress dialog is closed, and must be gone, before the next round starts.
        convert->close();
        ASSERT_TRUE(WaitFor([&] { return !convert->isVisible(); }));
    }
}

}  // namespace
}  // namespace tessary::testing
