#include "platform/ini_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/text.h"

namespace tessary {
namespace {

std::string_view Trim(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// "[Name]" gives Name; other lines give false.
bool SectionName(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(line.substr(1, close - 1));
    return true;
}

bool KeyLine(std::string_view line, std::string_view* key, std::string_view* value) {
    const auto trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return false;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return true;
}

// A value written in double quotes reads without them, as the platform's
// profile functions do.
std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

}  // namespace

bool ParseInteger(std::string_view text, std::int64_t* value) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    *value = parsed;
    return true;
}

bool ParseDecimal(std::string_view text, double* value) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}
IniFile::IniFile(std::filesystem::path path, std::filesystem::path underneath)
    : path_(std::move(path)), underneath_(std::move(underneath)) {}

std::vector<std::string> IniFile::ReadLines() const {
    std::vector<std::string> lines;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    // A byte-order mark at the start would hide the first section's name.
    if (!lines.empty() && lines.front().rfind("\xEF\xBB\xBF", 0) == 0) {
        lines.front().erase(0, 3);
    }
    return lines;
}

bool IniFile::WriteLines(const std::vector<std::string>& lines) const {
    // A process killed in the middle, or a full disk, leaves the old file or
    // the new one, never a truncated one.
    std::string content;
    for (const auto& line : lines) {
        content += line;
        content += "\r\n";
    }
    return ReplaceFileContent(path_, content);
}

long IniFile::FindKey(const std::vector<std::string>& lines, std::string_view section,
                      std::string_view key, std::string* value) {
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i], &name)) {
            inSection = EqualsIgnoreCase(name, section);
            continue;
        }
        if (!inSection) continue;
        std::string_view lineKey, lineValue;
        if (KeyLine(lines[i], &lineKey, &lineValue) && EqualsIgnoreCase(lineKey, key)) {
            if (value) *value = Unquote(lineValue);
            return static_cast<long>(i);
        }
    }
    return -1;
}

bool IniFile::Find(std::string_view section, std::string_view key, std::string* value) const {
    if (FindKey(ReadLines(), section, key, value) >= 0) return true;
    return !underneath_.empty() && FindKey(IniFile(underneath_).ReadLines(), section, key, value) >= 0;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    std::string value;
    if (!Find(section, key, &value)) return std::string(fallback);
    return value;
}

std::int64_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int64_t fallback) const {
    std::string text;
    if (!Find(section, key, &text)) return fallback;
    std::int64_t value = 0;
    return ParseInteger(text, &value) ? value : fallback;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double fallback) const {
    std::string text;
    if (!Find(section, key, &text)) return fallback;
    double value = 0;
    return ParseDecimal(text, &value) ? value : fallback;
}

bool IniFile::SectionExists(std::string_view section) const {
    for (const auto& line : ReadLines()) {
        std::string_view name;
        if (SectionName(line, &name) && EqualsIgnoreCase(name, section)) return true;
    }
    return !underneath_.empty() && IniFile(underneath_).SectionExists(section);
}

bool IniFile::KeyExists(std::string_view section, std::string_view key) const {
    return Find(section, key, nullptr);
}

bool IniFile::WriteString(std::string_view section, std::string_view key,
                          std::string_view value) {
    auto lines = ReadLines();
    // Reading trims blanks around a value and takes one pair of quotes off:
    // a value that would lose either is written in quotes, so that it reads
    // back as it was (a folder name ending in a space stays that folder).
    const bool quoted = !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                                           value.back() == '\t' ||
                                           (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    std::string newLine = std::string(key) + "=" + (quoted ? "\"" + std::string(value) + "\"" : std::string(value));
    // A line break inside a value would start a new key; keep it on one line.
    for (auto& c : newLine) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    const long at = FindKey(lines, section, key, nullptr);
    if (at >= 0) {
        lines[static_cast<std::size_t>(at)] = newLine;
        return WriteLines(lines);
    }
    // Add the key at the end of the section's last key line, or add the section.
    long sectionStart = -1;
    long insertAt = -1;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i], &name)) {
            if (inSection) break;
            inSection = EqualsIgnoreCase(name, section);
            if (inSection) {
                sectionStart = static_cast<long>(i);
                insertAt = static_cast<long>(i) + 1;
            }
            continue;
        }
        if (inSection && !Trim(lines[i]).empty()) insertAt = static_cast<long>(i) + 1;
    }
    if (sectionStart < 0) {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(newLine);
    } else {
        lines.insert(lines.begin() + insertAt, newLine);
    }
    return WriteLines(lines);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    return WriteString(section, key, DecimalText(value));
}

bool IniFile::EraseSection(std::string_view section) {
    auto lines = ReadLines();
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    bool inSection = false;
    bool found = false;
    for (auto& line : lines) {
        std::string_view name;
        if (SectionName(line, &name)) {
            inSection = EqualsIgnoreCase(name, section);
            found = found || inSection;
        }
        if (!inSection) kept.push_back(std::move(line));
    }
    if (!found) return true;
    return WriteLines(kept);
}

}  // namespace tessary
