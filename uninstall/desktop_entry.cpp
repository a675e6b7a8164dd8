/*
 * Finds and removes what an install placed outside its own folder: the menu entry with its icons
 * and metainfo, the launcher links and the shared manual, completion and doc files under the
 * prefix. DesktopDataFolders and LauncherFolders build the folder lists that RemoveDesktopEntry
 * and RemoveLaunchers walk, while RemoveSharedFiles finds its folder from the prefix itself. An
 * entry goes only when EntryBelongsTo traces its TryExec to this install, and a launcher only when
 * its link target lies inside the own folder. Failed removals are skipped silently; each function
 * returns only a count.
 */
#include "desktop_entry.h"

#include "uninstall_list.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace uninstaller {
namespace {

// The icon sizes the install writes.
constexpr const char* kIconSizes[] = {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"};

// A desktop entry string value with its escapes (\s \n \t \r \\) resolved.
std::string Unescape(const std::string& value) {
    // Each backslash consumes the next character, so a\sb gives "a b" and an unknown escape such
    // as \q gives q; a backslash that ends the value is kept as it stands.
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

fs::path Canonical(const fs::path& path) {
    std::error_code error;
    // Links are resolved for the part of the path that exists; on an error the path is only
    // normalized lexically, so comparisons still work for missing files.
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

}  // namespace

std::vector<fs::path> DesktopDataFolders(const fs::path& ownFolder) {
    std::vector<fs::path> folders;
    const auto add = [&folders](const fs::path& folder) {
        // The first occurrence wins and the order is kept: when the prefix's share folder is
        // /usr/local/share, the later literal is not added a second time.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    if (const auto prefix = InstallPrefix(ownFolder)) add(*prefix / "share");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute XDG_DATA_HOME counts; a relative or unset one falls back to
    // $HOME/.local/share, and with neither absolute no user folder is added.
    if (dataHome && dataHome[0] == '/') {
        add(fs::path(dataHome).lexically_normal());
    } else if (home && home[0] == '/') {
        add((fs::path(home) / ".local/share").lexically_normal());
    }
    add("/usr/local/share");
    add("/usr/share");
    return folders;
}

std::vector<fs::path> LauncherFolders(const fs::path& ownFolder) {
    // Without a recognised prefix the list is empty, so RemoveLaunchers removes nothing.
    if (const auto prefix = InstallPrefix(ownFolder)) return {*prefix / "bin"};
    return {};
}

bool EntryBelongsTo(const std::string& entryText, const fs::path& ownFolder) {
    std::istringstream in(entryText);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Any group header switches the state, so keys of other groups such as actions are
            // ignored.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.rfind("TryExec", 0) != 0) continue;
        const std::size_t equals = line.find('=');
        // "TryExec" is 7 characters and only spaces may follow it before '=', so TryExecX= or
        // TryExec[de]= lines are skipped.
        if (equals == std::string::npos || line.find_first_not_of(' ', 7) != equals) continue;
        const std::size_t start = line.find_first_not_of(' ', equals + 1);
        // The first valid TryExec decides: an empty or relative value gives false without looking
        // further.
        if (start == std::string::npos) return false;
        const fs::path program = Unescape(line.substr(start));
        if (!program.is_absolute()) return false;
        // The program itself, or a launcher that links to it.
        return Canonical(program).parent_path() == Canonical(ownFolder) ||
               Canonical(program.parent_path()) == Canonical(ownFolder);
    }
    return false;
}

int RemoveDesktopEntry(const fs::path& ownFolder, const std::vector<fs::path>& dataFolders) {
    int removed = 0;
    for (const fs::path& data : dataFolders) {
        const fs::path entry = data / "applications" / kDesktopEntryName;
        std::error_code error;
        if (!fs::is_regular_file(entry, error)) continue;
        std::ifstream in(entry, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (!EntryBelongsTo(text, ownFolder)) continue;
        // When the entry cannot be unlinked, its icons and metainfo are left untouched as well.
        if (::unlink(entry.c_str()) != 0) continue;
        ++removed;
        // Every size is tried; a missing icon just fails to unlink, and rmdir fails on a folder
        // that still holds files, leaving it.
        for (const char* size : kIconSizes) {
            const fs::path icon = data / "icons/hicolor" / size / "apps" / kIconFileName;
            // The icon's folder goes when the icon was the last in it.
            if (::unlink(icon.c_str()) == 0) ::rmdir(icon.parent_path().c_str());
        }
        ::unlink((data / "metainfo" / kMetainfoName).c_str());
    }
    return removed;
}

int RemoveLaunchers(const fs::path& ownFolder, const std::vector<fs::path>& binFolders) {
    int removed = 0;
    for (const fs::path& bin : binFolders) {
        for (const char* name : kLauncherNames) {
            const fs::path launcher = bin / name;
            std::error_code error;
            if (!fs::is_symlink(launcher, error)) continue;
            const fs::path target = fs::read_symlink(launcher, error);
            if (error) continue;
            // A relative target is taken from the link's folder, e.g. ../lib/tessary/tessary in
            // /usr/bin becomes /usr/bin/../lib/tessary/tessary.
            const fs::path program = target.is_absolute() ? target : bin / target;
            if (!LiesInside(program, ownFolder, FolderItself::Excluded)) continue;
            if (::unlink(launcher.c_str()) == 0) ++removed;
        }
    }
    return removed;
}

int RemoveSharedFiles(const fs::path& ownFolder) {
    const auto prefix = InstallPrefix(ownFolder);
    if (!prefix) return 0;
    int removed = 0;
    for (const char* name : kSharedFileNames) {
        // Only files that were actually unlinked are counted; absent ones are skipped.
        if (::unlink((*prefix / "share" / name).c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace uninstaller
