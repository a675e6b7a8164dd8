/*
 * Tests the reading and use of Uninstall.txt, the list an install writes of what it put down.
 * ReadUninstallList accepts a file only when its first line is the exact header. ClassifyLine
 * turns each later line into a file, folder, folder-and-parents or new-folder entry by its tag,
 * and the Remove functions act on those entries only where LiesInside or the install prefix
 * allows. All checks run on temporary trees, with links pointing out of the program folder to
 * prove that nothing beyond it is touched.
 */
#include "uninstall_list.h"

#include <gtest/gtest.h>

#include "test_dir.h"

namespace fs = std::filesystem;

namespace uninstaller {
namespace {

TEST(UninstallList, OnlyAListThatStartsWithItsFirstLineIsRead) {
    TempDir dir;
    // A list that does not exist, or a folder in its place, gives no value at all rather than an
    // empty list.
    EXPECT_FALSE(ReadUninstallList(dir / "Uninstall.txt"));
    fs::create_directories(dir / "folder.txt");
    EXPECT_FALSE(ReadUninstallList(dir / "folder.txt"));
    struct Case {
        const char* text;
        bool valid;
        std::size_t lines;
    };
    // The header match is exact: a change of case, a trailing space or a blank line before it
    // makes the whole list invalid. Windows line ends are stripped and a final newline adds no
    // empty line, so "Tessary Uninstall\n" counts 1 line.
    const Case cases[] = {
        {"", false, 0},
        {"Tessary Uninstall", true, 1},
        {"Tessary Uninstall\n", true, 1},
        {"Tessary Uninstall\r\n/opt/tessary/tessary\r\n<SDIR>/opt/tessary\r\n", true, 3},
        {"tessary uninstall\n/opt/tessary/tessary\n", false, 0},
        {"Tessary Uninstall \n/opt/tessary/tessary\n", false, 0},
        {"\nTessary Uninstall\n", false, 0},
        {"/opt/tessary/tessary\n", false, 0},
    };
    for (const Case& c : cases) {
        dir.Write("Uninstall.txt", c.text);
        const auto lines = ReadUninstallList(dir / "Uninstall.txt");
        EXPECT_EQ(lines.has_value(), c.valid) << c.text;
        if (lines) {
            EXPECT_EQ(lines->size(), c.lines) << c.text;
            // The header stays in the returned lines as their first element, so whoever walks them
            // has to skip it.
            EXPECT_EQ(lines->front(), "Tessary Uninstall");
        }
    }
}

TEST(UninstallList, LineKindsFollowTheirTags) {
    struct Case {
        const char* line;
        LineKind kind;
        const char* path;
    };
    // An untagged line is a file line whose path is the whole line, and an empty line reads as a
    // file with an empty path.
    const Case cases[] = {
        {"/opt/tessary/format.dat", LineKind::File, "/opt/tessary/format.dat"},
        {"<DIR>/opt/tessary/data", LineKind::Folder, "/opt/tessary/data"},
        {"<SDIR>/opt/tessary", LineKind::FolderAndParents, "/opt/tessary"},
        {"<NEWDIR>/usr/local/share/metainfo", LineKind::NewFolder, "/usr/local/share/metainfo"},
        // The tag counts anywhere in the line; the path is what follows the
        // tag's length from the start.
        {"xx<SDIR>/x", LineKind::FolderAndParents, "R>/x"},
        {"<DIR>", LineKind::Folder, ""},
        {"", LineKind::File, ""},
    };
    for (const Case& c : cases) {
        const ListLine line = ClassifyLine(c.line);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.path, c.path) << c.line;
    }
}

TEST(UninstallList, InsideMeansBelowTheFolderAfterFollowingLinks) {
    TempDir dir;
    const fs::path own = dir / "opt/tessary";
    fs::create_directories(own / "data");
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", own / "link");
    struct Case {
        fs::path path;
        FolderItself itself;
        bool inside;
    };
    // A path is inside only when, after ".." steps are resolved, it lies below the folder by whole
    // components: "tessary2" beside it, the parent, the root and a relative path are outside, and
    // the folder itself counts only with Included.
    const Case cases[] = {
        {own / "tessary", FolderItself::Excluded, true},
        {own / "data/pictures/a.png", FolderItself::Excluded, true},
        {own / "data/", FolderItself::Excluded, true},
        {own, FolderItself::Excluded, false},
        {own, FolderItself::Included, true},
        {own.string() + "/", FolderItself::Included, true},
        {own / "data/../../tessary2/x", FolderItself::Excluded, false},
        {dir / "opt/tessary2/x", FolderItself::Excluded, false},
        {dir / "opt", FolderItself::Included, false},
        {"/etc/passwd", FolderItself::Excluded, false},
        {"/", FolderItself::Included, false},
        {"tessary", FolderItself::Excluded, false},
        // The link itself lies inside; what lies behind it does not.
        {own / "link", FolderItself::Excluded, true},
        {own / "link/file", FolderItself::Excluded, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LiesInside(c.path, own, c.itself), c.inside) << c.path;
    }
}

TEST(UninstallList, FolderAndParentsWalkUpAndStopBeforeTheRoot) {
    // Each step drops the last component; a trailing slash is ignored and the root is never
    // listed, so "/A" yields only itself.
    EXPECT_EQ(FolderAndParents("/A/B"), (std::vector<std::string>{"/A/B", "/A"}));
    EXPECT_EQ(FolderAndParents("/A/B/"), (std::vector<std::string>{"/A/B", "/A"}));
    EXPECT_EQ(FolderAndParents("/tmp/x/opt/tessary"),
              (std::vector<std::string>{"/tmp/x/opt/tessary", "/tmp/x/opt", "/tmp/x", "/tmp"}));
    EXPECT_EQ(FolderAndParents("/A"), (std::vector<std::string>{"/A"}));
}

TEST(UninstallList, SubtreeLineRemovesTheFolderThenEmptyParentsTheInstallMade) {
    TempDir dir;
    dir.Write("keep.txt", "the temporary root is not empty");
    const fs::path a = dir / "A";
    const fs::path b = a / "B";
    const fs::path c = b / "C";
    fs::create_directories(c);
    // B and A were made by the install; the temporary root was there before.
    const std::vector<std::string> made = {b.string(), a.string() + "/"};
    // C goes, then B and A because the install made them and they are now empty; A's entry carries
    // a trailing slash and still matches. The walk stops at the temporary root, which is not on
    // the list.
    EXPECT_TRUE(RemoveFolderAndParents(c.string(), c, made));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(dir / "keep.txt"));

