#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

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

// The file's lines and where each section and key is, as of the file's facts
// on disk when it was read. Guarded by its own lock: the const readers of an
// IniFile may run on several threads.
class IniFile::Index {
public:
    explicit Index(std::filesystem::path path) : path_(std::move(path)) {}

    struct State {
        std::string problem;  // why the file that is there cannot be read; empty when it can
        std::vector<std::string> lines;
        std::unordered_map<std::string, std::size_t> keys;  // IndexKey(section, key) -> its first line
        std::unordered_set<std::string> sections;           // lower-case names
    };

    // use(state), with the state of the file as it is on disk now.
    template <typename Use>
    auto With(Use use) {
        std::lock_guard lock(mutex_);
        Refresh();
        return use(static_cast<const State&>(state_));
    }

    // After lines were written to the file: they are its content now.
    void Written(std::vector<std::string> lines) {
        std::lock_guard lock(mutex_);
        state_ = State{};
        state_.lines = std::move(lines);
        Build();
        struct stat facts {};
        stamp_ = ::stat(path_.c_str(), &facts) == 0 ? StampOf(facts) : Stamp{};
        loaded_ = stamp_.present;
    }

    static std::string IndexKey(std::string_view section, std::string_view key) {
        std::string text = ToLowerAscii(section);
        text += '\0';
        text += ToLowerAscii(key);
        return text;
    }

private:
    // What tells that the file changed: a replacement (another identity), a
    // write in place (length, time of change), a change of its permissions
    // (time of status change). Times in nanoseconds where the file system
    // keeps them.
    struct Stamp {
        bool present = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const struct stat& facts) {
        Stamp stamp;
        stamp.present = true;
        stamp.device = facts.st_dev;
        stamp.inode = facts.st_ino;
        stamp.size = facts.st_size;
        stamp.modifiedNs = std::int64_t{facts.st_mtim.tv_sec} * 1000000000 + facts.st_mtim.tv_nsec;
        stamp.changedNs = std::int64_t{facts.st_ctim.tv_sec} * 1000000000 + facts.st_ctim.tv_nsec;
        return stamp;
    }

    // Under mutex_.
    void Refresh() {
        struct stat facts {};
        if (::stat(path_.c_str(), &facts) != 0) {
            const int code = errno;
            if (code == ENOENT || code == ENOTDIR) {
                if (!loaded_ || stamp_.present || !state_.problem.empty()) {
                    state_ = State{};
                    stamp_ = Stamp{};
                    loaded_ = true;
                }
                return;
            }
            state_ = State{};
            state_.problem = std::strerror(code);
            stamp_ = Stamp{};
            loaded_ = false;  // looked at again next time
            return;
        }
        if (loaded_ && StampOf(facts) == stamp_) return;
        Load();
    }

