#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessary {
namespace {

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
