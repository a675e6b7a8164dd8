#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace tessary {

struct InstallResult {
    bool ok = false;
    // Why nothing was installed.
    std::string message;
    // The program to start again (folder + the list's program name), also
    // after a failure when the list named one.
    std::filesystem::path program;
};

// What the upgrader does once the program has ended. It reads Update.dat of
// the program folder and the description kept beside it (Update.txt, with
// its signature Update.txt.sig), and installs only when everything holds:
// the description verifies under the key, its files go to distinct places
// inside the folder that are no folders, Update.dat lists exactly those
// places, and every staged file has the size and SHA-256 the description
// gives. Then each staged file is renamed into place, keeping the run bits
// of the file it replaces; the replaced files are kept until every rename
// has succeeded and are put back otherwise, so that the folder holds the
// whole update or none of it. The list, the description and the staged
// files are removed afterwards either way.
InstallResult InstallUpdate(const std::filesystem::path& programFolder, std::string_view publicKeyBase64,
                            std::string_view prefix);

// Removes what an update that never finished left in the program folder:
// the staged files that Update.dat or the kept description name, and the
// list, the description and its signature.
void DiscardUpdate(const std::filesystem::path& programFolder, std::string_view prefix);

// Tests make a rename fail; null restores std::filesystem::rename.
using RenameFunction =
    std::function<void(const std::filesystem::path&, const std::filesystem::path&, std::error_code&)>;
void SetRenameForTesting(RenameFunction rename);

}  // namespace tessary
