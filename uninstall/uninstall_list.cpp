/*
 * Reads and carries out the uninstall list. ReadUninstallList checks the header and returns every
 * line, ClassifyLine turns a line into a kind and a path, and each Remove function carries out one
 * line with unlink or rmdir, so a folder goes only when it is empty. Each removal first checks its
 * path with LiesInside, which resolves links in all but the last part and compares paths part by
 * part. Parents above the own folder are touched only when the list names them as new, or when
 * RemoveNewFolder finds them above the own folder or under its install prefix.
 */
#include "uninstall_list.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace uninstaller {
namespace {

constexpr std::string_view kSubtreeTag = "<SDIR>";
constexpr std::string_view kFolderTag = "<DIR>";
constexpr std::string_view kNewFolderTag = "<NEWDIR>";

// The path without "." and ".." parts and without a trailing separator.
fs::path Normal(const fs::path& path) {
    // Example: "/a/./b/../c/" normalizes lexically to "/a/c/", whose last part is empty, and
    // parent_path turns that into "/a/c". The root "/" also has no filename, but it stays as it
    // is.
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

// Compares part by part, not as text: "/a/bc" does not start with "/a/b", because "bc" differs
// from "b".
bool StartsWithFolder(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> ReadUninstallList(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    // getline drops the "\n", and the "\r" of a "\r\n" ending is removed here, so "abc\r\n" gives
    // "abc". A last line with no line end is still read.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (in.bad() || lines.empty() || lines.front() != kFirstLine) return std::nullopt;
    return lines;
}

// A line that is only a tag gives an empty path. That path is not absolute, so LiesInside later
// refuses it.
ListLine ClassifyLine(const std::string& line) {
    if (line.find(kSubtreeTag) != std::string::npos) {
        return {LineKind::FolderAndParents, line.size() > kSubtreeTag.size() ? line.substr(kSubtreeTag.size()) : ""};
    }
    if (line.find(kNewFolderTag) != std::string::npos) {
        return {LineKind::NewFolder, line.size() > kNewFolderTag.size() ? line.substr(kNewFolderTag.size()) : ""};
    }
    if (line.find(kFolderTag) != std::string::npos) {
        return {LineKind::Folder, line.size() > kFolderTag.size() ? line.substr(kFolderTag.size()) : ""};
    }
    return {LineKind::File, line};
}

bool LiesInside(const fs::path& path, const fs::path& folder, FolderItself folderItself) {
    if (!path.is_absolute() || !folder.is_absolute()) return false;
    std::error_code error;
    // weakly_canonical resolves links, "." and ".." in the part that exists and keeps the rest
    // lexically. Any error counts as not inside.
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error) return false;
    const fs::path normal = Normal(path);
    if (normal == normal.root_path()) return false;
    // The parent's links are followed; the last part is taken as it stands.
    const fs::path parent = fs::weakly_canonical(normal.parent_path(), error);
    if (error) return false;
    const fs::path resolved = parent / normal.filename();
    // Example: for folder /opt/app, the path /opt/app/bin/x has 5 parts against 3 and is inside.
    // /opt/app itself counts only with Included, and /opt/app2 fails StartsWithFolder.
    if (resolved == root) return folderItself == FolderItself::Included;
    return StartsWithFolder(resolved, root) && std::distance(resolved.begin(), resolved.end()) >
                                                   std::distance(root.begin(), root.end());
}

bool RemoveListedFile(const std::string& path, const fs::path& ownFolder) {
    if (!LiesInside(path, ownFolder, FolderItself::Excluded)) return false;
    // unlink: a link goes, not its target; a folder is refused.
    return ::unlink(Normal(path).c_str()) == 0;
}

bool RemoveListedFolder(const std::string& path, const fs::path& ownFolder) {
    if (!LiesInside(path, ownFolder, FolderItself::Included)) return false;
    // rmdir: only an empty folder goes, and never through a link.
    return ::rmdir(Normal(path).c_str()) == 0;
}

// Strips the last "/part" step by step. Example: "/home/u/app/lib" gives that path, then
// "/home/u/app", "/home/u" and "/home". The walk stops before "/", so the root appears only when
// it is the input.
std::vector<std::string> FolderAndParents(const std::string& path) {
    std::vector<std::string> folders;
    std::string folder = Normal(path).string();
    while (!folder.empty()) {
        folders.push_back(folder);
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        folder.resize(slash);
    }
    return folders;
}

bool RemoveFolderAndParents(const std::string& path, const fs::path& ownFolder,
                            const std::vector<std::string>& newFolders) {
    if (!LiesInside(path, ownFolder, FolderItself::Included)) return false;
    std::vector<fs::path> made;
    // Normalized so that "/p/a/" in the list matches "/p/a" from the walk.
    for (const std::string& folder : newFolders) made.push_back(Normal(folder));
    const std::vector<std::string> folders = FolderAndParents(path);
    const bool removedFirst = ::rmdir(folders.front().c_str()) == 0;
    // Example: for path "/p/a/b" with new folder "/p/a", this removes /p/a/b, then /p/a if it is
    // empty, and stops at /p. The parents' rmdir results are ignored.
    for (std::size_t i = 1; i < folders.size(); ++i) {
        // Above the first folder that the install did not make, nothing is
        // the install's. A new folder that is not empty stays; the walk goes
        // on, as a parent may still be empty.
        if (std::find(made.begin(), made.end(), fs::path(folders[i])) == made.end()) break;
        ::rmdir(folders[i].c_str());
    }
    return removedFirst;
}

std::vector<std::string> NewFolders(const std::vector<std::string>& lines) {
    std::vector<std::string> folders;
    for (const std::string& text : lines) {
        const ListLine line = ClassifyLine(text);
        if (line.kind == LineKind::NewFolder) folders.push_back(line.path);
    }
    return folders;
}

std::optional<fs::path> InstallPrefix(const fs::path& ownFolder) {
    // Example: an own folder under "/usr/local/lib/" with the expected name gives "/usr/local". A
    // relative folder, or one with other last parts, gives nothing.
    const fs::path own = Normal(ownFolder);
    if (!own.is_absolute() || own.filename() != "tessary" || own.parent_path().filename() != "lib") {
        return std::nullopt;
    }
    return own.parent_path().parent_path();
}

bool RemoveNewFolder(const std::string& path, const fs::path& ownFolder) {
    const fs::path folder = Normal(path);
    if (!folder.is_absolute() || folder == folder.root_path()) return false;
    // Above the own folder: the parents an install into a new prefix made.
    const bool above = LiesInside(ownFolder, folder, FolderItself::Excluded);
    const std::optional<fs::path> prefix = InstallPrefix(ownFolder);
    // With prefix /usr/local, /usr/local/share/applications qualifies, while /usr/local itself
    // qualifies only through above. The own folder and folders inside it are refused here.
    const bool underPrefix = prefix && LiesInside(folder, *prefix, FolderItself::Excluded) &&
                             !LiesInside(folder, ownFolder, FolderItself::Included);
    if (!above && !underPrefix) return false;
    return ::rmdir(folder.c_str()) == 0;
}

}  // namespace uninstaller