    // A parent that holds something else stays, and so does the folder
    // while it is not empty.
    fs::create_directories(c);
    std::ofstream(b / "other") << "x";
    std::ofstream(c / "left") << "x";
    // False while the folder holds a file, and that file stays in place.
    EXPECT_FALSE(RemoveFolderAndParents(c.string(), c, made));
    EXPECT_TRUE(fs::exists(c / "left"));
    fs::remove(c / "left");
    // Now C goes and the call succeeds, although B, holding another file, stays.
    EXPECT_TRUE(RemoveFolderAndParents(c.string(), c, made));
    EXPECT_FALSE(fs::exists(c));
    EXPECT_TRUE(fs::exists(b / "other"));

    // An empty folder that was there before the install stays, and so does
    // everything above it, empty or not.
    fs::remove(b / "other");
    fs::create_directories(c);
    // Only A is listed as made: C goes, B was not made so the walk stops there, and A above it is
    // never reached.
    EXPECT_TRUE(RemoveFolderAndParents(c.string(), c, {a.string()}));
    EXPECT_TRUE(fs::is_directory(b));
    // With an empty made list only the folder itself may go, never its parents.
    EXPECT_TRUE(RemoveFolderAndParents(b.string(), b, {}));
    EXPECT_TRUE(fs::is_directory(a));
}

