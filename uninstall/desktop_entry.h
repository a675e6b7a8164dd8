#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace uninstaller {

// The desktop's menu entry and icon that the install writes, in place of the
// entry in a list of installed programs:
//   <data dir>/applications/tessary.desktop
//   <data dir>/icons/hicolor/<N>x<N>/apps/tessary.png
inline constexpr const char* kDesktopEntryName = "tessary.desktop";
inline constexpr const char* kIconFileName = "tessary.png";

// The data folders an install may have written to: the user's own
// ($XDG_DATA_HOME, else ~/.local/share), then the system's.
std::vector<std::filesystem::path> DesktopDataFolders();

// Whether a desktop entry's text starts this installation's program: its
// TryExec names a file in `ownFolder`.
bool EntryBelongsTo(const std::string& entryText, const std::filesystem::path& ownFolder);

// Removes the entry of this installation and its icons from every data
// folder where the entry is this installation's. An entry of another
// installation, and its icons, stay. Returns how many entries were removed.
int RemoveDesktopEntry(const std::filesystem::path& ownFolder, const std::vector<std::filesystem::path>& dataFolders);

}  // namespace uninstaller
