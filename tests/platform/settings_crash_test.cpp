// Settings files under a crash and a full disk: a writer killed at random
// moments, and writes refused because the disk is full, must leave the old
// file or the new one, never a truncated one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/file_replace.h"
#include "platform/ini_file.h"
#include "test_dir.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// The file as the writer below leaves it after `counter` writes: many keys,
// so that a write takes long enough to be killed in the middle, then the
// counter in a section of its own.
std::string StateText(long counter) {
    std::string text = "[Setup]\r\n";
    for (int i = 0; i < 400; ++i) {
        text += "Key_" + std::to_string(i) + "=" + std::string(40, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    return text + "\r\n[End]\r\nCounter=" + std::to_string(counter) + "\r\n";
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

int Leftovers(const fs::path& folder, const std::string& keep) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != keep) ++count;
    }
    return count;
}

TEST(SettingsCrash, WriterKilledAtRandomMomentsLeavesACompleteFile) {
    TempDir dir;
    const fs::path file = dir / "Setup.ini";
    dir.Write("Setup.ini", StateText(0));
    std::mt19937 random(12345);
    long lastSeen = 0;
    bool sawProgress = false;
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            IniFile ini(file);
            for (long n = ini.ReadInteger("End", "Counter", -1) + 1;; ++n) {
                if (!ini.WriteInteger("End", "Counter", n)) _exit(3);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;

        const long counter = IniFile(file).ReadInteger("End", "Counter", -1);
        ASSERT_GE(counter, lastSeen) << "round " << round;
        ASSERT_EQ(dir.Read("Setup.ini"), StateText(counter)) << "round " << round;
        sawProgress = sawProgress || counter > lastSeen;
        lastSeen = counter;
        // A writer killed between making its new file and renaming it leaves
        // that file beside the settings; the settings themselves are whole.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path() != file) fs::remove(entry.path());
        }
    }
    EXPECT_TRUE(sawProgress);
}

TEST(SettingsCrash, FullDiskLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const fs::path file = dir / "Setup.ini";
    dir.Write("Setup.ini", StateText(7));
    const std::string before = dir.Read("Setup.ini");
    // The file size limit makes every write past it fail as a full disk does.
    const int status = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(before.size() / 2), static_cast<rlim_t>(before.size() / 2)};
        setrlimit(RLIMIT_FSIZE, &limit);
        IniFile ini(file);
        const bool written = ini.WriteString("Setup", "OutputDir", "/somewhere/else");
        std::string error;
        const bool replaced = ReplaceFileContent(file, std::string(before.size(), 'x'), &error);
        _exit(!written && !replaced && !error.empty() ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write past the limit was reported as done";
    EXPECT_EQ(dir.Read("Setup.ini"), before);
    EXPECT_EQ(Leftovers(dir.path(), "Setup.ini"), 0);
}

TEST(SettingsCrash, ReplacingKeepsALinkAndThePermissions) {
    TempDir dir;
    fs::create_directories(dir / "real");
    dir.Write("real/Setup.ini", "[Setup]\r\nSound=1\r\n");
    fs::permissions(dir / "real/Setup.ini", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/Setup.ini", dir / "Setup.ini");

    IniFile ini(dir / "Setup.ini");
    ASSERT_TRUE(ini.WriteBool("Setup", "Sound", false));
    EXPECT_TRUE(fs::is_symlink(dir / "Setup.ini"));
    EXPECT_EQ(dir.Read("real/Setup.ini"), "[Setup]\r\nSound=0\r\n");
    EXPECT_EQ(fs::status(dir / "real/Setup.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Leftovers(dir / "real", "Setup.ini"), 0);
}

}  // namespace
}  // namespace tessary
