#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// A settings file in the classic INI layout: "[Section]" lines and "Key=Value"
// lines, names matched without regard to case, text in UTF-8.
//
// The file is read once into an index of its sections and keys, and read
// again only when it changed on disk (another identity, length or time of
// change: another program, or a second copy of this one, wrote it), so that
// a key read costs a look at the file's facts, not a read of the file. Every
// write goes to disk at once, replacing only that key's line (or adding the
// section and key where they are missing). Reading never writes, so a default
// stays a default until the user changes the value.
//
// A file that is there but cannot be read (no permission, a folder in its
// place) gives every key's default and is never written: writing it would
// replace what the user has with only the keys written since. ReadProblem()
// says why.
//
// The const members may be called from several threads at once.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path);
    // A file read over another: a key missing from path is read from
    // underneath (an installation's shared file below a user's own). Writes
    // go to path only.
    IniFile(std::filesystem::path path, std::filesystem::path underneath);
    ~IniFile();
    // A copy reads the files again when it is first used.
    IniFile(const IniFile& other);
    IniFile& operator=(const IniFile& other);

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

    // Why the file (path, not the one underneath) is there but cannot be
    // read, in the system's words ("Permission denied"); empty when it can be
    // read or is not there at all.
    std::string ReadProblem() const;

    // Each write goes to disk before it returns; false when the file could not
    // be written or could not be read (the file on disk is then unchanged).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteFloat(std::string_view section, std::string_view key, double value);
    // Removes a whole section with its keys.
    bool EraseSection(std::string_view section);

private:
    class Index;
    // The key's value in this file, else in the one underneath.
    bool Find(std::string_view section, std::string_view key, std::string* value) const;
    // The lines of path as they are on disk now; false (nothing to write
    // over) when it cannot be read.
    bool CurrentLines(std::vector<std::string>* lines) const;
    bool WriteLines(const std::vector<std::string>& lines);
    // Index of the key's line, or -1.
    static long FindKey(const std::vector<std::string>& lines, std::string_view section,
                        std::string_view key, std::string* value);

    std::filesystem::path path_;
    std::filesystem::path underneath_;
    std::unique_ptr<Index> index_;       // of path_
    std::unique_ptr<Index> underIndex_;  // of underneath_; null without one
};

// Parses a whole decimal integer (optional sign, digits, surrounding blanks
// allowed). Returns false for anything else, including overflow.
bool ParseInteger(std::string_view text, std::int64_t* value);
// Parses a whole decimal number with "." as separator.
bool ParseDecimal(std::string_view text, double* value);

}  // namespace tessary
