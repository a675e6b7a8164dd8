/*
 * Checks how the uninstaller recognises and removes one installation's desktop menu entry, icons,
 * description file and launcher links, all inside a temporary folder. EntryBelongsTo decides
 * ownership from the TryExec key of the main group. RemoveDesktopEntry and RemoveLaunchers then
 * delete only what that decision, or a link's target, ties to the given program folder, and they
 * return how many entries or links they removed. LauncherFolders and DesktopDataFolders derive the
 * bin and share folders from a program folder that sits under a prefix.
 */
#include "desktop_entry.h"

#include <gtest/gtest.h>

#include "test_dir.h"

namespace fs = std::filesystem;

namespace uninstaller {
namespace {

// Builds the smallest entry the checks need; only the TryExec value varies between cases, so Exec
// and the other keys never decide the result.
std::string Entry(const std::string& tryExec) {
    return "[Desktop Entry]\nType=Application\nName=Tessary\nExec=tessary %F\nTryExec=" + tryExec +
           "\nIcon=tessary\n";
}

TEST(DesktopEntry, BelongsToTheInstallationItsTryExecNames) {
    TempDir dir;
    const fs::path own = dir / "opt/tessary";
    fs::create_directories(own);
    const std::string folder = own.string();
    // TryExec must name the program inside the folder by its absolute path; Windows line ends and
    // spaces around the equals sign are also accepted, as the next two checks show.
    EXPECT_TRUE(EntryBelongsTo(Entry(folder + "/tessary"), own));
    EXPECT_TRUE(EntryBelongsTo(Entry(folder + "/tessary") + "\r\n", own));
    EXPECT_TRUE(EntryBelongsTo("[Desktop Entry]\r\nTryExec = " + folder + "/tessary\r\n", own));
    EXPECT_FALSE(EntryBelongsTo(Entry("/usr/bin/tessary"), own));
    // A folder whose name only starts with the own folder's, as ".../opt/tessary2", does not
    // count, so the match goes by whole path components, not by text prefix.
    EXPECT_FALSE(EntryBelongsTo(Entry(folder + "2/tessary"), own));
    EXPECT_FALSE(EntryBelongsTo(Entry("tessary"), own));
    // With no TryExec key the entry is not claimed, even when Exec names the own program.
    EXPECT_FALSE(EntryBelongsTo("[Desktop Entry]\nExec=" + folder + "/tessary\n", own));
    // Only the main group counts.
    EXPECT_FALSE(EntryBelongsTo("[Desktop Action x]\nTryExec=" + folder + "/tessary\n", own));

    const fs::path spaced = dir / "my programs/tessary";
    fs::create_directories(spaced);
    // A "\s" in the value reads as a space, so the escaped and the plain path to the same folder
    // both match.
    EXPECT_TRUE(EntryBelongsTo(Entry(dir.path().string() + "/my\\sprograms/tessary/tessary"), spaced));
    EXPECT_TRUE(EntryBelongsTo(Entry(spaced.string() + "/tessary"), spaced));
}

TEST(DesktopEntry, RemovesOnlyThisInstallationsEntryAndIcons) {
    TempDir dir;
    const fs::path own = dir / "opt/tessary";
    fs::create_directories(own);
    const fs::path user = dir / "home/.local/share";
    const fs::path system = dir / "usr/share";
    const fs::path other = dir / "usr/local/share";
    for (const fs::path& data : {user, system, other}) {
        fs::create_directories(data / "applications");
        fs::create_directories(data / "icons/hicolor/48x48/apps");
        fs::create_directories(data / "icons/hicolor/256x256/apps");
        std::ofstream(data / "icons/hicolor/48x48/apps/tessary.png") << "png";
        std::ofstream(data / "icons/hicolor/256x256/apps/tessary.png") << "png";
        // Each data folder also gets an entry that does point at the own program but is not named
        // tessary.desktop; it stays, so only that file name is looked at.
        std::ofstream(data / "applications/other.desktop") << Entry(own.string() + "/tessary");
    }
    std::ofstream(user / "applications/tessary.desktop") << Entry(own.string() + "/tessary");
    // The system entry names another installation's program, so it and its icons must survive.
    std::ofstream(system / "applications/tessary.desktop") << Entry("/srv/tessary/tessary");

    // Only the user's entry belongs to the own folder, hence 1; icons go only beside the entry
    // that went, since the other folder keeps its icons though it has no entry, and a missing data
    // folder is skipped rather than failing.
    EXPECT_EQ(RemoveDesktopEntry(own, {user, other, system, dir / "missing"}), 1);
    EXPECT_FALSE(fs::exists(user / "applications/tessary.desktop"));
    EXPECT_FALSE(fs::exists(user / "icons/hicolor/48x48/apps/tessary.png"));
    EXPECT_FALSE(fs::exists(user / "icons/hicolor/256x256/apps/tessary.png"));
    EXPECT_TRUE(fs::exists(user / "applications/other.desktop"));
    EXPECT_TRUE(fs::exists(system / "applications/tessary.desktop"));
    EXPECT_TRUE(fs::exists(system / "icons/hicolor/48x48/apps/tessary.png"));
    EXPECT_TRUE(fs::exists(other / "icons/hicolor/48x48/apps/tessary.png"));
    // Run again there is nothing left to claim, so the count is 0.
    EXPECT_EQ(RemoveDesktopEntry(own, {user, other, system}), 0);
}

TEST(DesktopEntry, AnInstallUnderAPrefixIsKnownThroughItsLaunchers) {
    TempDir dir;
    const fs::path prefix = dir / "usr/local";
    const fs::path own = prefix / "lib/tessary";
    const fs::path bin = prefix / "bin";
    const fs::path data = prefix / "share";
    fs::create_directories(own);
    fs::create_directories(bin);
    fs::create_directories(dir / "other/lib/tessary");
    for (const char* name : {"tessary", "tessary-convert"}) {
        std::ofstream(own / name) << "program";
        std::ofstream(dir / "other/lib/tessary" / name) << "program";
    }
    // One launcher is a relative link and one an absolute link; both resolve into the own folder.
    fs::create_symlink("../lib/tessary/tessary", bin / "tessary");
    fs::create_symlink(own / "tessary-convert", bin / "tessary-convert");
    // For prefix/lib/tessary the launcher folder is prefix/bin; a folder such as opt/tessary has
    // no prefix and so no launchers.
    EXPECT_EQ(LauncherFolders(own), std::vector<fs::path>{bin});
    EXPECT_TRUE(LauncherFolders(dir / "opt/tessary").empty());
    EXPECT_EQ(DesktopDataFolders(own).front(), data);
    // A TryExec naming the launcher counts because the link resolves into the own folder; the
    // other folder, with programs of the same names, is not where it leads.
    EXPECT_TRUE(EntryBelongsTo(Entry((bin / "tessary").string()), own));
    EXPECT_FALSE(EntryBelongsTo(Entry((bin / "tessary").string()), dir / "other/lib/tessary"));

    // The entry, its icons, the icon folders they leave empty and the
    // description go; an icon folder that holds more stays.
    for (const char* sub : {"applications", "metainfo", "icons/hicolor/48x48/apps", "icons/hicolor/256x256/apps"}) {
        fs::create_directories(data / sub);
    }
    std::ofstream(data / "applications/tessary.desktop") << Entry((bin / "tessary").string());
    std::ofstream(data / "metainfo" / kMetainfoName) << "<component/>";
    std::ofstream(data / "icons/hicolor/48x48/apps/tessary.png") << "png";
    std::ofstream(data / "icons/hicolor/256x256/apps/tessary.png") << "png";
    std::ofstream(data / "icons/hicolor/256x256/apps/other.png") << "png";
    EXPECT_EQ(RemoveDesktopEntry(own, {data}), 1);
    EXPECT_FALSE(fs::exists(data / "applications/tessary.desktop"));
    EXPECT_FALSE(fs::exists(data / "metainfo" / kMetainfoName));
    // The apps folder left empty goes, but the walk stops there: the size folder above it stays,
    // and so does the metainfo folder though it held only the description.
    EXPECT_FALSE(fs::exists(data / "icons/hicolor/48x48/apps"));
    EXPECT_TRUE(fs::exists(data / "icons/hicolor/48x48"));
    EXPECT_TRUE(fs::exists(data / "icons/hicolor/256x256/apps/other.png"));
    EXPECT_TRUE(fs::exists(data / "metainfo"));

    // Launchers: links into the own folder go; a link elsewhere, a program
    // of that name and what the links point to stay.
    const fs::path otherBin = dir / "other/bin";
    fs::create_directories(otherBin);
    // The same relative text resolves from other/bin to other/lib/tessary, so this link leads away
    // from the own folder.
    fs::create_symlink("../lib/tessary/tessary", otherBin / "tessary");
    // A script that runs the own program is not a link into the folder, so it is kept.
    std::ofstream(otherBin / "tessary-convert") << "#!/bin/sh\nexec " << (own / "tessary-convert").string() << "\n";
    // The two links in bin go; the other folder's items and the missing folder add nothing to the
    // count.
    EXPECT_EQ(RemoveLaunchers(own, {bin, otherBin, dir / "missing"}), 2);
    // symlink_status looks at the link itself, so a link whose target had gone would still be
    // found; false here means the link is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "tessary")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "tessary-convert")));
    EXPECT_TRUE(fs::is_symlink(otherBin / "tessary"));
    EXPECT_TRUE(fs::exists(otherBin / "tessary-convert"));
    EXPECT_TRUE(fs::exists(own / "tessary"));
    EXPECT_TRUE(fs::exists(own / "tessary-convert"));
}

}  // namespace
}  // namespace uninstaller
