#include "app/folder_scan.h"

#include <filesystem>

#include "platform/text.h"

namespace tessary {

bool AcceptedByFolderScan(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string extension = ToLowerAscii(fileName.substr(dot));
    return Contains(kFolderExtensionList, extension);
}

std::vector<std::string> MediaFilesOfFolder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return files;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code kindError;
        if (it->is_directory(kindError)) continue;
        if (!AcceptedByFolderScan(name)) continue;
        files.push_back(it->path().string());
    }
    return files;
}

}  // namespace tessary
