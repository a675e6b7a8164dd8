#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace uninstaller {

// What the install writes outside the own folder that leads into it, in
// place of the entry in a list of installed programs:
//   <data dir>/applications/tessary.desktop         the desktop's menu entry
//   <data dir>/icons/hicolor/<N>x<N>/apps/tessary.png
//   <data dir>/metainfo/com.brindlesoft.Tessary.metainfo.xml
//   <bin dir>/tessary, <bin dir>/tessary-convert    links to the programs
//   <prefix>/share/man/man1/..., the completion, <prefix>/share/doc/tessary/...
inline constexpr const char* kDesktopEntryName = "tessary.desktop";
inline constexpr const char* kIconFileName = "tessary.png";
inline constexpr const char* kMetainfoName = "com.brindlesoft.Tessary.metainfo.xml";
inline constexpr const char* kLauncherNames[] = {"tessary", "tessary-convert"};
// Below <prefix>/share: the manual pages, the bash completion, the copyright
// and the changelog.
inline constexpr const char* kSharedFileNames[] = {
    "man/man1/tessary.1.gz",  "man/man1/tessary-convert.1.gz", "bash-completion/completions/tessary-convert",
    "doc/tessary/copyright", "doc/tessary/changelog.gz"};

// The data folders an install of `ownFolder` may have written to: its
// prefix's share folder (<prefix>/lib/tessary), then, for installs of
// earlier versions, the user's own ($XDG_DATA_HOME, else ~/.local/share) and
// the system's.
std::vector<std::filesystem::path> DesktopDataFolders(const std::filesystem::path& ownFolder);

// The folder of the launchers: <prefix>/bin; none for another layout.
std::vector<std::filesystem::path> LauncherFolders(const std::filesystem::path& ownFolder);

// Whether a desktop entry's text starts this installation's program: its
// TryExec names a file in `ownFolder`, directly or through a link.
bool EntryBelongsTo(const std::string& entryText, const std::filesystem::path& ownFolder);

// Removes the entry of this installation, its icons (and the icon folders
// that this leaves empty) and its AppStream description from every data
// folder where the entry is this installation's. An entry of another
// installation, and its files, stay. Returns how many entries were removed.
int RemoveDesktopEntry(const std::filesystem::path& ownFolder, const std::vector<std::filesystem::path>& dataFolders);

// Removes the launchers that are links into `ownFolder`; anything else of
// those names stays. Returns how many were removed.
int RemoveLaunchers(const std::filesystem::path& ownFolder, const std::vector<std::filesystem::path>& binFolders);

// Removes the kSharedFileNames files under the share folder of the prefix of
// `ownFolder` (<prefix>/lib/tessary); none for another layout. The folders
// the install made for them go with its <NEWDIR> lines. Returns how many
// were removed.
int RemoveSharedFiles(const std::filesystem::path& ownFolder);

}  // namespace uninstaller
