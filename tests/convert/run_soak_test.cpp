// A long run of tiny tasks, a tenth of them damaged, through tessary-convert
// and through the progress dialog: every good task done, every damaged one
// failed with its reason, and the memory the process holds after the run
// within 5 % of what it held after the first 20 tasks. In the window the
// heap in use is bounded too, at rest: after the long run has ended, the
// window holds within a few kilobytes of what it held after an earlier run
// of 20 tasks. Nothing of a run stays once it is over, in proportion to its
// tasks.
//
// The quarantine of a sanitized process is kept small (see memory_use.h).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "memory_use.h"
#include "run_fixtures.h"
#include "window_run.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "quarantine_size_mb=4";
}
#endif

namespace {

using namespace tessary;
namespace fs = std::filesystem;

constexpr int kTasks = 200;
constexpr int kEarly = 20;
constexpr double kGrowthAllowed = 1.05;
// What the window's heap in use at rest may grow by from after the run of
// kEarly tasks to after the run of kTasks: caches that fill once stay well
// within it; keeping the storage of a run's lists (some 400 bytes a task)
// or its task hooks (some 800) does not.
constexpr long kHeapGrowthAllowedKb = 48;

// A tenth of the tasks, every tenth one, reads the damaged file.
bool Damaged(int task) { return task % 10 == 9; }

class RunSoak : public ::testing::Test {
protected:
    run_fixtures::ProgramFolder folder;
    std::string tiny;
    std::string damaged;

    void SetUp() override {
        ASSERT_TRUE(folder.made());
        ASSERT_TRUE(folder.MakeClip("src/tiny.mp4", 64, 48, 0.2));
        ASSERT_TRUE(folder.MakeDamaged("src/damaged.mkv", "src/tiny.mp4"));
        tiny = (folder / "src/tiny.mp4").string();
        damaged = (folder / "src/damaged.mkv").string();
    }
};

TEST_F(RunSoak, CommandLine) {
    std::vector<std::string> arguments{(folder / "tessary-convert").string(), "--output", (folder / "out").string(),
                                       "--profile", run_fixtures::kProfileName, "--progress", "json", "--jobs", "1"};
    for (int task = 0; task < kTasks; ++task) arguments.push_back(Damaged(task) ? damaged : tiny);

    // The same small quarantine as this process's.
    std::vector<std::string> environment;
    bool asanOptions = false;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        if (variable.rfind("ASAN_OPTIONS=", 0) == 0) {
            variable += ":quarantine_size_mb=4";
            asanOptions = true;
        }
        environment.push_back(variable);
    }
    if (!asanOptions) environment.push_back("ASAN_OPTIONS=quarantine_size_mb=4");

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    ASSERT_EQ(spawned, 0);

    // Each task's end as it comes; the memory is read the moment the 20th
    // and the last have ended, while the program goes on.
    FILE* events = fdopen(pipeEnds[0], "r");
    std::string lines;
    int ended = 0;
    long early = 0;
    long late = 0;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, events) != nullptr) {
        const std::string line = buffer;
        lines += line;
        if (line.find("\"event\":\"task-finished\"") == std::string::npos &&
            line.find("\"event\":\"task-failed\"") == std::string::npos) {
            continue;
        }
        ++ended;
        if (ended == kEarly) early = memory_use::ResidentKb(pid);
        if (ended == kTasks) late = memory_use::ResidentKb(pid);
    }
    fclose(events);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    const auto outcomes = run_fixtures::JsonOutcomes(lines);
    ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kTasks)) << convert_test::ReadWhole(folder / "err.txt");
    for (int task = 0; task < kTasks; ++task) {
        const run_fixtures::Outcome outcome = outcomes.at(task + 1);
        EXPECT_EQ(outcome.done, !Damaged(task)) << task << ": " << outcome;
        if (Damaged(task)) {
            EXPECT_NE(outcome.reason.find("damaged.mkv cannot be decoded: "), std::string::npos) << outcome;
        }
    }
    ASSERT_GT(early, 0);
    ASSERT_GT(late, 0);
    std::cout << "tessary-convert: " << early << " kB after " << kEarly << " tasks, " << late << " kB after "
              << kTasks << "\n";
    EXPECT_LE(static_cast<double>(late), static_cast<double>(early) * kGrowthAllowed)
        << early << " kB after " << kEarly << " tasks, " << late << " kB after " << kTasks;
}

