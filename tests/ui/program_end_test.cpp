// The program's process ends when the user ends it from the tray, idle or
// during a run, and lets go of its lock: the next start shows its window
// instead of handing over to a program nobody can see. A program killed
// with tasks in its list gets them back at the next start.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <cstdlib>
#include <memory>

#include "core/task_list_store.h"
#include "media/media_fixtures.h"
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

    // Starts the program without waiting. Arguments starting with "sh:" are
    // given to the shell's printf first: bytes that are no UTF-8 reach the
    // program as they are ("sh:bad\\377.mp4"). extraEnvironment holds
    // "NAME=value" entries (TESSARY_TEST_ANSWER=no answers questions No).
    void Launch(QProcess& process, const char* steps, const QStringList& arguments,
                const QStringList& extraEnvironment = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSARY_TEST_PROGRAM_FOLDER", QString::fromStdString(program.path().string()));
        environment.insert("TESSARY_TEST_STEPS", QString::fromLatin1(steps));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        environment.remove("XDG_CONFIG_HOME");
        environment.remove("XDG_STATE_HOME");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString& entry : extraEnvironment) {
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        }
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QString script = QStringLiteral("exec \"$0\"");
        QStringList plain;
        for (const QString& argument : arguments) {
            if (argument.startsWith(QStringLiteral("sh:"))) {
                script += QStringLiteral(" \"$(printf '%1')\"").arg(argument.mid(3));
            } else {
                script += QStringLiteral(" \"$%1\"").arg(plain.size() + 1);
                plain << argument;
            }
        }
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"), script, QStringLiteral(TESSARY_PROGRAM_END_PROGRAM)} + plain);
    }

    // One start, left running; null when it did not start.
    std::unique_ptr<QProcess> Launch(const char* steps, const QStringList& arguments = {},
                                     const QStringList& extraEnvironment = {}) {
        auto process = std::make_unique<QProcess>();
        Launch(*process, steps, arguments, extraEnvironment);
        if (!process->waitForStarted(10000)) return nullptr;
        return process;
    }

    // One start, driven as TESSARY_TEST_STEPS says; the exit code once it
    // ended by itself, -1 when it still ran after the time.
    int Start(const char* steps, const QStringList& arguments = {}, int ms = 60000,
              const QStringList& extraEnvironment = {}) {
        QProcess process;
        Launch(process, steps, arguments, extraEnvironment);
        if (!process.waitForStarted(10000)) return -2;
        return WaitForEnd(process, ms);
    }

    static int WaitForEnd(QProcess& process, int ms) {
        const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    }

    // Where the program keeps its task list (the test's home has no
    // XDG_STATE_HOME).
    std::string SavedList() const { return (home / ".local/state/tessary/task-list").string(); }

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

