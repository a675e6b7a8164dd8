#include "platform/program_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

namespace tessary {
namespace {
std::mutex g_mutex;
std::string g_folder;                  // guarded by g_mutex
std::optional<bool> g_writable;        // guarded by g_mutex; cached for g_folder
std::optional<bool> g_writableForTest; // guarded by g_mutex

std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string WithoutSeparator(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// An XDG variable counts only when it holds an absolute path.
std::string AbsoluteEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return WithoutSeparator(value);
}

std::string Home() { return AbsoluteEnvironment("HOME"); }

std::string HomeFallback(const char* variable, std::string_view belowHome) {
    std::string value = AbsoluteEnvironment(variable);
    if (!value.empty()) return value;
    const std::string home = Home();
    return home.empty() ? std::string() : home + "/" + std::string(belowHome);
}

// One line of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/Videos" or an absolute
// path in the quotes. Empty when the line is not for this name or malformed.
std::string UserDirFromLine(const std::string& line, const std::string& key) {
    if (line.rfind(key + "=", 0) != 0) return {};
    std::string value = line.substr(key.size() + 1);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
        const std::string home = Home();
        if (home.empty()) return {};
        value = home + value.substr(5);
    }
    if (value.empty() || value.front() != '/') return {};
    return WithoutSeparator(value);
}

std::string ProgramFolderLocked() {
    if (g_folder.empty()) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
        g_folder = WithSeparator(error ? std::filesystem::current_path().string()
                                       : exe.parent_path().string());
    }
    return g_folder;
}
}  // namespace

std::string ProgramFolder() {
    std::lock_guard lock(g_mutex);
    return ProgramFolderLocked();
}

void SetProgramFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_mutex);
    g_folder = WithSeparator(folder.string());
    g_writable.reset();
}

std::filesystem::path InProgramFolder(std::string_view name) {
    return std::filesystem::path(ProgramFolder()) / std::string(name);
}

bool FolderListedIn(const std::string& listFile, const std::string& folder) {
    std::string wanted = folder;
    while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
    std::ifstream list(listFile);
    std::string line;
    while (std::getline(list, line)) {
        if (line == wanted) return true;
    }
    return false;
}

bool ProgramFolderWritable() {
    std::lock_guard lock(g_mutex);
    if (g_writableForTest) return *g_writableForTest;
    if (!g_writable) {
        const std::string folder = ProgramFolderLocked();
        // The effective user's rights, as opening a file would see them. A
        // folder the package manager installed is its own even for the
        // administrator, who could write there: the files of the people who
        // use the program go to their folders, and updates come from the
        // package manager.
        g_writable = faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
                     !FolderListedIn(kPackageFileList, folder);
    }
    return *g_writable;
}

void SetProgramFolderWritableForTesting(std::optional<bool> writable) {
    std::lock_guard lock(g_mutex);
    g_writableForTest = writable;
    g_writable.reset();
}

std::string XdgConfigHome() { return HomeFallback("XDG_CONFIG_HOME", ".config"); }
std::string XdgCacheHome() { return HomeFallback("XDG_CACHE_HOME", ".cache"); }
std::string XdgStateHome() { return HomeFallback("XDG_STATE_HOME", ".local/state"); }

std::string XdgUserDir(std::string_view name) {
    const std::string key = "XDG_" + std::string(name) + "_DIR";
    const std::string config = XdgConfigHome();
    if (!config.empty()) {
        std::ifstream in(config + "/user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string folder = UserDirFromLine(line, key);
            if (!folder.empty()) return folder;
        }
    }
    const std::string home = Home();
    if (home.empty()) return {};
    if (name == "VIDEOS") return home + "/Videos";
    if (name == "PICTURES") return home + "/Pictures";
    return home;
}

std::filesystem::path UserFile(std::string_view name) {
    if (ProgramFolderWritable()) return InProgramFolder(name);
    const std::string config = XdgConfigHome();
    // Without any home the program folder is the only place left to try.
    if (config.empty()) return InProgramFolder(name);
    // The folder is made here, so that the first write of a settings file
    // finds it; a failure shows later as a failed write.
    const std::filesystem::path folder = std::filesystem::path(config) / "tessary";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder / std::string(name);
}

std::string DefaultFolderPath(DefaultFolder folder) {
    const char* besideProgram = folder == DefaultFolder::Output     ? "Output"
                                : folder == DefaultFolder::Snapshot ? "Snapshot"
                                                                    : "Merge";
    if (ProgramFolderWritable()) return ProgramFolder() + besideProgram;
    std::string path;
    switch (folder) {
        case DefaultFolder::Output:
            path = XdgUserDir("VIDEOS");
            if (!path.empty()) path += "/Tessary";
            break;
        case DefaultFolder::Snapshot:
            path = XdgUserDir("PICTURES");
            if (!path.empty()) path += "/Tessary";
            break;
        case DefaultFolder::Merge:
            path = XdgCacheHome();
            if (!path.empty()) path += "/tessary";
            break;
    }
    // Without any home the program folder is the only place left.
    return path.empty() ? ProgramFolder() + besideProgram : path;
}

}  // namespace tessary
