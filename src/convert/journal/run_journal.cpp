/*
 * Keeps a journal, per output folder, of which inputs were converted into which outputs, so that a
 * later run can skip finished work and clear away what an interrupted run left behind. Each run
 * appends checksummed, tab-separated records to its own locked run log. When a journal is opened,
 * the logs of runs that have ended (nobody holds their lock) are merged into done.log: unfinished
 * outputs are deleted, and only records still worth knowing are kept. In memory, known_ holds
 * done.log, then the other runs' logs, then this run's own records, in that order, so later
 * records decide the answers of FinishedOutput, FailedBefore and IsRecordedOutput. Open must come
 * first.
 */
#include "convert/journal/run_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "platform/record_text.h"
#include "platform/program_folder.h"

namespace tessary {
namespace {

using namespace record_text;

namespace fs = std::filesystem;

// Every header line begins with these two fields; a log whose first line differs is treated as
// damaged.
constexpr const char* kMagic = "tessary-journal";
constexpr const char* kVersion = "1";
constexpr const char* kDoneLog = "done.log";
constexpr const char* kLockFile = "lock";

// The fallback covers values outside the five enumerators.
const char* StateName(RecordState state) {
    switch (state) {
        case RecordState::Started: return "started";
        case RecordState::Part: return "part";
        case RecordState::Done: return "done";
        case RecordState::Failed: return "failed";
        case RecordState::Removed: return "removed";
    }
    return "started";
}

// The inverse of StateName, found by a linear scan; an unknown name makes the whole line
// unparsable.
std::optional<RecordState> StateOfName(std::string_view name) {
    for (const RecordState state : {RecordState::Started, RecordState::Part, RecordState::Done, RecordState::Failed,
                                    RecordState::Removed}) {
        if (name == StateName(state)) return state;
    }
    return std::nullopt;
}

// The header line of every log: names the output folder the journal is for.
std::string HeaderLine(const std::string& outputFolder) {
    // The folder path sits in the header even though the journal folder is already named by its
    // hash, so a log written for another folder under the same hash fails the exact header
    // comparison in ParseLog.
    const std::string body = std::string(kMagic) + "\t" + kVersion + "\t" + Escape(outputFolder);
    return body + "\t" + Hex64(Fnv1a(body)) + "\n";
}

// The body of a checked line (without its checksum), or nothing.
std::optional<std::string_view> CheckedBody(std::string_view line) {
    // The checksum is whatever follows the last tab; a line without a tab, or one whose hex text
    // does not match the checksum of the rest, yields nothing.
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const std::string_view body = line.substr(0, tab);
    if (line.substr(tab + 1) != Hex64(Fnv1a(body))) return std::nullopt;
    return body;
}

// damagedLine is the 1-based number of the first line that failed; callers ignore records whenever
// damaged is set.
struct LogContent {
    bool damaged = false;
    std::size_t damagedLine = 0;
    std::vector<JournalRecord> records;
};

// Loops over short writes and retries after EINTR; a zero-byte write or any other error gives
// false.
bool WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads to end of file in 64 KiB pieces; a read error simply ends the text.
std::string ReadFd(int fd) {
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Empty text (such as a missing done.log) is an undamaged log with no records. For the text
// "H\nR1\nR2" with a valid header H, only R1 is read, because R2 has no line end.
LogContent ParseLog(const std::string& text, const std::string& outputFolder) {
    LogContent content;
    std::size_t start = 0;
    std::size_t number = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A last line without its end: a write cut short, left out.
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (number == 1) {
            // The header must match byte for byte the header of this output folder.
            if (line + "\n" != HeaderLine(outputFolder)) {
                content.damaged = true;
                content.damagedLine = number;
                return content;
            }
            continue;
        }
        // ParseJournalLine requires the line end, so it is put back here.
        auto record = ParseJournalLine(line + "\n");
        if (!record) {
            content.damaged = true;
            content.damagedLine = number;
            return content;
        }
        content.records.push_back(std::move(*record));
    }
    return content;
}

// Flushes the directory entry so that a created or renamed file survives a crash; a folder that
// cannot be opened is passed over.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Holds a lock on the journal folder's lock file for its life.
class FolderLock {
public:
    // The operation is LOCK_EX or LOCK_SH and blocks until the lock is granted, retrying after
    // signals. If the lock file cannot be opened, the object holds no lock.
    FolderLock(const std::string& folder, int operation) {
        fd_ = ::open((folder + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, operation) < 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor releases the flock.
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Requires more than eight characters, so "run-.log" alone does not count.
bool IsRunLog(const std::string& name) {
    return name.rfind("run-", 0) == 0 && name.size() > 8 && name.compare(name.size() - 4, 4, ".log") == 0;
}

// The run logs of the folder, oldest first (their names start with the
// start time).
std::vector<std::string> RunLogs(const std::string& folder) {
    std::vector<std::string> logs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (IsRunLog(name)) logs.push_back(name);
    }
    // Open names logs with a 20-digit zero-padded nanosecond stamp, so lexical order is start-time
    // order. A folder that cannot be listed gives an empty list.
    std::sort(logs.begin(), logs.end());
    return logs;
}

// A file that cannot be opened yields empty text, which ParseLog treats as an empty, undamaged
// log.
std::string ReadFile(const std::string& path, bool& exists) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    exists = fd >= 0;
    if (fd < 0) return {};
    std::string text = ReadFd(fd);
    ::close(fd);
    return text;
}

// Tries NAME.damaged, then NAME.1.damaged, NAME.2.damaged and so on, up to NAME.999.damaged, so
// earlier set-aside copies are not overwritten.
void SetAside(const std::string& folder, const std::string& name, std::size_t line,
              std::vector<std::string>& messages) {
    const std::string path = folder + "/" + name;
    std::string target = path + ".damaged";
    for (int n = 1; fs::exists(target) && n < 1000; ++n) target = path + "." + std::to_string(n) + ".damaged";
    std::error_code error;
    fs::rename(path, target, error);
    messages.push_back("the journal " + path + " is damaged (line " + std::to_string(line) +
                       "); it is ignored and set aside as " + target +
                       ": files it recorded are converted again, under new names");
}

// The latest record of each output (or, without an output, of each input).
std::map<std::string, JournalRecord> LatestRecords(const std::vector<JournalRecord>& records) {
    std::map<std::string, JournalRecord> latest;
    for (const JournalRecord& record : records) {
        // Later records overwrite earlier ones. The newline prefix keeps input keys apart from
        // output paths, which are absolute. The map iterates in key order, not time order.
        latest[record.output.empty() ? "\n" + record.input.path : record.output] = record;
    }
    return latest;
}

struct FileFacts {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // -1 is the size while it is unknown.
    std::int64_t sizeBytes = -1;
};

// A regular file (not through a link) at path.
std::optional<FileFacts> RegularFile(const std::string& path) {
    struct stat facts {};
    // lstat does not follow a symbolic link, so a link, a directory or a missing path gives
    // nothing.
    if (path.empty() || ::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    return FileFacts{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino),
                     static_cast<std::int64_t>(facts.st_size)};
}

bool SameFile(const JournalRecord& record, const FileFacts& facts) {
    // An inode of 0 means no file existed when the record was written; such a record never
    // matches.
    return record.outputInode != 0 && facts.device == record.outputDevice && facts.inode == record.outputInode;
}

// Removes the output of an unfinished record when it is still the file the
// record names.
bool RemoveIfUnchanged(const JournalRecord& record, std::vector<std::string>* messages) {
    // The output is deleted only when it is still the same device and inode, so a file that has
    // since been replaced stays. Returns true only after a successful removal; messages may be
    // null.
    const auto facts = RegularFile(record.output);
    if (!facts || !SameFile(record, *facts)) return false;
    std::error_code error;
    if (fs::remove(record.output, error)) return true;
    if (messages) messages->push_back("cannot remove the unfinished output " + record.output + ": " + error.message());
    return false;
}

// Captures device and inode when the output exists as a regular file. The size is taken only for
// Done records, so a Started record keeps -1.
JournalRecord WithFileFacts(JournalRecord record) {
    if (const auto facts = RegularFile(record.output)) {
        record.outputDevice = facts->device;
        record.outputInode = facts->inode;
        if (record.state == RecordState::Done) record.outputSizeBytes = facts->sizeBytes;
    }
    return record;
}

// Resolves against the working directory and normalizes lexically, so "a/../b" becomes the working
// directory plus "/b"; on error, the path comes back unchanged.
std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

// stat follows links. The modification time is counted in nanoseconds: 12 s and 5 ns give
// 12000000005.
std::optional<InputIdentity> IdentityOfInput(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    InputIdentity identity;
    identity.path = AbsolutePath(path);
    identity.sizeBytes = static_cast<std::int64_t>(facts.st_size);
    identity.modifiedNs = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
    return identity;
}

// Nine fields: state, output, device, inode, input path, input size, input mtime, options key,
// output size; the checksum comes tenth.
std::string JournalLine(const JournalRecord& record) {
    const std::string body = std::string(StateName(record.state)) + "\t" + Escape(record.output) + "\t" +
                             std::to_string(record.outputDevice) + "\t" + std::to_string(record.outputInode) + "\t" +
                             Escape(record.input.path) + "\t" + std::to_string(record.input.sizeBytes) + "\t" +
                             std::to_string(record.input.modifiedNs) + "\t" + Escape(record.optionsKey) + "\t" +
                             std::to_string(record.outputSizeBytes);
    return body + "\t" + Hex64(Fnv1a(body)) + "\n";
}

std::optional<JournalRecord> ParseJournalLine(const std::string& line) {
    if (line.empty() || line.back() != '\n') return std::nullopt;
    const auto body = CheckedBody(std::string_view(line).substr(0, line.size() - 1));
    if (!body) return std::nullopt;
    const auto fields = SplitTabs(*body);
    // Exactly nine fields; any other count, a bad number or a bad escape rejects the line.
    if (fields.size() != 9) return std::nullopt;
    JournalRecord record;
    const auto state = StateOfName(fields[0]);
    auto output = Unescape(fields[1]);
    auto input = Unescape(fields[4]);
    auto key = Unescape(fields[7]);
    if (!state || !output || !input || !key || !ParseNumber(fields[2], record.outputDevice) ||
        !ParseNumber(fields[3], record.outputInode) || !ParseNumber(fields[5], record.input.sizeBytes) ||
        !ParseNumber(fields[6], record.input.modifiedNs) || !ParseNumber(fields[8], record.outputSizeBytes)) {
        return std::nullopt;
    }
    record.state = *state;
    record.output = std::move(*output);
    record.input.path = std::move(*input);
    record.optionsKey = std::move(*key);
    return record;
}

std::string JournalFolderOf(const std::string& outputFolder) {
    const std::string state = XdgStateHome();
    if (state.empty()) return {};
    // Because the path is made absolute first, different relative spellings of one output folder
    // share one journal folder.
    return state + "/tessary/journal/" + Hex64(Fnv1a(AbsolutePath(outputFolder)));
}

std::unique_ptr<RunJournal> RunJournal::Open(const std::string& outputFolder, std::vector<std::string>& messages) {
    std::unique_ptr<RunJournal> journal(new RunJournal());
    journal->outputFolder_ = AbsolutePath(outputFolder);
    journal->folder_ = JournalFolderOf(outputFolder);
    if (journal->folder_.empty()) {
        messages.push_back("no journal is kept: neither XDG_STATE_HOME nor HOME is set");
        return nullptr;
    }
    std::error_code error;
    fs::create_directories(journal->folder_, error);
    if (!fs::is_directory(journal->folder_)) {
        messages.push_back("no journal is kept: cannot create " + journal->folder_ +
                           (error ? ": " + error.message() : std::string()));
        return nullptr;
    }
    // Held exclusively for the rest of Open, so concurrent Opens on this folder take turns at
    // cleanup and at creating their logs.
    FolderLock lock(journal->folder_, LOCK_EX);
    for (const std::string& removed : journal->CleanUpEndedRuns(messages)) {
        messages.push_back("removed " + removed + ", left unfinished by a run that was interrupted");
    }

    // The stamp is zero-padded to 20 digits, so a 19-digit count gains one leading zero and names
    // still sort by time; the pid separates runs started in the same nanosecond.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    stamp.insert(0, stamp.size() < 20 ? 20 - stamp.size() : 0, '0');
    journal->logPath_ = journal->folder_ + "/run-" + stamp + "-" + std::to_string(::getpid()) + ".log";
    // O_EXCL refuses an existing name instead of sharing it; O_APPEND keeps every batch at the
    // end.
    journal->logFd_ = ::open(journal->logPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    // Locking its own log marks this run as alive: other runs' CleanUpEndedRuns skip any log whose
    // lock they cannot take.
    if (journal->logFd_ < 0 || ::flock(journal->logFd_, LOCK_EX | LOCK_NB) != 0 ||
        !WriteAll(journal->logFd_, HeaderLine(journal->outputFolder_)) || ::fsync(journal->logFd_) != 0) {
        messages.push_back("no journal is kept: cannot write " + journal->logPath_ + ": " + std::strerror(errno));
        return nullptr;
    }
    SyncFolder(journal->folder_);
    // Loads the history of earlier and concurrent runs.
    journal->ReadAll();
    return journal;
}

RunJournal::~RunJournal() {
    if (logFd_ >= 0) ::close(logFd_);
}

std::vector<std::string> RunJournal::CleanUpEndedRuns(std::vector<std::string>& messages) {
    // The caller holds the folder lock exclusively (Open), or takes it here.
    std::optional<FolderLock> lock;
    // When a run log is open, the call comes after Open and the lock is taken here. Inside Open, a
    // second flock through a new descriptor would wait on the lock Open already holds.
    if (logFd_ >= 0) lock.emplace(folder_, LOCK_EX);

    std::vector<JournalRecord> records;
    bool exists = false;
    const std::string donePath = folder_ + "/" + kDoneLog;
    const LogContent done = ParseLog(ReadFile(donePath, exists), outputFolder_);
    // A damaged done.log is set aside, and merging starts from no records.
    if (done.damaged) {
        SetAside(folder_, kDoneLog, done.damagedLine, messages);
    } else {
        records = done.records;
    }

    // Logs of runs that have ended: nobody holds their lock. Each stays
    // locked by this run until it is merged and removed.
    std::vector<std::pair<std::string, int>> ended;
    for (const std::string& name : RunLogs(folder_)) {
        const std::string path = folder_ + "/" + name;
        if (path == logPath_) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // A lock that cannot be taken at once means that run is still going, so its log is left
        // alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const LogContent content = ParseLog(ReadFd(fd), outputFolder_);
        if (content.damaged) {
            SetAside(folder_, name, content.damagedLine, messages);
            ::close(fd);
            continue;
        }
        // Records pile up as done.log first, then ended logs oldest first, so LatestRecords keeps
        // the most recent record of each output.
        records.insert(records.end(), content.records.begin(), content.records.end());
        ended.emplace_back(path, fd);
    }

    // What the ended runs left unfinished goes; what is worth knowing stays.
    std::vector<std::string> removed;
    std::string kept = HeaderLine(outputFolder_);
    for (const auto& [key, record] : LatestRecords(records)) {
        switch (record.state) {
            case RecordState::Started:
            case RecordState::Part:
                // Unfinished records are dropped from done.log whether or not their file could be
                // removed.
                if (RemoveIfUnchanged(record, &messages)) removed.push_back(record.output);
                break;
            case RecordState::Done: {
                const auto facts = RegularFile(record.output);
                // A Done record survives only while its output is still the file it names.
                if (facts && SameFile(record, *facts)) kept += JournalLine(record);
                break;
            }
            case RecordState::Failed:
                // A failure is remembered while its input still exists.
                if (fs::exists(record.input.path)) kept += JournalLine(record);
                break;
            case RecordState::Removed:
                break;
        }
    }

    // Written beside done.log, flushed, then renamed over it, so done.log is either the old
    // content or the complete new one.
    const std::string temporary = donePath + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && WriteAll(fd, kept) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (written && ::rename(temporary.c_str(), donePath.c_str()) == 0) {
        SyncFolder(folder_);
        // Only once their records are safe in done.log.
        for (const auto& [path, logFd] : ended) ::unlink(path.c_str());
    } else {
        ::unlink(temporary.c_str());
        messages.push_back("cannot write the journal " + donePath + ": " + std::strerror(errno));
    }
    // Closing releases the locks held on the ended logs.
    for (const auto& [path, logFd] : ended) ::close(logFd);
    return removed;
}

void RunJournal::Reload() {
    // A shared lock keeps this read from overlapping a cleanup, which holds the lock exclusively
    // while it rewrites done.log and deletes logs.
    FolderLock lock(folder_, LOCK_SH);
    ReadAll();
}

// This run's log file is skipped because own_ already holds its records and is appended last.
// Damaged logs are passed over here without being set aside. outputs_ is rebuilt from the result.
void RunJournal::ReadAll() {
    known_.clear();
    bool exists = false;
    const LogContent done = ParseLog(ReadFile(folder_ + "/" + kDoneLog, exists), outputFolder_);
    if (!done.damaged) known_ = done.records;
    for (const std::string& name : RunLogs(folder_)) {
        const std::string path = folder_ + "/" + name;
        if (path == logPath_) continue;
        const LogContent content = ParseLog(ReadFile(path, exists), outputFolder_);
        if (!content.damaged) known_.insert(known_.end(), content.records.begin(), content.records.end());
    }
    known_.insert(known_.end(), own_.begin(), own_.end());
    outputs_.clear();
    for (const JournalRecord& record : known_) outputs_.insert(record.output);
}

const JournalRecord* RunJournal::LatestFor(const std::string& output) const {
    // Scans from the end, so the newest record for the output is returned.
    for (auto record = known_.rbegin(); record != known_.rend(); ++record) {
        if (record->output == output) return &*record;
    }
    return nullptr;
}

std::optional<std::string> RunJournal::FinishedOutput(const InputIdentity& input,
                                                      const std::string& optionsKey) const {
    std::set<std::string> seen;
    // Newest first, and only the newest record of each output counts. The output is returned when
    // that record is Done for the same input identity, its options key matches (an empty key
    // matches any), and the file is still the same inode and size; a size changed from 1000 to 900
    // bytes rejects it.
    for (auto record = known_.rbegin(); record != known_.rend(); ++record) {
        if (!seen.insert(record->output).second) continue;  // a later record of this output decides
        if (record->state != RecordState::Done || !(record->input == input)) continue;
        if (!optionsKey.empty() && record->optionsKey != optionsKey) continue;
        const auto facts = RegularFile(record->output);
        if (facts && SameFile(*record, *facts) && facts->sizeBytes == record->outputSizeBytes) return record->output;
    }
    return std::nullopt;
}

bool RunJournal::FailedBefore(const InputIdentity& input) const {
    // The newest Done or Failed record for this input decides; Started, Part and Removed records
    // are passed over.
    for (auto record = known_.rbegin(); record != known_.rend(); ++record) {
        if (!(record->input == input)) continue;
        if (record->state == RecordState::Done) return false;
        if (record->state == RecordState::Failed) return true;
    }
    return false;
}

bool RunJournal::IsRecordedOutput(const std::string& path) const {
    // Recorded outputs are stored absolute and normalized, so the query is normalized the same
    // way.
    return !path.empty() && outputs_.count(AbsolutePath(path)) != 0;
}

void RunJournal::Append(const std::vector<JournalRecord>& records) {
    if (records.empty()) return;
    std::string text;
    for (const JournalRecord& record : records) text += JournalLine(record);
    // One write per batch, then on disk before the caller goes on: a record
    // of a task always precedes its output's first byte.
    if (logFd_ >= 0 && WriteAll(logFd_, text)) ::fdatasync(logFd_);
    // The records enter memory even when the log write failed.
    own_.insert(own_.end(), records.begin(), records.end());
    known_.insert(known_.end(), records.begin(), records.end());
    for (const JournalRecord& record : records) outputs_.insert(record.output);
}

void RunJournal::StartedAll(const std::vector<JournalRecord>& records) {
    std::vector<JournalRecord> complete;
    // Outputs are made absolute and, when they already exist, get device and inode; an output not
    // yet created is recorded with inode 0.
    for (JournalRecord record : records) {
        record.output = AbsolutePath(record.output);
        complete.push_back(WithFileFacts(std::move(record)));
    }
    Append(complete);
}

void RunJournal::Started(const std::string& output, const InputIdentity& input, const std::string& optionsKey) {
    // The output size stays -1 until Done.
    StartedAll({JournalRecord{RecordState::Started, output, 0, 0, input, optionsKey, -1}});
}

void RunJournal::Part(const std::string& output) {
    // A merge part carries no input and no options key.
    StartedAll({JournalRecord{RecordState::Part, output, 0, 0, {}, {}, -1}});
}

void RunJournal::Finished(const std::string& output) {
    const std::string path = AbsolutePath(output);
    JournalRecord record;
    // Copies the input and options key from the latest record of this output, so the Done record
    // carries what FinishedOutput compares.
    if (const JournalRecord* started = LatestFor(path)) record = *started;
    record.state = RecordState::Done;
    record.output = path;
    Append({WithFileFacts(record)});
}

void RunJournal::Failed(const std::string& output, const InputIdentity& input, const std::string& optionsKey) {
    const std::string path = AbsolutePath(output);
    JournalRecord record;
    // An empty output has no earlier record to look up.
    if (const JournalRecord* started = path.empty() ? nullptr : LatestFor(path)) {
        // A merge part stays a part: it goes once its run has ended.
        if (started->state == RecordState::Part) return;
        record = *started;
    }
    record.state = RecordState::Failed;
    record.output = path;
    record.input = input;
    record.optionsKey = optionsKey;
    Append({record});
}

// Only this run's own records are considered: each output whose latest record is Started or Part
// loses its file when it is unchanged, and it gets a Removed record in any case, so a later
// cleanup skips it.
std::vector<std::string> RunJournal::RemoveUnfinished() {
    std::vector<std::string> removed;
    std::vector<JournalRecord> records;
    for (const auto& [key, record] : LatestRecords(own_)) {
        if (record.state != RecordState::Started && record.state != RecordState::Part) continue;
        if (RemoveIfUnchanged(record, nullptr)) removed.push_back(record.output);
        JournalRecord gone = record;
        gone.state = RecordState::Removed;
        records.push_back(gone);
    }
    Append(records);
    return removed;
}

}  // namespace tessary