// Files under folder whose names start with stem (the outputs of the clips).
std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& folder, const std::string& stem) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().rfind(stem, 0) == 0) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Killed (SIGKILL) while the first of three tasks converts, the program is
// started again: it asks once, brings the three rows back, removes the file
// the killed run had half-written, and Start makes exactly three outputs of
// full length. Its normal end then leaves no list behind.
TEST(ProgramEnd, AKilledWindowGetsItsTasksBackAndConvertsThem) {
    TestApp();
    TempDir media;
    const std::pair<const char*, int> clips[] = {{"killed_a.mp4", 30}, {"killed_b.mp4", 3}, {"killed_c.mp4", 3}};
    QStringList arguments;
    for (const auto& [name, seconds] : clips) {
        ASSERT_TRUE(media_test::MakeMedia(media / name, media_test::VideoSource(320, 240, seconds) + " " +
                                                            media_test::AudioSource(seconds) +
                                                            " -c:v mpeg4 -q:v 10 -c:a aac"));
        arguments << QString::fromStdString((media / name).string());
    }
    Machine machine;
    const std::unique_ptr<QProcess> first = machine.Launch("start", arguments);
    ASSERT_TRUE(first);
    // Killed once the kept list names the output being written and that
    // file has something in it.
    std::string halfWritten;
    const bool writing = QTest::qWaitFor(
        [&] {
            const TaskListReading kept = ReadTaskListFile(machine.SavedList());
            if (kept.outcome != TaskListReading::Outcome::Read || kept.list.unfinishedOutputs.empty()) return false;
            halfWritten = kept.list.unfinishedOutputs.front().path;
            std::error_code error;
            return std::filesystem::file_size(halfWritten, error) > 0 && !error;
        },
        120000);
    ASSERT_TRUE(writing) << machine.program.Read("steps.txt");
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(machine.program.Read("steps.txt"), "started 3\n");
    ASSERT_TRUE(std::filesystem::exists(halfWritten));
    const std::filesystem::path outputFolder = std::filesystem::path(halfWritten).parent_path();

    EXPECT_EQ(machine.Start("run", {}, 600000), 0) << machine.program.Read("steps.txt");
    EXPECT_EQ(machine.program.Read("boxes.txt").find(
                  "Restore the 3 tasks that were in the list when Tessary ended unexpectedly?\n--\n"),
              0u)
        << machine.program.Read("boxes.txt");
    EXPECT_EQ(machine.program.Read("steps.txt"),
              "started 3\nstarted 3\nkilled_a.mp4: Done\nkilled_b.mp4: Done\nkilled_c.mp4: Done\n");
    const std::vector<std::filesystem::path> outputs = FilesStartingWith(outputFolder, "killed_");
    ASSERT_EQ(outputs.size(), 3u);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(outputs[i].string());
        EXPECT_NEAR(media_test::Number(media_test::ProbeFile(outputs[i]), "format.duration"), clips[i].second, 0.5);
    }
    EXPECT_FALSE(std::filesystem::exists(machine.SavedList()));
    EXPECT_TRUE(machine.LockIsFree());
}

// A kept list that cannot be used is set aside beside it with a message and
// the program starts empty; one that can, answered No, is removed with what
// its run left half-written, and the program starts empty too.
TEST(ProgramEnd, AKeptListThatCannotBeReadOrIsRefusedLeavesAnEmptyList) {
    TestApp();
    struct Case {
        const char* what;
        std::string kept;
        const char* message;
    };
    const Case cases[] = {
        {"damaged", "tessary-task-list\t1\nrow\t0\tk\tCaption=a.mp4\n", "its end is missing"},
        {"newer", "tessary-task-list\t99\nwhatever comes\n", "it was saved by a newer version of Tessary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine machine;
        std::filesystem::create_directories(std::filesystem::path(machine.SavedList()).parent_path());
        std::ofstream(machine.SavedList(), std::ios::binary) << c.kept;
        EXPECT_EQ(machine.Start("count"), 0);
        EXPECT_EQ(machine.program.Read("steps.txt"), "shown with 0 tasks\n");
        const std::string boxes = machine.program.Read("boxes.txt");
        EXPECT_NE(boxes.find(std::string("The task list kept when Tessary ended unexpectedly cannot be read: ") +
                             c.message + ".\n\nIt was set aside as " + machine.SavedList() + ".damaged.\n\n"
                             "Tessary starts with an empty list.\n--\n"),
                  std::string::npos)
            << boxes;
        std::ifstream aside(machine.SavedList() + ".damaged", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), c.kept);
        EXPECT_FALSE(std::filesystem::exists(machine.SavedList()));
    }

    Machine machine;
    TempDir output;
    output.Write("half_(new).mp4", "partial");
    TaskList list;
    TTree record;
    record.Caption = "a.mp4";
    record.SourcePath = "/nowhere/a.mp4";
    list.AddRoot(record);
    list.AddRoot(record);
    SavedTaskList kept = SnapshotOf(list);
    kept.unfinishedOutputs.push_back({(output / "half_(new).mp4").string()});
    IdentifyOutputs(kept);
    ASSERT_TRUE(WriteTaskListFile(machine.SavedList(), kept));
    EXPECT_EQ(machine.Start("count", {}, 60000, {QStringLiteral("TESSARY_TEST_ANSWER=no")}), 0);
    EXPECT_EQ(machine.program.Read("steps.txt"), "shown with 0 tasks\n");
    EXPECT_EQ(machine.program.Read("boxes.txt"),
              "Restore the 2 tasks that were in the list when Tessary ended unexpectedly?\n--\n");
    EXPECT_FALSE(std::filesystem::exists(output / "half_(new).mp4"));
    EXPECT_FALSE(std::filesystem::exists(machine.SavedList()));
}

