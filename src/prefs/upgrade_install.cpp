/*
 * Installs a staged update and clears away whatever an update staged. InstallUpdate reads
 * Update.dat, checks the kept description against its signature with the given key, rebuilds the
 * places with ListTargets, requires Update.dat to list exactly those places, and checks every
 * staged file's size and digest before any file moves. Existing files are then renamed to their
 * ".old" names, the ".update" files are renamed into place, and the ".old" files are deleted; a
 * failed rename undoes the moves made so far. Every refusal and every success ends with
 * DiscardUpdate, which deletes the staged files and the three bookkeeping files.
 */
#include "prefs/upgrade_install.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "prefs/signature.h"
#include "prefs/update_logic.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Function-local static set through SetRenameForTesting; while it is empty, Rename calls
// fs::rename. PutBack calls fs::rename directly and never goes through this hook.
RenameFunction& TestRename() {
    static RenameFunction rename;
    return rename;
}

void Rename(const fs::path& from, const fs::path& to, std::error_code& error) {
    if (TestRename()) {
        TestRename()(from, to, error);
        return;
    }
    fs::rename(from, to, error);
}

std::optional<std::string> ReadSmall(const fs::path& path, std::size_t limit) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // The size is tested before reading, so a missing file, a failed size query or a file over the
    // limit gives nothing.
    if (error || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Reading to the end sets eof and fail as expected, so only bad counts as an error.
    if (in.bad()) return std::nullopt;
    return text;
}

// The largest list and description the upgrader reads.
constexpr std::size_t kListLimit = 1024 * 1024;

// The places the kept description names, whether or not it verifies: only
// for removing their staged files.
std::vector<fs::path> DescribedPlaces(const fs::path& folder, std::string_view prefix) {
    // The description is not verified here: the places serve only to find staged files to delete.
    const std::optional<std::string> text = ReadSmall(folder / kStagedDescription, kListLimit);
    if (!text) return {};
    const UpdateDescription description = ParseUpdateDescription(*text);
    std::vector<fs::path> places;
    for (std::size_t i = 0; i < description.addresses.size(); ++i) {
        const std::string target = i < description.targets.size() ? description.targets[i] : std::string();
        // Refused pairs are skipped instead of ending the list as in ListTargets, so the staged
        // files of every acceptable place can still be found.
        if (const auto place = DownloadTarget(folder, description.addresses[i], target, prefix)) {
            places.push_back(*place);
        }
    }
    return places;
}

InstallResult Refuse(const fs::path& folder, std::string_view prefix, InstallResult result,
                     const std::string& why) {
    // Every refusal deletes what was staged before it returns, and the result keeps any program
    // path already set.
    DiscardUpdate(folder, prefix);
    result.message = "Update failed: " + why + ". Nothing was installed.";
    return result;
}

// Puts the replaced files back after a failed rename: the new files that
// went in come out, the old ones return.
void PutBack(const std::vector<fs::path>& placed, const std::vector<fs::path>& setAside) {
    std::error_code ignored;
    // Errors are ignored so that the undo goes as far as it can.
    for (const auto& place : placed) fs::remove(place, ignored);
    for (const auto& place : setAside) fs::rename(ReplacedPath(place), place, ignored);
}

}  // namespace

void SetRenameForTesting(RenameFunction rename) { TestRename() = std::move(rename); }

void DiscardUpdate(const fs::path& programFolder, std::string_view prefix) {
    // Both sources are combined because either one may be missing or unreadable: the description
    // is written before the download starts, Update.dat only after every file has been verified.
    std::vector<fs::path> places = DescribedPlaces(programFolder, prefix);
    if (const auto text = ReadSmall(programFolder / kUpdateList, kListLimit)) {
        if (const auto list = ParseUpdateDat(*text)) {
            places.insert(places.end(), list->files.begin(), list->files.end());
        }
    }
    std::error_code ignored;
    for (const auto& place : places) {
        // Only the ".update" names of places inside the folder are deleted, and the files in their
        // final places are never touched.
        if (LiesInside(programFolder, place)) fs::remove(StagingPath(place), ignored);
    }
    for (const char* name : {kUpdateList, kStagedDescription, kStagedSignature}) {
        fs::remove(programFolder / name, ignored);
    }
}

