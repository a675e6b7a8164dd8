#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "prefs/signature.h"

namespace tessary {

// The program's version as the update check compares it; the about box shows
// it.
inline constexpr const char* kProgramVersion = "2.0";

// A version line: a decimal number with the locale's separator or ".";
// anything else counts as 0.
double ParseVersion(std::string_view line);

// The update description the vendor's server holds: the newest version, an
// announcement, and either a web page to open or files to download.
struct UpdateDescription {
    double version = 0;
    // The marker "<download>" was there.
    bool hasDownload = false;
    // The text shown to the user (without the "<link>" part).
    std::string announcement;
    // The address after "<link>", when the announcement has one.
    std::optional<std::string> link;
    // Download addresses and their target lines, in pairs.
    std::vector<std::string> addresses;
    std::vector<std::string> targets;
    // The signed facts of each listed file, in the list's order: the lines
    // after "<end>" that follow the line "<files>", each "SIZE SHA256".
    // Empty when the section is missing or any of its lines is malformed.
    std::vector<FileFacts> files;
};
UpdateDescription ParseUpdateDescription(std::string_view text);

// The description with its file facts: the text up to its "<end>" line
// (added when missing; any later lines are dropped), then "<files>" and one
// "SIZE SHA256" line per file.
std::string WithFileFacts(std::string_view text, const std::vector<FileFacts>& files);

// True for an "http://" or "https://" address with a host.
bool IsWebAddress(std::string_view address);

// Days of use between automatic checks for an interval position: 0 every day,
// 2 every month, anything else every week.
int IntervalDays(std::int64_t position);
// Today's local date, "YYYY-MM-DD".
std::string TodayText();
// Counts a day of use at start-up: the first start on a new day raises
// "Date_count" and stores the day; when the count reaches the interval it is
// reset to 0 and the result is true (the check is due, if it is switched on).
bool CountDayOfUse(Settings& settings, const std::string& today, std::int64_t intervalPosition);

// Where a downloaded file goes: program folder + the target line's folder
// (after the prefix) + the address's file name. Nothing when the address is
// not a web address, the target line does not start with the prefix, or the
// result would leave the program folder (an absolute folder, "..", a file
// name with separators or none at all).
std::optional<std::filesystem::path> DownloadTarget(const std::filesystem::path& programFolder,
                                                    std::string_view address, std::string_view targetLine,
                                                    std::string_view prefix);

// Every place the description's files go to, in its order, or why the list
// cannot be installed as one: a file whose place leaves the program folder,
// a place listed twice, a place inside another listed place, or (with
// onDisk) a place that is a folder, or anything but a file, on the disk.
struct TargetList {
    std::vector<std::filesystem::path> places;
    std::string problem;  // empty when every place is good
};
TargetList ListTargets(const std::filesystem::path& programFolder, const UpdateDescription& description,
                       std::string_view prefix, bool onDisk);

// A file is downloaded beside its final place under this name; the upgrader
// renames it into place.
std::filesystem::path StagingPath(const std::filesystem::path& target);
// Where the upgrader keeps a replaced file until every file is in place.
std::filesystem::path ReplacedPath(const std::filesystem::path& target);

// The verified description of a download and its signature are kept in the
// program folder under these names while the update is under way, for the
// upgrader to check the files against.
inline constexpr const char* kStagedDescription = "Update.txt";
inline constexpr const char* kStagedSignature = "Update.txt.sig";
inline constexpr const char* kUpdateList = "Update.dat";

// Update.dat: the program's file name, then the full path of every
// downloaded file, each line ending in CR LF.
std::string UpdateDatText(const std::string& programName, const std::vector<std::filesystem::path>& files);

struct UpdateList {
    std::string programName;
    std::vector<std::filesystem::path> files;
};
// Nothing when the text is not a valid list: no program name, a name with a
// separator, or a line that is not an absolute path.
std::optional<UpdateList> ParseUpdateDat(std::string_view text);

// True when path lies inside folder (after resolving "." and "..").
bool LiesInside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace tessary
