#include "platform/program_folder.h"

#include <mutex>
#include <system_error>

namespace tessary {
namespace {
std::mutex g_mutex;
std::string g_folder;  // guarded by g_mutex

std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}
}  // namespace

std::string ProgramFolder() {
    std::lock_guard lock(g_mutex);
    if (g_folder.empty()) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
        g_folder = WithSeparator(error ? std::filesystem::current_path().string()
                                       : exe.parent_path().string());
    }
    return g_folder;
}

void SetProgramFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_mutex);
    g_folder = WithSeparator(folder.string());
}

std::filesystem::path InProgramFolder(std::string_view name) {
    return std::filesystem::path(ProgramFolder()) / std::string(name);
}

std::string DefaultFolderPath(DefaultFolder folder) {
    switch (folder) {
        case DefaultFolder::Output: return ProgramFolder() + "Output";
        case DefaultFolder::Snapshot: return ProgramFolder() + "Snapshot";
        case DefaultFolder::Merge: return ProgramFolder() + "Merge";
    }
    return ProgramFolder() + "Output";
}

}  // namespace tessary