TEST(UninstallList, NewFolderLinesRemoveEmptyFoldersOfTheInstallOnly) {
    TempDir dir;
    const fs::path prefix = dir / "new/prefix";
    const fs::path own = prefix / "lib/tessary";
    fs::create_directories(own / "data");
    for (const char* sub : {"bin", "share/icons/hicolor/48x48/apps", "share/applications", "elsewhere"}) {
        fs::create_directories(prefix / sub);
    }
    fs::create_directories(dir / "outside");
    std::ofstream(prefix / "share/applications/other.desktop") << "x";

    // The prefix is two levels above a program folder found at lib/tessary; other layouts give
    // none.
    EXPECT_EQ(InstallPrefix(own), prefix);
    EXPECT_EQ(InstallPrefix(own.string() + "/"), prefix);
    EXPECT_FALSE(InstallPrefix(dir / "opt/tessary"));
    EXPECT_FALSE(InstallPrefix(dir / "lib/tessary2"));

    // Outside the prefix and not above the own folder: refused.
    EXPECT_FALSE(RemoveNewFolder((dir / "outside").string(), own));
    // The ".." steps are resolved before the check, so this path lands outside the prefix.
    EXPECT_FALSE(RemoveNewFolder((prefix / "bin/../../../outside").string(), own));
    EXPECT_FALSE(RemoveNewFolder("/", own));
    EXPECT_FALSE(RemoveNewFolder("relative", own));
    // The own folder's insides are the "<DIR>" lines' business.
    EXPECT_FALSE(RemoveNewFolder((own / "data").string(), own));
    EXPECT_TRUE(fs::exists(dir / "outside"));
    EXPECT_TRUE(fs::exists(own / "data"));
    // Not empty: stays.
    EXPECT_FALSE(RemoveNewFolder((prefix / "share/applications").string(), own));
    EXPECT_FALSE(RemoveNewFolder((prefix / "lib").string(), own));

    // Under the prefix, and above the own folder, once empty.
    for (const char* sub : {"bin", "share/icons/hicolor/48x48/apps", "share/icons/hicolor/48x48"}) {
        // Children come before their parents, as in the list the install writes: 48x48 is empty
        // only after apps has gone.
        EXPECT_TRUE(RemoveNewFolder((prefix / sub).string(), own)) << sub;
    }
    fs::remove_all(prefix);
    // dir/new lies outside the prefix but is an ancestor of the own folder, so once empty it may
    // go.
    EXPECT_TRUE(RemoveNewFolder((dir / "new").string(), own));
    EXPECT_FALSE(fs::exists(dir / "new"));

    // Only NEWDIR lines count, kept in list order with the tag taken off; the header and the other
    // kinds are ignored.
    EXPECT_EQ(NewFolders({"Tessary Uninstall", "/p/lib/tessary/a", "<NEWDIR>/p/bin", "<DIR>/p/lib/tessary/data",
                          "<SDIR>/p/lib/tessary", "<NEWDIR>/p/lib"}),
              (std::vector<std::string>{"/p/bin", "/p/lib"}));
}

TEST(UninstallList, NothingOutsideTheOwnFolderIsRemoved) {
    TempDir dir;
    const fs::path own = dir / "opt/tessary";
    fs::create_directories(own / "data");
    fs::create_directories(dir / "elsewhere/empty");
    std::ofstream(dir / "elsewhere/precious") << "x";
    std::ofstream(own / "format.dat") << "x";
    fs::create_symlink(dir / "elsewhere", own / "link");
    fs::create_symlink(dir / "elsewhere/precious", own / "precious-link");

    // A file outside, one reached through a link in the folder, and one reached by ".." steps are
    // all refused.
    EXPECT_FALSE(RemoveListedFile((dir / "elsewhere/precious").string(), own));
    EXPECT_FALSE(RemoveListedFile((own / "link/precious").string(), own));
    EXPECT_FALSE(RemoveListedFile((own / "../../elsewhere/precious").string(), own));
    EXPECT_FALSE(RemoveListedFolder((dir / "elsewhere/empty").string(), own));
    EXPECT_FALSE(RemoveListedFolder((own / "link/empty").string(), own));
    // Even with the outside folder's parent listed as made by the install, a folder outside is
    // refused.
    EXPECT_FALSE(RemoveFolderAndParents((dir / "elsewhere/empty").string(), own, {(dir / "elsewhere").string()}));
    EXPECT_TRUE(fs::exists(dir / "elsewhere/precious"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere/empty"));

    // A link inside goes, what it points to stays; a file line never takes a
    // folder.
    EXPECT_TRUE(RemoveListedFile((own / "precious-link").string(), own));
    // A link to a folder goes as a file would, and the file behind it remains.
    EXPECT_TRUE(RemoveListedFile((own / "link").string(), own));
    EXPECT_TRUE(fs::exists(dir / "elsewhere/precious"));
    // A file line naming a folder is refused, and two lines on a folder line naming a file is
    // refused too.
    EXPECT_FALSE(RemoveListedFile((own / "data").string(), own));
    EXPECT_TRUE(fs::is_directory(own / "data"));
    EXPECT_FALSE(RemoveListedFolder((own / "format.dat").string(), own));
    EXPECT_TRUE(RemoveListedFile((own / "format.dat").string(), own));
    EXPECT_TRUE(RemoveListedFolder((own / "data").string(), own));
    // Once gone, the file cannot be removed again, so a repeated line reports false.
    EXPECT_FALSE(RemoveListedFile((own / "format.dat").string(), own));
}

}  // namespace
}  // namespace uninstaller