// A file that does not answer (a named pipe nobody writes to, as a mount
// that hangs) on the command line, added to the running window and handed
// over by a later start: the window answers all along, each such row is
// refused with its reason once the deadline passed, and the process ends
// within seconds once the window is closed. A name that is no UTF-8 comes
// through the command line and the hand-over as it is.
TEST(ProgramEnd, AFileThatDoesNotAnswerHoldsUpNothing) {
    TestApp();
    TempDir media;
    const std::string good = (media / "good.mp4").string();
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 "
                             "-c:v mpeg4 \"" + good + "\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::filesystem::copy_file(good, media / "later.mp4");
    std::filesystem::copy_file(good, media / "bad\xff\xfe.mp4");
    const std::string stalled = (media / "stalled.mp4").string();
    ASSERT_EQ(::mkfifo(stalled.c_str(), 0600), 0);
    const QString badArgument = QStringLiteral("sh:") + QString::fromStdString(media.path().string()) +
                                QStringLiteral("/bad\\377\\376.mp4");
    const QStringList environment = {QStringLiteral("TESSARY_READ_DEADLINE_MS=1500"),
                                     QStringLiteral("TESSARY_TEST_STALLED=") + QString::fromStdString(stalled),
                                     QStringLiteral("TESSARY_TEST_LATER=") + QString::fromStdString((media / "later.mp4").string())};
    const std::string refused = "This file was not added:\n\n" + stalled + ": the file does not answer\n--\n";

    {
        SCOPED_TRACE("first start, then added to the running window");
        Machine machine;
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(machine.Start("stall", {QString::fromStdString(good), badArgument, QString::fromStdString(stalled)},
                                30000, environment),
                  0)
            << machine.program.Read("steps.txt");
        // Two deadlines one after the other at most, and the end.
        EXPECT_LT(took.elapsed(), 20000);
        EXPECT_EQ(machine.program.Read("steps.txt"),
                  "stalled row: Reading\nadded\nrows: good.mp4 bad\xff\xfe.mp4 later.mp4\n");
        EXPECT_EQ(machine.program.Read("boxes.txt"), refused + refused);
        EXPECT_TRUE(machine.LockIsFree());
    }
    {
        SCOPED_TRACE("a later start hands over");
        Machine machine;
        QProcess first;
        machine.Launch(first, "handover", {QString::fromStdString(good)}, environment);
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return machine.program.Read("steps.txt") == "ready\n"; }, 30000))
            << machine.program.Read("steps.txt");
        // The later start hands its files over and ends at once.
        EXPECT_EQ(machine.Start("show", {QString::fromStdString(stalled), badArgument}, 10000, environment), 0);
        EXPECT_EQ(Machine::WaitForEnd(first, 20000), 0) << machine.program.Read("steps.txt");
        EXPECT_EQ(machine.program.Read("steps.txt"), "ready\nrows: good.mp4 bad\xff\xfe.mp4\n");
        EXPECT_EQ(machine.program.Read("boxes.txt"), refused);
        EXPECT_TRUE(machine.LockIsFree());
    }
}

}  // namespace
}  // namespace tessary
