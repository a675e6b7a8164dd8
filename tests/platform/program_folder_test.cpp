#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_dir.h"

namespace tessary {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A program folder and a home of its own, with the XDG variables unset.
struct FolderFixture : ::testing::Test {
    TempDir program;
    TempDir home;
    ScopedEnvironment homeVariable{"HOME", home.path().string()};
    ScopedEnvironment configVariable{"XDG_CONFIG_HOME", ""};
    ScopedEnvironment cacheVariable{"XDG_CACHE_HOME", ""};

    FolderFixture() { SetProgramFolder(program.path()); }
    ~FolderFixture() override { SetProgramFolderWritableForTesting(std::nullopt); }

    std::string Home() const { return home.path().string(); }
    std::string Program() const { return program.path().string() + "/"; }
};

TEST_F(FolderFixture, AWritableProgramFolderKeepsEverythingBesideTheProgram) {
    SetProgramFolderWritableForTesting(true);
    EXPECT_EQ(UserFile("Setup.ini"), program / "Setup.ini");
    EXPECT_EQ(UserFile("User.ini"), program / "User.ini");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Output), Program() + "Output");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Snapshot), Program() + "Snapshot");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Merge), Program() + "Merge");
    EXPECT_FALSE(std::filesystem::exists(home / ".config"));
}

TEST_F(FolderFixture, AReadOnlyProgramFolderSendsTheUsersFilesToTheUsersFolders) {
    SetProgramFolderWritableForTesting(false);
    EXPECT_EQ(UserFile("Setup.ini"), home / ".config/tessary/Setup.ini");
    EXPECT_EQ(UserFile("User.ini"), home / ".config/tessary/User.ini");
    // The settings folder exists, so that the first write can make the file.
    EXPECT_TRUE(std::filesystem::is_directory(home / ".config/tessary"));
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Output), Home() + "/Videos/Tessary");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Snapshot), Home() + "/Pictures/Tessary");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Merge), Home() + "/.cache/tessary");
}

TEST_F(FolderFixture, TheXdgVariablesAndUserDirsDecideTheUsersFolders) {
    SetProgramFolderWritableForTesting(false);
    TempDir config;
    TempDir cache;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.path().string() + "/");
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.path().string());
    config.Write("user-dirs.dirs",
                 "# written by xdg-user-dirs-update\n"
                 "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                 "XDG_VIDEOS_DIR=\"$HOME/Filme\"\r\n"
                 "XDG_PICTURES_DIR=\"/srv/shared pictures/\"\n");
    EXPECT_EQ(UserFile("Setup.ini"), config / "tessary/Setup.ini");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Output), Home() + "/Filme/Tessary");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Snapshot), "/srv/shared pictures/Tessary");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Merge), cache.path().string() + "/tessary");
}

TEST_F(FolderFixture, RelativeOrMalformedEntriesAreIgnored) {
    SetProgramFolderWritableForTesting(false);
    // A relative XDG variable does not count; nor does a user-dirs line
    // without quotes or with a relative path.
    ScopedEnvironment configHome("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(UserFile("Setup.ini"), home / ".config/tessary/Setup.ini");
    home.Write(".config/user-dirs.dirs", "XDG_VIDEOS_DIR=$HOME/Clips\nXDG_PICTURES_DIR=\"Pictures\"\n");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Output), Home() + "/Videos/Tessary");
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Snapshot), Home() + "/Pictures/Tessary");
}

TEST_F(FolderFixture, TheFileSystemDecidesWhetherTheProgramFolderIsWritable) {
    // Whoever runs the tests can write a folder of their own; nobody can
    // write into a folder that does not exist.
    EXPECT_TRUE(ProgramFolderWritable());
    SetProgramFolder(program / "missing");
    EXPECT_FALSE(ProgramFolderWritable());
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Output), Home() + "/Videos/Tessary");
    SetProgramFolder(program.path());
    EXPECT_TRUE(ProgramFolderWritable());
}

// The package's mark makes a folder the package manager's even for a user
// who could write there (the administrator): settings and output go to the
// user's folders. Only a file of that name counts, in the folder itself.
TEST_F(FolderFixture, APackagedProgramFolderIsNeverWritten) {
    std::filesystem::create_directories(program / "data" / kPackageMarkName);
    EXPECT_FALSE(InstalledByPackageManager(program.path()));
    EXPECT_TRUE(ProgramFolderWritable());
    program.Write(kPackageMarkName, "tessary\n");
    EXPECT_TRUE(InstalledByPackageManager(program.path().string() + "/"));
    SetProgramFolder(program.path());
    EXPECT_FALSE(ProgramFolderWritable());
    EXPECT_EQ(DefaultFolderPath(DefaultFolder::Output), Home() + "/Videos/Tessary");
    EXPECT_EQ(UserFile("Setup.ini"), std::filesystem::path(Home()) / ".config/tessary/Setup.ini");
}

TEST(DefaultFolders, LieInTheProgramFolderAndTheBuildMakesThem) {
    SetProgramFolder(TESSARY_PROGRAM_DIR);
    const std::filesystem::path program(TESSARY_PROGRAM_DIR);
    const struct {
        DefaultFolder folder;
        const char* name;
    } cases[] = {{DefaultFolder::Output, "Output"}, {DefaultFolder::Snapshot, "Snapshot"},
                 {DefaultFolder::Merge, "Merge"}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::path(DefaultFolderPath(c.folder)), program / c.name) << c.name;
        // The first run after a build finds every default folder in place.
        EXPECT_TRUE(std::filesystem::is_directory(DefaultFolderPath(c.folder))) << c.name;
    }
    EXPECT_EQ(std::size(kDefaultFolders), 3u);
}

}  // namespace
}  // namespace tessary
