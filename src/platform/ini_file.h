#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// A settings file in the classic INI layout: "[Section]" lines and "Key=Value"
// lines, names matched without regard to case, text in UTF-8.
//
// The store keeps nothing in memory between calls: every read opens the file,
// every write rewrites it at once, replacing only that key's line (or adding
// the section and key where they are missing). Reading never writes, so a
// default stays a default until the user changes the value.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path);
    // A file read over another: a key missing from path is read from
    // underneath (an installation's shared file below a user's own). Writes
    // go to path only.
    IniFile(std::filesystem::path path, std::filesystem::path underneath);

    const std::filesystem::path& path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // A decimal integer with an optional sign; anything else gives the fallback.
    std::int64_t ReadInteger(std::string_view section, std::string_view key,
                             std::int64_t fallback) const;
    // An integer: 0 is false, any other integer true; missing or unreadable
    // values give the fallback.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
    // A decimal number with "." as the separator; anything else gives the fallback.
    double ReadFloat(std::string_view section, std::string_view key, double fallback) const;

    bool SectionExists(std::string_view section) const;
    bool KeyExists(std::string_view section, std::string_view key) const;

    // Each write goes to disk before it returns; false when the file could not
    // be written (the file on disk is then unchanged).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteFloat(std::string_view section, std::string_view key, double value);
    // Removes a whole section with its keys.
    bool EraseSection(std::string_view section);

private:
    std::vector<std::string> ReadLines() const;
    // The key's value in this file, else in the one underneath.
    bool Find(std::string_view section, std::string_view key, std::string* value) const;
    bool WriteLines(const std::vector<std::string>& lines) const;
    // Index of the key's line, or -1.
    static long FindKey(const std::vector<std::string>& lines, std::string_view section,
                        std::string_view key, std::string* value);

    std::filesystem::path path_;
    std::filesystem::path underneath_;
};

// Parses a whole decimal integer (optional sign, digits, surrounding blanks
// allowed). Returns false for anything else, including overflow.
bool ParseInteger(std::string_view text, std::int64_t* value);
// Parses a whole decimal number with "." as separator.
bool ParseDecimal(std::string_view text, double* value);

}  // namespace tessary
