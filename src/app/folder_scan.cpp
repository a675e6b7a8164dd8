/*
 * Decides which folder entries "Add Folder" takes and in what order. AcceptedByFolderScan checks a
 * name's extension against kFolderExtensionList. FolderScanExtensions splits that same text into
 * distinct extensions, and FolderScanPatterns turns them into filter patterns, so the scan and the
 * dialog share one list. MediaFilesOfFolder lists a folder, keeps the accepted non-folder entries
 * and sorts them with NameOrderLess, which breaks CompareByName's ties by bytes.
 */
#include "app/folder_scan.h"

#include <algorithm>
#include <filesystem>

#include "platform/text.h"

namespace tessary {

bool AcceptedByFolderScan(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    // The last dot is used, so "a.b.MKV" tests ".mkv"; a name with no dot has no extension and is
    // refused.
    if (dot == std::string_view::npos) return false;
    const std::string extension = ToLowerAscii(fileName.substr(dot));
    return Contains(kFolderExtensionList, extension);
}

std::vector<std::string> FolderScanExtensions() {
    std::vector<std::string> extensions;
    std::string current;
    const auto flush = [&] {
        // Splitting "*.avi*.avm|" on '*' and '|' gives "", ".avi", ".avm", ""; the size test drops
        // the empty pieces, and the search keeps only the first ".mp2", which the list holds
        // twice.
        if (current.size() > 1 && std::find(extensions.begin(), extensions.end(), current) == extensions.end()) {
            extensions.push_back(current);
        }
        current.clear();
    };
    for (const char c : kFolderExtensionList) {
        if (c == '*' || c == '|') {
            flush();
        } else {
            current += c;
        }
    }
    // The last extension has no separator after it, so it is only added here.
    flush();
    return extensions;
}

std::string FolderScanPatterns() {
    std::string patterns;
    for (const std::string& extension : FolderScanExtensions()) {
        if (!patterns.empty()) patterns += ' ';
        // Each extension gives a lower and an upper form, so ".avi" adds "*.avi *.AVI".
        patterns += '*' + extension + " *" + ToUpperAscii(extension);
    }
    return patterns;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// <0, 0 or >0 as a comes before, with or after b by name (case and the
// leading zeros of numbers left aside).
int CompareByName(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Two digit runs meeting at the same place are compared as numbers, not character by
        // character.
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Numbers of any length: without their leading zeros, the longer
            // run of digits is the larger number.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            // After the zeros are skipped, the shorter run is the smaller number: in "clip_2"
            // against "clip_10" the runs have 1 and 2 digits, so the result is -1.
            if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
            // Runs of equal length compare by digits in the same order as by value; "007" and "7"
            // both become "7" and compare equal.
            if (const int order = a.substr(i, endA - i).compare(b.substr(j, endB - j)); order != 0) return order;
            i = endA;
            j = endB;
            continue;
        }
        // Only ASCII letters are folded, and bytes are compared unsigned, so non-ASCII bytes sort
        // after every ASCII character.
        const auto ca = static_cast<unsigned char>(FoldCase(a[i]));
        const auto cb = static_cast<unsigned char>(FoldCase(b[j]));
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter one comes first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

bool NameOrderLess(std::string_view a, std::string_view b) {
    const int order = CompareByName(a, b);
    if (order != 0) return order < 0;
    // The byte order settles names that CompareByName finds equal ("File" sorts before "file",
    // "07" before "7"), so no two distinct names tie in the sort.
    return a < b;
}

std::vector<std::string> MediaFilesOfFolder(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A folder that cannot be opened gives an empty list.
    if (error) return {};
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // An error while stepping to the next entry ends the listing but keeps the entries found
        // so far.
        if (error) break;
        const std::string name = it->path().filename().string();
        // The empty test guards name[0]; names starting with a dot are left out.
        if (name.empty() || name[0] == '.') continue;
        std::error_code kindError;
        // If the kind cannot be read, is_directory returns false, so such an entry is still tested
        // by its extension.
        if (it->is_directory(kindError)) continue;
        if (!AcceptedByFolderScan(name)) continue;
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return NameOrderLess(a.filename().native(), b.filename().native());
    });
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const std::filesystem::path& file : files) paths.push_back(file.string());
    return paths;
}

}  // namespace tessary
