/*
 * Parses the vendor's update description into a version, an announcement, an optional link, pairs
 * of download address and target line, and a size and SHA-256 for each file, and turns each pair
 * into a place inside the program folder. ListTargets runs DownloadTarget over every pair and
 * refuses places listed twice, places that clash with another's ".update" or ".old" working name,
 * and places nested in one another. The download dialog and the installer both call it on the same
 * description, so both get the same places in the same order. The start-up day counter and the
 * writer and reader of Update.dat are the other pieces both sides share.
 */
#include "prefs/update_logic.h"

#include <algorithm>
#include <ctime>

#include "platform/ini_file.h"
#include "platform/text.h"

namespace tessary {
namespace {

// Strips only spaces, tabs and CRs, and only at the two ends: "  a b\r" becomes "a b".
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// One CR is dropped at each line's end, and a final LF adds no empty line because the loop stops
// on empty text: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps its empty middle line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The lines after "<end>": "<files>", then "SIZE SHA256" for each file.
std::vector<FileFacts> ParseFileFacts(const std::vector<std::string_view>& lines) {
    std::vector<FileFacts> files;
    auto line = lines.begin();
    while (line != lines.end() && Trim(*line).empty()) ++line;
    // Blank lines before "<files>" are skipped; any other first line, or no line at all, gives an
    // empty list.
    if (line == lines.end() || Trim(*line) != "<files>") return {};
    for (++line; line != lines.end(); ++line) {
        const std::string_view text = Trim(*line);
        if (text.empty()) continue;
        const std::size_t space = text.find(' ');
        // Any malformed line empties the whole list instead of keeping the good lines, so the
        // list's count can no longer match the number of places and callers refuse it.
        if (space == std::string_view::npos) return {};
        std::int64_t size = 0;
        const std::optional<Sha256> sha = ParseHex(Trim(text.substr(space + 1)));
        // The size is the text before the first space and the digest the trimmed rest; a negative
        // size is refused before the cast to unsigned.
        if (!ParseInteger(text.substr(0, space), &size) || size < 0 || !sha) return {};
        files.push_back({static_cast<std::uint64_t>(size), *sha});
    }
    return files;
}

}  // namespace

double ParseVersion(std::string_view line) {
    std::string text(Trim(line));
    // The locale's separator is what the version was written with; "." is
    // taken as well, so that a comma locale still reads "2.1".
    const char separator = LocaleDecimalSeparator();
    // With ',' as the locale's separator, "2,1" becomes "2.1" and "2.1" stays as it is, so both
    // read as 2.1.
    if (separator != '.') std::replace(text.begin(), text.end(), separator, '.');
    double value = 0;
    // A line that does not parse reads as version 0.
    if (!ParseDecimal(text, &value)) return 0;
    return value;
}

UpdateDescription ParseUpdateDescription(std::string_view text) {
    UpdateDescription description;
    // Without any LF the whole text is the version line and rest is empty, so the description has
    // no download part.
    const std::size_t firstEnd = text.find('\n');
    description.version = ParseVersion(text.substr(0, firstEnd));
    const std::string_view rest = firstEnd == std::string_view::npos ? std::string_view() : text.substr(firstEnd + 1);

    constexpr std::string_view kDownload = "<download>";
    constexpr std::string_view kLink = "<link>";
    const std::size_t download = rest.find(kDownload);
    // Without the marker only the version is set: hasDownload stays false, and the announcement,
    // link and lists stay empty.
    if (download == std::string_view::npos) return description;
    description.hasDownload = true;

    const std::string_view announcement = rest.substr(0, download);
    const std::size_t link = announcement.find(kLink);
    if (link == std::string_view::npos) {
        description.announcement = std::string(announcement);
    } else {
        // The address runs to the announcement's end without its last
        // character, the line feed before "<download>".
        const std::size_t from = link + kLink.size();
        // Example: announcement "A\n<link> u\n" has size 11 and from 8, so length is 11 - 8 - 1 =
        // 2 and the link is " u", trimmed to "u"; with nothing after "<link>" the link is an empty
        // string but is still set.
        const std::size_t length = announcement.size() > from ? announcement.size() - from - 1 : 0;
        description.link = std::string(Trim(announcement.substr(from, length)));
        description.announcement = std::string(announcement.substr(0, link));
        // The text before "<link>" gets the announcement's last character again, here "A\n" plus
        // "\n".
        if (!announcement.empty()) description.announcement += announcement.back();
    }

    std::string_view list = rest.substr(download + kDownload.size());
    // Removes the line break after the marker, so the first line of the list is the first address.
    if (!list.empty() && list.front() == '\r') list.remove_prefix(1);
    if (!list.empty() && list.front() == '\n') list.remove_prefix(1);
    std::vector<std::string_view> lines = Lines(list);
    // Compared untrimmed, so only a line that is exactly "<end>" once Lines has dropped its CR
    // ends the list; " <end>" would be read as an address.
    const auto end = std::find(lines.begin(), lines.end(), std::string_view("<end>"));
    if (end != lines.end()) description.files = ParseFileFacts({end + 1, lines.end()});
    // With no "<end>" line this erases nothing, and every line belongs to the list.
    lines.erase(end, lines.end());
    while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
    // Lines pair up as address then target line; a lone last address gets an empty target line,
    // which DownloadTarget refuses whenever the prefix is not empty. Only the address is trimmed
    // here.
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        description.addresses.emplace_back(Trim(lines[i]));
        description.targets.emplace_back(i + 1 < lines.size() ? lines[i + 1] : std::string_view());
    }
    return description;
}

