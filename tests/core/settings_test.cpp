#include "core/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/program_folder.h"
#include "test_dir.h"

namespace tessary {
namespace {

// check() in a child process that runs as a user other than the file's
// owner (nobody), so that permissions hold also when the tests run as root;
// true when it returned true.
bool AsAnotherUser(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A Setup.ini the program cannot read is never written over: a start and a
// change of a setting leave it byte for byte, the settings read as their
// defaults, and the one message says so and where the file is.
TEST(Settings, AnUnreadableSetupIniIsNeverWritten) {
    const std::string held =
        "[Setup]\r\nOutputDir=/home/me/Videos\r\nSound=0\r\nDate_count=4\r\n\r\n[Vendor]\r\nHost=https://x.example\r\n";
    enum class Unreadable { FolderInItsPlace, NoPermission };
    for (const Unreadable how : {Unreadable::FolderInItsPlace, Unreadable::NoPermission}) {
        SCOPED_TRACE(how == Unreadable::FolderInItsPlace ? "a folder in its place" : "mode 000");
        TempDir dir;
        const std::filesystem::path file = dir / "Setup.ini";
        if (how == Unreadable::FolderInItsPlace) {
            std::filesystem::create_directories(file);
            std::ofstream(file / "inside", std::ios::binary) << held;
        } else {
            dir.Write("Setup.ini", held);
            std::filesystem::permissions(file, std::filesystem::perms::none);
            // Another user may make files in the folder: the old store wrote
            // its new file there and renamed it over the unreadable one.
            std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        }
        const auto startAndChange = [&] {
            Settings settings(file);
            bool ok = settings.Problem().find("cannot be read or saved: " + file.string()) != std::string::npos;
            // What a start reads and writes.
            ok = ok && settings.OutputDir() != "/home/me/Videos" && settings.Sound() && settings.DateCount() == 0;
            ok = ok && settings.VendorHost() == "https://www.brindlesoft.example";
            ok = ok && !settings.SetDate("2026-12-17") && !settings.SetDateCount(1);
            // A change the user makes.
            ok = ok && !settings.SetOutputDir("/tmp/elsewhere") && !settings.SetSound(true);
            ok = ok && !settings.file().EraseSection("Vendor");
            return ok;
        };
        if (how == Unreadable::NoPermission && geteuid() == 0) {
            EXPECT_TRUE(AsAnotherUser(startAndChange));
        } else {
            EXPECT_TRUE(startAndChange()) << Settings(file).Problem();
        }
        if (how == Unreadable::FolderInItsPlace) {
            EXPECT_TRUE(std::filesystem::is_directory(file));
            EXPECT_EQ(dir.Read("Setup.ini/inside"), held);
        } else {
            std::filesystem::permissions(file, std::filesystem::perms::owner_read);
            EXPECT_EQ(dir.Read("Setup.ini"), held);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no file left beside it";
        }
    }
    // A readable file and a missing one have no problem to tell.
    TempDir dir;
    EXPECT_EQ(Settings(dir / "Setup.ini").Problem(), "");
    dir.Write("Setup.ini", held);
    EXPECT_EQ(Settings(dir / "Setup.ini").Problem(), "");
}

TEST(Settings, FirstStartDefaults) {
    TempDir dir;
    SetProgramFolder(dir.path());
    Settings settings;
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(settings.OutputDir(), folder + "Output");
    EXPECT_EQ(settings.Snapshot(), folder + "Snapshot");
    EXPECT_EQ(settings.SoundFile(), folder + "Complete.wav");
    EXPECT_EQ(settings.Date(), "2010-02-02");
    EXPECT_EQ(settings.DateCount(), 0);
    EXPECT_EQ(settings.SnapshotCount(), 0);
    EXPECT_EQ(settings.SnapshotFormat(), 0);
    EXPECT_EQ(settings.ThreadMode(), 3);
    EXPECT_TRUE(settings.Sound());
    EXPECT_TRUE(settings.ClipMode());
    EXPECT_TRUE(settings.Update());
    EXPECT_EQ(settings.Autoupdate(), 1);
    EXPECT_EQ(settings.DefaultProfile(), 0);
    for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(settings.Recent(slot), -1);
    EXPECT_EQ(settings.LastClickRoot(), "");
    EXPECT_EQ(settings.LastClickSubitem(), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "Setup.ini"));
}

TEST(Settings, EveryWriteIsOnDiskAtOnce) {
    TempDir dir;
    SetProgramFolder(dir.path());
    Settings writer;
    ASSERT_TRUE(writer.SetOutputDir("/media/videos"));
    ASSERT_TRUE(writer.SetRecent(3, 17));
    ASSERT_TRUE(writer.SetLastClickRoot("H"));
    ASSERT_TRUE(writer.SetSound(false));
    // A second reader (the next start) sees the values without any save step.
    Settings reader;
    EXPECT_EQ(reader.OutputDir(), "/media/videos");
    EXPECT_EQ(reader.Recent(3), 17);
    EXPECT_EQ(reader.Recent(4), -1);
    EXPECT_EQ(reader.LastClickRoot(), "H");
    EXPECT_FALSE(reader.Sound());
    const std::string text = dir.Read("Setup.ini");
    EXPECT_NE(text.find("[ProFiles]\r\nRecent_3=17"), std::string::npos);
    EXPECT_NE(text.find("Sound=0"), std::string::npos);
}

// An installed, read-only program folder: the settings live in the user's
// configuration folder and the default folders are the user's own.
TEST(Settings, ReadOnlyProgramFolderUsesTheUsersFolders) {
    TempDir program;
    TempDir config;
    SetProgramFolder(program.path());
    SetProgramFolderWritableForTesting(false);
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    {
        Settings settings;
        EXPECT_EQ(settings.OutputDir(), DefaultFolderPath(DefaultFolder::Output));
        EXPECT_NE(settings.OutputDir().rfind(program.path().string(), 0), 0u);
        EXPECT_EQ(settings.Snapshot(), DefaultFolderPath(DefaultFolder::Snapshot));
        ASSERT_TRUE(settings.SetOutputDir("/media/videos"));
        EXPECT_TRUE(std::filesystem::exists(config / "tessary/Setup.ini"));
        EXPECT_FALSE(std::filesystem::exists(program / "Setup.ini"));
        EXPECT_EQ(Settings().OutputDir(), "/media/videos");
    }
    SetProgramFolderWritableForTesting(std::nullopt);
    if (oldConfig) {
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace tessary
