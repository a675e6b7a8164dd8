// A conversion run started from the main window's Start button.

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>

#include "convert/ui/progress_dialog.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

class RunWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        std::filesystem::create_directories(programFolder / "data");
        const std::string film = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 "
                                 "-c:v mpeg4 -f avi \"" + (programFolder / "data" / "oldfilm.dat").string() + "\"";
        ASSERT_EQ(std::system(film.c_str()), 0);
        convert = new ProgressDialog(*form, form->converter(), form->runState(), form.get());
        form->AttachProgressDialog(convert);
        form->outputFolderEdit->setText(QString::fromStdString((programFolder / "out").string()));
        std::filesystem::create_directories(programFolder / "out");
    }

    static bool WaitFor(const std::function<bool()>& condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 60000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }

    // 60 s at 320x240: a run of it is still converting when the test acts.
    std::filesystem::path LongClip() {
        const auto path = programFolder / "long.mp4";
        const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 60 "
                                 "-c:v mpeg4 \"" + path.string() + "\"";
        EXPECT_EQ(std::system(make.c_str()), 0);
        return path;
    }

    ProgressDialog* convert = nullptr;
};

TEST_F(RunWindowTest, StartConvertsTheCheckedReadyRowsAndExitEndsTheProgram) {
    AddFiles({Media().video, Media().video2, Media().audio});
    auto rows = Roots();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[2]->record.Status, TaskStatus::NoProfile);  // audio only: no video profile
    form->exitAfterDoneAction->trigger();                               // Actions > After Done > Exit
    Repaint();
    ASSERT_TRUE(form->startButton->isEnabled());

    form->startButton->click();
    EXPECT_TRUE(form->ConversionStarted);
    ASSERT_TRUE(WaitFor([&] { return form->closeTimer->isActive(); }));
    EXPECT_FALSE(convert->isVisible());
    EXPECT_EQ(rows[0]->record.Status, TaskStatus::Done);
    EXPECT_EQ(rows[1]->record.Status, TaskStatus::Done);
    EXPECT_EQ(rows[2]->record.Status, TaskStatus::NoProfile);
    EXPECT_GT(std::filesystem::file_size(programFolder / "out" / "clip one_(new).mp4"), 0u);
    EXPECT_GT(std::filesystem::file_size(programFolder / "out" / "clip two_(new).mp4"), 0u);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form->centralWidget()->isEnabled());
}

TEST_F(RunWindowTest, FirstStartConvertsIntoTheDefaultFolder) {
    // A fresh program folder: the default output folder is not there yet.
    form->outputFolderEdit->setText(QString::fromStdString(DefaultFolderPath(DefaultFolder::Output)));
    ASSERT_FALSE(std::filesystem::exists(programFolder / "Output"));
    AddFiles({Media().video});
    Repaint();
    form->startButton->click();
    ASSERT_TRUE(WaitFor([&] { return convert->Button_SP->text() == QStringLiteral("Finish"); }));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(Roots()[0]->record.Status, TaskStatus::Done);
    EXPECT_GT(std::filesystem::file_size(programFolder / "Output" / "clip one_(new).mp4"), 0u);
    convert->Button_SP->click();
}

TEST_F(RunWindowTest, SecondStartInTheTrayRestoresAsOpenWindowDoes) {
    form->TrayAvailable = [] { return true; };
    AddFiles({Media().video});
    Repaint();
    form->startButton->click();
    ASSERT_TRUE(convert->isVisible());
    convert->backgroundButton->click();  // "Background"
    ASSERT_TRUE(form->HiddenInTray());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(convert->isVisible());

    form->ActivateFromAnotherStart();
    EXPECT_FALSE(form->HiddenInTray());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->trayIcon->isVisible());
    // The run's dialog comes back with the window (while the run lasts).
    if (convert->Button_SP->text() != QStringLiteral("Finish")) {
        EXPECT_TRUE(convert->isVisible());
    }
    ASSERT_TRUE(WaitFor([&] { return convert->Button_SP->text() == QStringLiteral("Finish"); }));
    EXPECT_TRUE(convert->isVisible());
    convert->Button_SP->click();
    EXPECT_TRUE(form->isVisible());  // not closed as a run ending in the tray would be
}

// Runs the application's event loop, as the program does after start-up,
// until something ends it: the exit code, or -1 when it was still running
// after twenty seconds.
int RunEventLoop() {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    limit.start(20000);
    return QCoreApplication::exec();
}

// Exit from the tray menu ends the program, whether the window went to the
// tray idle, during a run (after the stop question), or with a run that
// ended while it was hidden.
TEST_F(RunWindowTest, ExitFromTheTrayEndsTheProgram) {
    form->TrayAvailable = [] { return true; };
    form->show();
    form->HideToTray();
    ASSERT_TRUE(form->HiddenInTray());
    form->trayExitAction->trigger();
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_FALSE(form->trayIcon->isVisible());
}

TEST_F(RunWindowTest, ExitFromTheTrayDuringARunStopsItAndEndsTheProgram) {
    const auto longClip = LongClip();
    form->TrayAvailable = [] { return true; };
    form->show();
    AddFiles({longClip});
    Repaint();
    form->startButton->click();
    ASSERT_TRUE(convert->isVisible());
    convert->backgroundButton->click();  // "Background"
    ASSERT_TRUE(form->HiddenInTray());
    messages.answer = MessageAnswer::Ok;  // yes, stop the run
    form->trayExitAction->trigger();
    EXPECT_EQ(RunEventLoop(), 0);
    ASSERT_EQ(messages.shown.size(), 1u);  // the stop question
    EXPECT_FALSE(form->converter().IsWorking());
}