std::string WithFileFacts(std::string_view text, const std::vector<FileFacts>& files) {
    std::string result;
    bool ended = false;
    // Copies each line up to and including the first "<end>" with its ending made a single LF:
    // "v\r\n<download>\r\nu\r\nt\r\n" becomes "v\n<download>\nu\nt\n", then "<end>\n" and
    // "<files>\n" are added.
    for (std::string_view rest = text; !rest.empty() && !ended;) {
        const std::size_t lineEnd = rest.find('\n');
        std::string_view line = rest.substr(0, lineEnd);
        rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ended = line == "<end>";
        result += line;
        result += '\n';
    }
    if (!ended) result += "<end>\n";
    result += "<files>\n";
    for (const FileFacts& file : files) result += std::to_string(file.size) + " " + HexText(file.sha256) + "\n";
    return result;
}

bool IsWebAddress(std::string_view address) {
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (address.size() > scheme.size() && EqualsIgnoreCase(address.substr(0, scheme.size()), scheme)) {
            const char first = address[scheme.size()];
            return first != '/' && first != '\\';
        }
    }
    return false;
}

int IntervalDays(std::int64_t position) {
    if (position == 0) return 1;
    if (position == 2) return 30;
    return 7;
}

std::string TodayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form; the 16-byte buffer holds "YYYY-MM-DD" plus its NUL
    // for four-digit years.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

bool CountDayOfUse(Settings& settings, const std::string& today, std::int64_t intervalPosition) {
    const int interval = IntervalDays(intervalPosition);
    std::int64_t count = settings.DateCount();
    // Only the first start on a new day raises the count. With position 1 (7 days), the seventh
    // distinct day brings the count to 7, the result is true and the count goes back to 0. The
    // test below runs on every start, so a stored count at or above the interval is due even on a
    // second start the same day.
    if (settings.Date() != today) {
        ++count;
        settings.SetDateCount(count);
        settings.SetDate(today);
    }
    if (count < interval) return false;
    settings.SetDateCount(0);
    return true;
}

// Compares whole components after lexical normalisation, without touching the disk, so "/p/x/../a"
// lies inside "/p" while "/pa/x" does not. The path needs at least one component beyond the
// folder, so a folder does not lie inside itself.
bool LiesInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const std::filesystem::path base = folder.lexically_normal();
    const std::filesystem::path inner = path.lexically_normal();
    auto b = base.begin();
    auto p = inner.begin();
    for (; b != base.end(); ++b) {
        // A folder ending in a separator, such as "/p/", normalises with an empty last component,
        // which is skipped.
        if (b->empty()) continue;  // the trailing separator of the folder
        if (p == inner.end() || *p != *b) return false;
        ++p;
    }
    return p != inner.end();
}

