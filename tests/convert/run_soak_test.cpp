// A long run of tiny tasks, a tenth of them damaged, through tessary-convert
// and through the progress dialog: every good task done, every damaged one
// failed with its reason, and the memory the process holds after the run
// within 5 % of what it held after the first 20 tasks.
//
// Under AddressSanitizer freed memory waits in a quarantine (256 MB unless
// told otherwise) before it is used again, so the resident memory of a
// sanitized process grows with everything it ever freed until the
// quarantine is full, leak or no leak. The runs here keep the quarantine
// small (a few megabytes, full after the first tasks), which leaves the
// growth that real leaks and ever-growing bookkeeping would cause.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "run_fixtures.h"
#include "window_run.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own (its header is not installed everywhere).
extern "C" void __sanitizer_purge_allocator();
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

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

// A tenth of the tasks, every tenth one, reads the damaged file.
bool Damaged(int task) { return task % 10 == 9; }

// Hands the allocator's free memory back to the system, so that what stays
// resident is what the process still uses; the heap in use in kB where the
// allocator tells it (for the record), else 0.
long ReleaseFreeMemory() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    malloc_trim(0);
    return 0;
#endif
}

// The resident memory of a process in kB; 0 when it cannot be read.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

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
        if (ended == kEarly) early = ResidentKb(pid);
        if (ended == kTasks) late = ResidentKb(pid);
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

    window_run::WindowRun run;
    run.host.outputFolder = (folder / "out").string();
    std::vector<TaskNode*> rows;
    for (int task = 0; task < kTasks; ++task) {
        TTree row = Damaged(task) ? bad : good;
        row.TaskId = TakeNextTaskId();
        rows.push_back(run.host.list.AddRoot(std::move(row)));
    }
    const auto ended = [&] {
        int count = 0;
        for (const TaskNode* row : rows) {
            count += row->record.Status == TaskStatus::Done || row->record.Status == TaskStatus::Failed;
        }
        return count;
    };
    ASSERT_TRUE(run.dialog->StartRun());
    ASSERT_TRUE(window_run::WaitFor([&] { return ended() >= kEarly; }, 120000));
    const long earlyHeap = ReleaseFreeMemory();
    const long early = ResidentKb(getpid());
    ASSERT_TRUE(window_run::WaitFor([&] { return run.Finished() && !run.messages.texts.empty(); }, 240000));
    const long lateHeap = ReleaseFreeMemory();
    const long late = ResidentKb(getpid());

    for (int task = 0; task < kTasks; ++task) {
        EXPECT_EQ(rows[static_cast<std::size_t>(task)]->record.Status, Damaged(task) ? TaskStatus::Failed : TaskStatus::Done)
            << task;
    }
    // One box names every damaged task with its reason.
    ASSERT_EQ(run.messages.texts.size(), 1u);
    const std::string box = run.messages.texts[0].toStdString();
    const std::string name = "\n\ndamaged.mkv\n";
    std::size_t named = 0;
    for (std::size_t at = box.find(name); at != std::string::npos; at = box.find(name, at + 1)) {
        ++named;
        const std::size_t reason = at + name.size();
        EXPECT_NE(box.substr(reason, box.find('\n', reason) - reason).find("damaged.mkv cannot be decoded: "),
                  std::string::npos)
            << box.substr(reason, 200);
    }
    EXPECT_EQ(named, static_cast<std::size_t>(kTasks / 10)) << box.substr(0, 2000);
    run.dialog->Button_SP->click();

    ASSERT_GT(early, 0);
    std::cout << "window: " << early << " kB after " << kEarly << " tasks, " << late << " kB after " << kTasks
              << " (heap in use " << earlyHeap << " kB, " << lateHeap << " kB)\n";
    EXPECT_LE(static_cast<double>(late), static_cast<double>(early) * kGrowthAllowed)
        << early << " kB after " << kEarly << " tasks, " << late << " kB after " << kTasks;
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