TEST_F(RunWindowTest, ExitFromTheTrayAfterARunEndedHiddenEndsTheProgram) {
    form->TrayAvailable = [] { return true; };
    form->show();
    AddFiles({Media().video});
    Repaint();
    form->startButton->click();
    convert->backgroundButton->click();  // "Background"
    ASSERT_TRUE(form->HiddenInTray());
    ASSERT_TRUE(WaitFor([&] { return !form->converter().IsWorking(); }));
    form->trayExitAction->trigger();
    EXPECT_EQ(RunEventLoop(), 0);
}

// "Background" on a desktop without a notification area minimises the window,
// whose title then follows the run, and brings both back as they were.
TEST_F(RunWindowTest, BackgroundWithoutATrayMinimisesAndTheTitleFollowsTheRun) {
    const auto longClip = LongClip();
    form->TrayAvailable = [] { return false; };
    form->WindowMinimised = [] { return true; };
    form->show();
    AddFiles({longClip, Media().video});
    Repaint();
    form->startButton->click();
    ASSERT_TRUE(convert->isVisible());
    ASSERT_TRUE(convert->backgroundButton->isEnabled());
    convert->backgroundButton->click();  // "Background"
    EXPECT_FALSE(form->HiddenInTray());
    EXPECT_FALSE(form->trayIcon->isVisible());
    EXPECT_TRUE(form->isMinimized());
    const QRegularExpression progressTitle(QStringLiteral("^[0-9]+% - Tessary$"));
    ASSERT_TRUE(WaitFor([&] { return progressTitle.match(form->windowTitle()).hasMatch(); })) << form->windowTitle().toStdString();
    // The run's dialog goes with the window once the desktop has taken it.
    ASSERT_TRUE(WaitFor([&] { return !convert->isVisible(); }));

    form->showNormal();  // back from the task bar
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessary"));
    EXPECT_TRUE(convert->isVisible());
    EXPECT_TRUE(convert->backgroundButton->isEnabled());

    // Minimised again, the run ends (stopped here): the title is the program's.
    convert->backgroundButton->click();
    ASSERT_TRUE(WaitFor([&] { return progressTitle.match(form->windowTitle()).hasMatch(); }));
    messages.answer = MessageAnswer::Ok;  // yes, stop the run
    convert->Button_cancel->click();
    ASSERT_TRUE(WaitFor([&] { return !form->converter().IsWorking(); }));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessary"));
    EXPECT_FALSE(form->Closed());
}

// Where the desktop does not minimise either (no window manager), the
// window stays as it was and "Background" is disabled, saying why, for the
// rest of the program's life.
TEST_F(RunWindowTest, BackgroundWhereNothingMinimisesIsDisabledWithTheReason) {
    form->TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    ASSERT_FALSE(form->TrayAvailable());  // none under the offscreen platform
    form->WindowMinimised = [] { return false; };
    form->show();
    AddFiles({Media().video, Media().video2});
    Repaint();
    form->startButton->click();
    ASSERT_TRUE(convert->isVisible());
    convert->backgroundButton->click();  // "Background"
    ASSERT_TRUE(WaitFor([&] { return !convert->backgroundButton->toolTip().isEmpty(); }));
    EXPECT_FALSE(convert->backgroundButton->isEnabled());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_FALSE(form->MinimisedForRun());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tessary"));
    EXPECT_TRUE(convert->isVisible());

    ASSERT_TRUE(WaitFor([&] { return convert->Button_SP->text() == QStringLiteral("Finish"); }));
    convert->Button_SP->click();
    for (TaskNode* row : Roots()) row->record.Status = TaskStatus::Ready;
    Repaint();
    form->startButton->click();
    ASSERT_TRUE(convert->isVisible());
    EXPECT_FALSE(convert->backgroundButton->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return convert->Button_SP->text() == QStringLiteral("Finish"); }));
    convert->Button_SP->click();
}

TEST_F(RunWindowTest, NothingCheckedStartsNothing) {
    AddFiles({Media().video});
    form->OnUncheckAllCommand();
    Repaint();
    EXPECT_FALSE(form->startButton->isEnabled());
    form->OnStartClicked();
    EXPECT_FALSE(convert->isVisible());
    EXPECT_FALSE(form->ConversionStarted);
}

TEST_F(RunWindowTest, AWindowGoneMidRunLeavesNoRunningConverterAndTheSessionKeepsTheRows) {
    // Long enough to be caught while it converts.
    const std::filesystem::path longer = programFolder / "long walk.avi";
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=240x320:rate=25 -t 20 "
                             "-c:v mpeg4 \"" + longer.string() + "\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    AddFiles({longer});
    Repaint();
    form->startButton->click();
    ASSERT_TRUE(WaitFor([&] { return Roots()[0]->record.Status == TaskStatus::Converting; }));
    ASSERT_TRUE(form->converter().IsWorking());

    // The window goes without being closed, as a test's does.
    form.reset();
    convert = nullptr;
    EXPECT_FALSE(session->converter().IsWorking());
    // Nothing the stopped run left queued reaches the gone windows.
    QCoreApplication::processEvents();
    ASSERT_EQ(session->Tasks().roots().size(), 1u);
    EXPECT_EQ(session->Tasks().roots()[0]->record.SourcePath, longer.string());
}

}  // namespace
}  // namespace tessary::testing