std::optional<std::filesystem::path> DownloadTarget(const std::filesystem::path& programFolder,
                                                    std::string_view address, std::string_view targetLine,
                                                    std::string_view prefix) {
    if (!IsWebAddress(address)) return std::nullopt;
    // The prefix is compared ignoring case against the untrimmed target line, so blanks in front
    // of the prefix make it fail.
    if (targetLine.size() < prefix.size() || !EqualsIgnoreCase(targetLine.substr(0, prefix.size()), prefix)) {
        return std::nullopt;
    }
    std::string folder(Trim(targetLine.substr(prefix.size())));
    // Backslashes become slashes and one leading slash is dropped, so "PREFIX\bin" and
    // "PREFIX/bin" both give "bin".
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
    const std::filesystem::path relative(folder);
    // A second leading slash, as in "//bin", is still there after the one that was dropped and is
    // refused.
    if (relative.is_absolute() || (!folder.empty() && folder.front() == '/')) return std::nullopt;
    for (const auto& part : relative) {
        // Any ".." component is refused, even one that would still end inside the folder.
        if (part == "..") return std::nullopt;
    }

    const std::size_t slash = address.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    // Control characters in the name are refused as well.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; })) {
        return std::nullopt;
    }
    const std::filesystem::path target = (programFolder / relative / std::string(name)).lexically_normal();
    // This final test runs on the joined and normalised path, whatever the text tests above let
    // through.
    if (!LiesInside(programFolder, target)) return std::nullopt;
    return target;
}

std::filesystem::path StagingPath(const std::filesystem::path& target) {
    std::filesystem::path staged = target;
    // The suffix is added to the whole name: "app" becomes "app.update" and "a.bin" becomes
    // "a.bin.update".
    staged += ".update";
    return staged;
}

std::filesystem::path ReplacedPath(const std::filesystem::path& target) {
    std::filesystem::path replaced = target;
    replaced += ".old";
    return replaced;
}

TargetList ListTargets(const std::filesystem::path& programFolder, const UpdateDescription& description,
                       std::string_view prefix, bool onDisk) {
    TargetList list;
    const std::size_t count = description.addresses.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& address = description.addresses[i];
        // A missing target line counts as empty.
        const std::string target = i < description.targets.size() ? description.targets[i] : std::string();
        const std::optional<std::filesystem::path> place = DownloadTarget(programFolder, address, target, prefix);
        if (!place) {
            // The first bad pair ends the list, and places holds only the pairs accepted before
            // it, so callers check problem first.
            list.problem = address + " (" + target + ") does not go into the program folder";
            return list;
        }
        // Every new place is tested against each earlier one, in both directions.
        for (const auto& earlier : list.places) {
            if (earlier == *place) {
                list.problem = place->string() + " is listed twice";
                return list;
            }
            // The upgrader's working names of one file must not be another file.
            if (StagingPath(earlier) == *place || ReplacedPath(earlier) == *place ||
                StagingPath(*place) == earlier || ReplacedPath(*place) == earlier) {
                list.problem = place->string() + " collides with the working names of " + earlier.string();
                return list;
            }
            // Example: "bin" and "bin/x" cannot both be files.
            if (LiesInside(earlier, *place) || LiesInside(*place, earlier)) {
                list.problem = place->string() + " and " + earlier.string() + " lie one inside the other";
                return list;
            }
        }
        if (onDisk) {
            std::error_code error;
            // symlink_status does not follow links, so a link at the place is not a regular file
            // and is refused; a place that does not exist yet passes as a new file.
            const auto status = std::filesystem::symlink_status(*place, error);
            if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
                list.problem = place->string() + " is a folder or another non-file";
                return list;
            }
        }
        list.places.push_back(*place);
    }
    return list;
}

std::string UpdateDatText(const std::string& programName, const std::vector<std::filesystem::path>& files) {
    // The CR of each CR LF ending is dropped again by Lines when ParseUpdateDat reads the text
    // back.
    std::string text = programName + "\r\n";
    for (const auto& file : files) text += file.string() + "\r\n";
    return text;
}

std::optional<UpdateList> ParseUpdateDat(std::string_view text) {
    std::vector<std::string_view> lines = Lines(text);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) return std::nullopt;
    UpdateList list;
    list.programName = std::string(lines.front());
    // Besides empty, "." and "..", only a name containing '/' is refused.
    if (list.programName.empty() || list.programName == "." || list.programName == ".." ||
        list.programName.find('/') != std::string::npos) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::filesystem::path file{std::string(lines[i])};
        // Any line after the first that is not an absolute path makes the whole list invalid.
        if (!file.is_absolute()) return std::nullopt;
        list.files.push_back(file);
    }
    return list;
}

}  // namespace tessary