TEST_F(RunSoak, Window) {
    Catalogue catalogue;
    ASSERT_TRUE(catalogue.Load().ok());
    const TTree good = run_fixtures::FileRow(tiny, catalogue.Profile(0), 0);
    const TTree bad = run_fixtures::FileRow(damaged, catalogue.Profile(0), 0);

    // A first run of kEarly rows, then the long run of kTasks rows.
    window_run::WindowRun run;
    run.host.outputFolder = (folder / "out").string();
    std::vector<TaskNode*> rows;
    for (int task = 0; task < kEarly + kTasks; ++task) {
        const int inRun = task < kEarly ? task : task - kEarly;
        TTree row = Damaged(inRun) ? bad : good;
        row.TaskId = TakeNextTaskId();
        rows.push_back(run.host.list.AddRoot(std::move(row)));
    }
    const auto row = [&](int task) { return rows[static_cast<std::size_t>(task)]; };
    const auto ended = [&](int first, int last) {
        int count = 0;
        for (int task = first; task < last; ++task) {
            count += row(task)->record.Status == TaskStatus::Done || row(task)->record.Status == TaskStatus::Failed;
        }
        return count;
    };
    // Converts rows first..last-1 (the others unchecked); whileRunning runs
    // once the run has begun. Every result is checked, and the one box that
    // names each damaged task with its reason; then the dialog closes and the
    // run ends. The test's own records of the run go with it.
    const auto convert = [&](int first, int last, const std::function<void()>& whileRunning) {
        for (int task = 0; task < kEarly + kTasks; ++task) row(task)->checked = task >= first && task < last;
        ASSERT_TRUE(run.dialog->StartRun());
        whileRunning();
        ASSERT_TRUE(window_run::WaitFor([&] { return run.Finished() && !run.messages.texts.empty(); }, 240000));
        for (int task = first; task < last; ++task) {
            EXPECT_EQ(row(task)->record.Status, Damaged(task - first) ? TaskStatus::Failed : TaskStatus::Done) << task - first;
        }
        ASSERT_EQ(run.messages.texts.size(), 1u);
        const std::string box = run.messages.texts[0].toStdString();
        const std::string name = "\n\ndamaged.mkv\n";
        int named = 0;
        for (std::size_t at = box.find(name); at != std::string::npos; at = box.find(name, at + 1)) {
            ++named;
            const std::size_t reason = at + name.size();
            EXPECT_NE(box.substr(reason, box.find('\n', reason) - reason).find("damaged.mkv cannot be decoded: "),
                      std::string::npos)
                << box.substr(reason, 200);
        }
        EXPECT_EQ(named, (last - first) / 10) << box.substr(0, 2000);
        run.dialog->Button_SP->click();
        ASSERT_FALSE(run.dialog->isVisible());
        std::vector<QString>().swap(run.messages.texts);
        std::vector<std::string>().swap(run.sound->played);
    };

    ASSERT_NO_FATAL_FAILURE(convert(0, kEarly, [] {}));
    const long earlyHeap = memory_use::HeapInUseAtRest();
    long early = 0;
    long late = 0;
    ASSERT_NO_FATAL_FAILURE(convert(kEarly, kEarly + kTasks, [&] {
        ASSERT_TRUE(window_run::WaitFor([&] { return ended(kEarly, kEarly + kTasks) >= kEarly; }, 120000));
        memory_use::ReleaseFreeMemory();
        early = memory_use::ResidentKb();
        ASSERT_TRUE(window_run::WaitFor([&] { return run.Finished() && !run.messages.texts.empty(); }, 240000));
        memory_use::ReleaseFreeMemory();
        late = memory_use::ResidentKb();
    }));
    const long lateHeap = memory_use::HeapInUseAtRest();

    ASSERT_GT(early, 0);
    std::cout << "window: " << early << " kB after " << kEarly << " tasks, " << late << " kB after " << kTasks
              << " (heap in use at rest " << earlyHeap << " kB after a run of " << kEarly << ", " << lateHeap
              << " kB after a run of " << kTasks << ")\n";
    EXPECT_LE(static_cast<double>(late), static_cast<double>(early) * kGrowthAllowed)
        << early << " kB after " << kEarly << " tasks, " << late << " kB after " << kTasks;
    EXPECT_LE(lateHeap, earlyHeap + kHeapGrowthAllowedKb)
        << "heap in use at rest " << earlyHeap << " kB after a run of " << kEarly << ", " << lateHeap
        << " kB after a run of " << kTasks;
}

}  // namespace

int main(int argc, char** argv) {
    // As the programs do, before any thread starts.
    PrepareConversionMemory();
    // Listing and running the tests needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