    // Under mutex_.
    void Load() {
        state_ = State{};
        loaded_ = true;
        stamp_ = Stamp{};
        // Not blocking: a pipe in the file's place must not hold the program.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            const int code = errno;
            if (code == ENOENT || code == ENOTDIR) return;
            state_.problem = std::strerror(code);
            struct stat facts {};
            if (::stat(path_.c_str(), &facts) == 0) stamp_ = StampOf(facts);
            return;
        }
        struct stat facts {};
        std::string content;
        if (::fstat(fd, &facts) != 0) {
            state_.problem = std::strerror(errno);
        } else if (!S_ISREG(facts.st_mode)) {
            state_.problem = S_ISDIR(facts.st_mode) ? std::strerror(EISDIR) : "not a regular file";
            stamp_ = StampOf(facts);
        } else {
            stamp_ = StampOf(facts);
            content.resize(static_cast<std::size_t>(std::max<off_t>(facts.st_size, 0)));
            std::size_t have = 0;
            for (;;) {
                if (have == content.size()) content.resize(std::max<std::size_t>(content.size() * 2, 4096));
                const ssize_t got = ::read(fd, content.data() + have, content.size() - have);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    state_.problem = std::strerror(errno);
                    break;
                }
                if (got == 0) break;
                have += static_cast<std::size_t>(got);
            }
            content.resize(have);
        }
        ::close(fd);
        if (!state_.problem.empty()) return;
        SplitLines(content);
        Build();
    }

    // Lines as std::getline gives them, without a line end's "\r"; a
    // byte-order mark at the start would hide the first section's name.
    void SplitLines(std::string_view content) {
        std::vector<std::string>& lines = state_.lines;
        lines.reserve(static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
        std::size_t from = 0;
        while (from < content.size()) {
            std::size_t end = content.find('\n', from);
            if (end == std::string_view::npos) end = content.size();
            std::string_view line = content.substr(from, end - from);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.emplace_back(line);
            from = end + 1;
        }
        if (!lines.empty() && lines.front().rfind("\xEF\xBB\xBF", 0) == 0) lines.front().erase(0, 3);
    }

    // Under mutex_: the sections and keys of state_.lines. A key before any
    // section belongs to none; of a key given twice in a section (or in two
    // sections of the same name) the first counts.
    void Build() {
        state_.keys.reserve(state_.lines.size());
        bool inSection = false;
        std::string wanted;  // the section's name and '\0', then a key: IndexKey without its allocations
        std::size_t sectionLength = 0;
        for (std::size_t i = 0; i < state_.lines.size(); ++i) {
            std::string_view name;
            if (SectionName(state_.lines[i], &name)) {
                wanted = ToLowerAscii(name);
                state_.sections.insert(wanted);
                wanted += '\0';
                sectionLength = wanted.size();
                inSection = true;
                continue;
            }
            std::string_view key, value;
            if (!inSection || !KeyLine(state_.lines[i], &key, &value)) continue;
            wanted.resize(sectionLength);
            for (const char c : key) wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            state_.keys.emplace(wanted, i);
        }
    }

    const std::filesystem::path path_;
    std::mutex mutex_;
    bool loaded_ = false;
    Stamp stamp_;
    State state_;
};

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)), index_(std::make_unique<Index>(path_)) {}
IniFile::IniFile(std::filesystem::path path, std::filesystem::path underneath)
    : path_(std::move(path)),
      underneath_(std::move(underneath)),
      index_(std::make_unique<Index>(path_)),
      underIndex_(std::make_unique<Index>(underneath_)) {}
IniFile::~IniFile() = default;
IniFile::IniFile(const IniFile& other)
    : path_(other.path_),
      underneath_(other.underneath_),
      index_(std::make_unique<Index>(path_)),
      underIndex_(other.underIndex_ ? std::make_unique<Index>(underneath_) : nullptr) {}
IniFile& IniFile::operator=(const IniFile& other) {
    if (this == &other) return *this;
    path_ = other.path_;
    underneath_ = other.underneath_;
    index_ = std::make_unique<Index>(path_);
    underIndex_ = other.underIndex_ ? std::make_unique<Index>(underneath_) : nullptr;
    return *this;
}

bool IniFile::CurrentLines(std::vector<std::string>* lines) const {
    return index_->With([&](const Index::State& state) {
        if (!state.problem.empty()) return false;
        *lines = state.lines;
        return true;
    });
}

bool IniFile::WriteLines(const std::vector<std::string>& lines) {
    // A process killed in the middle, or a full disk, leaves the old file or
    // the new one, never a truncated one.
    std::string content;
    for (const auto& line : lines) {
        content += line;
        content += "\r\n";
    }
    if (!ReplaceFileContent(path_, content)) return false;
    index_->Written(lines);
    return true;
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
    const std::string wanted = Index::IndexKey(section, key);
    const auto lookUp = [&](const Index::State& state) {
        const auto found = state.keys.find(wanted);
        if (found == state.keys.end()) return false;
        std::string_view lineKey, lineValue;
        KeyLine(state.lines[found->second], &lineKey, &lineValue);
        if (value) *value = Unquote(lineValue);
        return true;
    };
    if (index_->With(lookUp)) return true;
    return underIndex_ && underIndex_->With(lookUp);
}

std::string IniFile::ReadProblem() const {
    return index_->With([](const Index::State& state) { return state.problem; });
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
    const std::string wanted = ToLowerAscii(section);
    const auto lookUp = [&](const Index::State& state) { return state.sections.count(wanted) != 0; };
    return index_->With(lookUp) || (underIndex_ && underIndex_->With(lookUp));
}

bool IniFile::KeyExists(std::string_view section, std::string_view key) const {
    return Find(section, key, nullptr);
}

bool IniFile::WriteString(std::string_view section, std::string_view key,
                          std::string_view value) {
    std::vector<std::string> lines;
    if (!CurrentLines(&lines)) return false;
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
    std::vector<std::string> lines;
    if (!CurrentLines(&lines)) return false;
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
