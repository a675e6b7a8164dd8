#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uninstaller {

// The first line every valid Uninstall.txt starts with.
inline constexpr std::string_view kFirstLine = "Tessary Uninstall";

// The lines of Uninstall.txt, in file order, the first one included. Nothing
// when the file is missing, cannot be read or does not start with kFirstLine.
// Line ends may be "\n" or "\r\n".
std::optional<std::vector<std::string>> ReadUninstallList(const std::filesystem::path& file);

enum class LineKind {
    File,              // the full path of a file to delete
    Folder,            // "<DIR>" + folder: removed when empty
    FolderAndParents,  // "<SDIR>" + folder: it and then its parents that the install made, while empty
    NewFolder,         // "<NEWDIR>" + folder outside: one the install made, removed when empty
};

struct ListLine {
    LineKind kind = LineKind::File;
    std::string path;
};

// What one line asks for. A line containing "<SDIR>" (or else "<NEWDIR>",
// or else "<DIR>") names a folder after its first six (eight, five)
// characters; any other line is a file.
ListLine ClassifyLine(const std::string& line);

// Whether `path` lies inside `folder` (or is `folder` itself when
// `folderItself` allows it). Symbolic links on the way are followed, except
// for the last part of the path, which is what a removal acts on: a link
// inside the folder that points elsewhere is inside, a path through such a
// link is not. Relative paths never lie inside.
enum class FolderItself { Excluded, Included };
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder, FolderItself folderItself);

// The removals of one line. Each one touches only what lies inside
// `ownFolder` (the uninstaller's own folder); anything else is refused as a
// failure. All return whether the line's own file or folder was removed.
//
// A file line: deletes the file (a link itself, never what it points to;
// never a folder).
bool RemoveListedFile(const std::string& path, const std::filesystem::path& ownFolder);
// A "<DIR>" line: removes the folder when it is empty.
bool RemoveListedFolder(const std::string& path, const std::filesystem::path& ownFolder);
// A "<SDIR>" line: removes the folder (the own folder or one inside it), then
// each parent folder in turn as far as they are empty and among
// `newFolders` (the "<NEWDIR>" folders of the list: a folder that was there
// before the install stays, and so does everything above it). The walk
// stops at a path without "/" or whose only "/" is its first character, so
// the file system's root is never tried.
bool RemoveFolderAndParents(const std::string& path, const std::filesystem::path& ownFolder,
                            const std::vector<std::string>& newFolders);

// The folders that a "<SDIR>" line would try to remove, in order, when every
// parent is new.
std::vector<std::string> FolderAndParents(const std::string& path);

// The "<NEWDIR>" folders of a list, as paths.
std::vector<std::string> NewFolders(const std::vector<std::string>& lines);

// The prefix of an install in the platform's layout: <prefix>/lib/tessary is
// the own folder, <prefix>/bin holds the launchers, <prefix>/share the desktop
// entry. Nothing for a folder laid out otherwise (a build, a copy anywhere).
std::optional<std::filesystem::path> InstallPrefix(const std::filesystem::path& ownFolder);

// A "<NEWDIR>" line: removes the folder when it is empty and is one that an
// install of the own folder writes into: a folder above the own folder, or
// one under its install prefix.
bool RemoveNewFolder(const std::string& path, const std::filesystem::path& ownFolder);

}  // namespace uninstaller
