#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/program_folder.h"
#include "test_dir.h"

namespace tessary {
namespace {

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
