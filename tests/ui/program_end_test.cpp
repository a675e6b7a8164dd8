// The program's process ends when the user ends it from the tray, idle or
// during a run, and lets go of its lock: the next start shows its window
// instead of handing over to a program nobody can see.
#include <gtest/gtest.h>

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QTest>

#include <cstdlib>

#include "qt_app.h"
#include "test_dir.h"

namespace tessary {
namespace {

// A program folder, a home and a runtime folder of the test's own.
struct Machine {
    Machine() {
        std::filesystem::copy_file(TESSARY_PROGRAM_DIR "/format.dat", program / "format.dat");
        std::filesystem::copy(TESSARY_PROGRAM_DIR "/data", program / "data", std::filesystem::copy_options::recursive);
        // No update check at start-up.
        program.Write("Setup.ini", "[Setup]\r\nUpdate=0\r\n");
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }

    // One start of the program, driven as TESSARY_TEST_STEPS says; the
    // exit code once it ended by itself, -1 when it still ran after the time.
    int Start(const char* steps, const QStringList& arguments = {}, int ms = 60000) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSARY_TEST_PROGRAM_FOLDER", QString::fromStdString(program.path().string()));
        environment.insert("TESSARY_TEST_STEPS", QString::fromLatin1(steps));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        environment.remove("XDG_CONFIG_HOME");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TESSARY_PROGRAM_END_PROGRAM), arguments);
        if (!process.waitForStarted(10000)) return -2;
        const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    }

    bool LockIsFree() const {
        QLockFile lock(QDir(QString::fromStdString(runtime.path().string()))
                           .filePath(QStringLiteral("Brindle_Tessary.lock")));
        if (!lock.tryLock(0)) return false;
        lock.unlock();
        return true;
    }

    TempDir program;
    TempDir home;
    TempDir runtime;
};

// Exit from the tray menu, with the window hidden in the tray while idle or
// while a run converts: the process ends by itself with status 0, its lock
// is free, and a new start shows its window (and ends when it is closed).
TEST(ProgramEnd, ExitFromTheTrayEndsTheProcessAndANewStartShowsItsWindow) {
    TestApp();
    TempDir media;
    const std::string clip = (media / "long clip.mp4").string();
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 120 "
                             "-c:v mpeg4 -q:v 10 \"" + clip + "\"";
    ASSERT_EQ(std::system(make.c_str()), 0);

    struct Case {
        const char* steps;
        QStringList arguments;
        const char* expectedSteps;
        const char* expectedBoxes;
    };
    const Case cases[] = {
        {"tray-idle", {}, "in the tray\ntray exit\n", ""},
        {"tray-run", {QString::fromStdString(clip)}, "started\nin the tray\nconverting\ntray exit\n",
         "Are you sure to stop converting?\nUnfinished-conversion file in some formats cannot be played "
         "properly.\n--\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Machine machine;
        EXPECT_EQ(machine.Start(c.steps, c.arguments), 0) << "the program did not end: " << machine.program.Read("steps.txt");
        EXPECT_EQ(machine.program.Read("steps.txt"), c.expectedSteps);
        EXPECT_EQ(machine.program.Read("boxes.txt"), c.expectedBoxes);
        EXPECT_TRUE(machine.LockIsFree());

        EXPECT_EQ(machine.Start("show"), 0);
        EXPECT_EQ(machine.program.Read("steps.txt"), std::string(c.expectedSteps) + "shown\n");
        EXPECT_TRUE(machine.LockIsFree());
    }
}

}  // namespace
}  // namespace tessary