InstallResult InstallUpdate(const fs::path& programFolder, std::string_view publicKeyBase64,
                            std::string_view prefix) {
    InstallResult result;
    const std::optional<std::string> listText = ReadSmall(programFolder / kUpdateList, kListLimit);
    if (!listText) {
        DiscardUpdate(programFolder, prefix);
        // Without a readable list the program path stays unset.
        result.message = "Update.dat is missing: nothing was installed.";
        return result;
    }
    const std::optional<UpdateList> list = ParseUpdateDat(*listText);
    if (!list) return Refuse(programFolder, prefix, result, "Update.dat is malformed");
    // Set before the remaining checks, so the caller has the program path even when the install is
    // refused.
    result.program = programFolder / list->programName;

    // Everything is checked before the first file moves.
    const std::optional<std::string> text = ReadSmall(programFolder / kStagedDescription, kListLimit);
    // A signature file larger than kSignatureBytes is not read at all.
    const std::optional<std::string> signature = ReadSmall(programFolder / kStagedSignature, kSignatureBytes);
    if (!text || !signature || !VerifySignature(*text, *signature, publicKeyBase64)) {
        return Refuse(programFolder, prefix, result, "the update description has no valid signature");
    }
    const UpdateDescription description = ParseUpdateDescription(*text);
    const TargetList targets = ListTargets(programFolder, description, prefix, true);
    if (!targets.problem.empty()) return Refuse(programFolder, prefix, result, targets.problem);
    if (targets.places.empty() || description.files.size() != targets.places.size()) {
        return Refuse(programFolder, prefix, result, "the update description does not describe its files");
    }
    // Vector equality: the same paths in the same order.
    if (list->files != targets.places) {
        return Refuse(programFolder, prefix, result, "Update.dat does not list the described files");
    }
    for (std::size_t i = 0; i < targets.places.size(); ++i) {
        const fs::path staged = StagingPath(targets.places[i]);
        std::error_code error;
        const auto status = fs::symlink_status(staged, error);
        const std::optional<FileFacts> facts =
            fs::is_regular_file(status) ? ReadFileFacts(staged) : std::optional<FileFacts>();
        if (!facts) return Refuse(programFolder, prefix, result, "the downloaded file " + staged.string() + " is gone");
        if (*facts != description.files[i]) {
            return Refuse(programFolder, prefix, result,
                          "the downloaded file " + staged.string() + " is not the described file");
        }
    }

    // The replaced files are set aside first, then the new ones go in; any
    // failure puts the old state back.
    std::vector<fs::path> setAside;
    std::vector<fs::path> placed;
    std::error_code ignored;
    for (const auto& place : targets.places) {
        std::error_code error;
        // fs::status follows links here; a place that does not exist is a new file and nothing is
        // set aside for it.
        const auto status = fs::status(place, error);
        if (error || !fs::exists(status)) continue;
        // A replaced program keeps its run bits.
        fs::permissions(StagingPath(place), status.permissions(), fs::perm_options::replace, ignored);
        // A stale ".old" left by an earlier run is deleted first so that the rename can go
        // through.
        fs::remove(ReplacedPath(place), ignored);
        Rename(place, ReplacedPath(place), error);
        if (error) {
            // During this loop placed is still empty, so PutBack only moves the set-aside files
            // back.
            PutBack(placed, setAside);
            return Refuse(programFolder, prefix, result,
                          place.string() + " could not be replaced (" + error.message() + ")");
        }
        setAside.push_back(place);
    }
    for (const auto& place : targets.places) {
        std::error_code error;
        Rename(StagingPath(place), place, error);
        if (error) {
            PutBack(placed, setAside);
            return Refuse(programFolder, prefix, result,
                          place.string() + " could not be replaced (" + error.message() + ")");
        }
        placed.push_back(place);
    }
    // The old copies are deleted only once every new file is in place.
    for (const auto& place : setAside) fs::remove(ReplacedPath(place), ignored);
    // The staged files have been renamed by now, so this mainly deletes Update.dat, the
    // description and its signature.
    DiscardUpdate(programFolder, prefix);
    result.ok = true;
    return result;
}

}  // namespace tessary
