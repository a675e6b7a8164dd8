#include "prefs/upgrade_install.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "prefs/signature.h"
#include "prefs/update_logic.h"

namespace tessary {
namespace {

std::string ReadWhole(const std::filesystem::path& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void RemoveStaged(const std::vector<std::filesystem::path>& files) {
    std::error_code ignored;
    for (const auto& file : files) {
        const std::filesystem::path staged = StagingPath(file);
        std::filesystem::remove(staged, ignored);
        std::filesystem::remove(SignaturePath(staged), ignored);
    }
}

}  // namespace

InstallResult InstallUpdate(const std::filesystem::path& programFolder, std::string_view publicKeyBase64) {
    InstallResult result;
    const std::filesystem::path listPath = programFolder / "Update.dat";
    bool readable = false;
    const std::string text = ReadWhole(listPath, &readable);
    if (!readable) {
        result.message = "Update.dat is missing: nothing was installed.";
        return result;
    }
    std::error_code ignored;
    const std::optional<UpdateList> list = ParseUpdateDat(text);
    if (!list) {
        std::filesystem::remove(listPath, ignored);
        result.message = "Update.dat is malformed: nothing was installed.";
        return result;
    }
    result.program = programFolder / list->programName;

    // Every file must pass before the first one moves.
    for (const auto& file : list->files) {
        const std::filesystem::path staged = StagingPath(file);
        std::string why;
        if (!LiesInside(programFolder, file)) {
            why = file.string() + " lies outside the program folder";
        } else if (!std::filesystem::is_regular_file(staged)) {
            why = "the downloaded file " + staged.string() + " is gone";
        } else {
            bool signatureRead = false;
            const std::string signature = ReadWhole(SignaturePath(staged), &signatureRead);
            if (!signatureRead || !VerifyFileSignature(staged, signature, publicKeyBase64)) {
                why = "the downloaded file " + staged.string() + " has no valid signature";
            }
        }
        if (!why.empty()) {
            RemoveStaged(list->files);
            std::filesystem::remove(listPath, ignored);
            result.message = "Update failed: " + why + ". Nothing was installed.";
            return result;
        }
    }

    for (const auto& file : list->files) {
        const std::filesystem::path staged = StagingPath(file);
        // A replaced program keeps its run bits.
        std::error_code error;
        const auto status = std::filesystem::status(file, error);
        if (!error && std::filesystem::exists(status)) {
            std::filesystem::permissions(staged, status.permissions(), std::filesystem::perm_options::replace,
                                         ignored);
        }
        std::filesystem::rename(staged, file, error);
        if (error) {
            RemoveStaged(list->files);
            std::filesystem::remove(listPath, ignored);
            result.message = "Update failed: " + file.string() + " could not be replaced (" + error.message() + ").";
            return result;
        }
        std::filesystem::remove(SignaturePath(staged), ignored);
    }
    std::filesystem::remove(listPath, ignored);
    result.ok = true;
    return result;
}

}  // namespace tessary
