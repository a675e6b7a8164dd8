#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessary {

struct InstallResult {
    bool ok = false;
    // Why nothing was installed.
    std::string message;
    // The program to start again (folder + the list's program name), also
    // after a failure when the list named one.
    std::filesystem::path program;
};

// What the upgrader does once the program has ended: reads Update.dat of the
// program folder, checks every listed file (inside the folder, staged beside
// its place with a valid signature under the key), and only when all pass
// renames each staged file into place, keeping the run bits of the file it
// replaces. A missing or malformed list, or a file that is gone or does not
// verify, leaves every installed file untouched. The list and the staged
// files are removed afterwards either way.
InstallResult InstallUpdate(const std::filesystem::path& programFolder, std::string_view publicKeyBase64);

}  // namespace tessary
