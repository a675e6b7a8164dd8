#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/task_record.h"
#include "platform/ini_file.h"
#include "profiles/format.h"

namespace tessary {

// What start-up shows when the catalogue cannot be loaded; the program ends.
inline constexpr const char* kRequiredFilesMissing =
    "Can not find required files, please reinstall!";

inline constexpr const char* kCatalogueFileName = "format.dat";
inline constexpr const char* kUserProfilesFileName = "User.ini";
// User.ini holds sections "Save_1" (newest) to "Save_20".
inline constexpr int kUserProfileSections = 20;
// Category that saved user profiles always get.
inline constexpr int kUserCategory = 3;

enum class CatalogueStatus {
    Loaded,
    FileMissing,     // format.dat does not exist
    Unreadable,      // it exists but cannot be read
    LinesRunOut,     // the lines end before the "</Product>" end line
    NotAnInteger,    // an integer field holds something else
    FirstLineShort,  // a profile's first line has fewer than five quoted values
    NoProfile,       // the end line comes before any profile
};

// Outcome of loading. Any status but Loaded means the catalogue was refused
// as a whole; start-up then shows kRequiredFilesMissing and ends.
struct CatalogueLoadResult {
    CatalogueStatus status = CatalogueStatus::Loaded;
    int line = 0;        // line of format.dat (from 1) where reading stopped; 0 if none
    std::string detail;  // a readable account of the fault, for logs and tests

    bool ok() const { return status == CatalogueStatus::Loaded; }
};

// One entry of the "User Defined" submenu: the user profile linked to a
// User.ini section, newest section first.
struct UserProfileEntry {
    int section = 0;  // 1 to 20
    int index = -1;   // catalogue index of the in-memory profile
    std::string name;
};

// The catalogue of output profiles: the records of format.dat (indices 0 to
// CatalogueLast) followed by the user profiles. It lives as long as the main
// window; records are only ever appended, so an index stays valid for the
// whole run.
class Catalogue {
public:
    // format.dat and User.ini of the program folder.
    CatalogueLoadResult Load();
    // On failure the catalogue keeps what it held before (nothing, at
    // start-up): a partly read catalogue is never kept.
    CatalogueLoadResult Load(const std::filesystem::path& formatDat,
                             const std::filesystem::path& userIni);

    // Reads the text of a format.dat: the line-positional layout, then the
    // stable sort by category and the renumbering of the categories.
    static CatalogueLoadResult ParseCatalogueText(std::string_view content,
                                                  std::vector<TFormat>* profiles);

    const std::vector<TFormat>& profiles() const { return profiles_; }
    int size() const { return static_cast<int>(profiles_.size()); }
    bool IsValidIndex(int k) const { return k >= 0 && k < size(); }
    // Profile k; k must be a valid index.
    const TFormat& Profile(int k) const { return profiles_.at(static_cast<std::size_t>(k)); }
    TFormat& Profile(int k) { return profiles_.at(static_cast<std::size_t>(k)); }

    // Index of the last record read from format.dat; -1 before loading.
    int CatalogueLast() const { return catalogueLast_; }
    // A profile of User.ini (or saved in this run) rather than of format.dat.
    bool IsUserProfile(int k) const { return k > catalogueLast_; }

    // The first time a profile's parameters are shown, an empty encoder list
    // of it becomes the single item "Default".
    void UseDefaultEncoderLists(int k);

    // Appends a record and returns its index.
    int AppendProfile(TFormat profile);

    // Catalogue index of the in-memory profile belonging to each User.ini
    // section ("Save_1" at [0]); -1 for an empty section.
    const std::array<int, kUserProfileSections>& UserSectionLinks() const {
        return userSectionLinks_;
    }
    // The "User Defined" submenu: linked sections 1 to 20 in order.
    std::vector<UserProfileEntry> UserDefinedEntries() const;

    // "Save as": saves the parameters of `target` under `name` as the newest
    // user profile. User.ini's sections "Save_1".."Save_19" move down to
    // "Save_2".."Save_20" (the old "Save_20" is dropped), "Save_1" receives
    // the profile, and a new record (a copy of the target's catalogue profile
    // with the target's values) is made. The user profiles then stand in the
    // order the next start reads them (User.ini's, newest first, right after
    // the format.dat profiles), so indices stored in Setup.ini keep naming the
    // same profiles across a restart; a profile pushed out of User.ini leaves
    // the catalogue. `renumbered` (when given) receives, for every index of
    // the catalogue before the save (and the new record's own), its index now
    // (-1: gone); callers move the indices they hold with it.
    // Returns the new record's index, or -1 when the target's profile is not
    // a format.dat profile or User.ini could not be written; then neither the
    // file nor the catalogue has changed.
    int SaveUserProfile(const TTree& target, const std::string& name, std::vector<int>* renumbered = nullptr);
    int SaveUserProfile(const std::filesystem::path& userIni, const TTree& target, const std::string& name,
                        std::vector<int>* renumbered = nullptr);

private:
    void AppendUserProfiles(const IniFile& userIni);

    std::vector<TFormat> profiles_;
    int catalogueLast_ = -1;
    std::array<int, kUserProfileSections> userSectionLinks_{};
    std::filesystem::path userIniPath_;
};

// "Save_" followed by n.
std::string UserSectionName(int n);

}  // namespace tessary
