#pragma once

// The journal of an output folder: what each conversion run writing into it
// started and how each task ended, so that a later run can
//   - remove what an interrupted run left behind (a half-written output, the
//     empty placeholders of tasks that never started, merge parts),
//   - skip inputs already converted with the same options (--resume), and
//   - convert each file of a watched folder once.
//
// Where: $XDG_STATE_HOME/tessary/journal/<hash of the output folder>/, else
// ~/.local/state/tessary/...; nothing is written into the output folder
// itself. The journal is per user and per machine: the locks that tell a
// running run from an ended one are local file locks, which network folders
// do not keep reliably, and a user never removes another user's files.
//
// Layout of that folder:
//   lock                 held (flock) while a run opens the journal or reads it
//   done.log             the kept records of ended runs, rewritten whole
//                        (write, fsync, rename) when a run opens the journal
//   run-<ns>-<pid>.log   one per run, appended to while it runs and locked
//                        (flock) for its whole life, so that a log nobody
//                        holds belongs to a run that has ended
//   *.damaged            a log that could not be read, set aside once
//
// Every line is one record, tab-separated fields with %, tab, CR and LF
// escaped, ending in a checksum of the line. A last line without its line end
// is a write a crash cut short and is left out quietly; any other line that
// does not check out makes the whole file damaged: it is reported, set aside
// and none of it is used (so everything converts again, under new names).
//
// Nothing is removed on the journal's word alone: an output is removed only
// while it is still the same file (device and inode) that the run recorded.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessary {

// An input file as it was when a task read it.
struct InputIdentity {
    std::string path;  // absolute
    std::int64_t sizeBytes = -1;
    std::int64_t modifiedNs = 0;

    bool operator==(const InputIdentity&) const = default;
};

// The identity of the file at path now; nothing when it cannot be read.
std::optional<InputIdentity> IdentityOfInput(const std::string& path);

enum class RecordState {
    Started,  // queued or converting: the output is partial or a placeholder
    Part,     // a merge part or a join placeholder: removed once its run ended
    Done,     // finished and read back
    Failed,   // ended without a usable output (kept as the run left it)
    Removed,  // the run itself removed its unfinished output
};

struct JournalRecord {
    RecordState state = RecordState::Started;
    std::string output;  // absolute; may be empty for a failed input
    std::uint64_t outputDevice = 0;
    std::uint64_t outputInode = 0;
    InputIdentity input;
    std::string optionsKey;  // what decides the output, as its caller made it
    std::int64_t outputSizeBytes = -1;
};

// One line (with its line end) and back; the parser gives nothing for a line
// that does not check out.
std::string JournalLine(const JournalRecord& record);
std::optional<JournalRecord> ParseJournalLine(const std::string& line);

// The state folder of the journal of an output folder.
std::string JournalFolderOf(const std::string& outputFolder);

class RunJournal {
public:
    // Opens the journal of outputFolder for one run: takes the records of the
    // runs that have ended, removes what they left unfinished, keeps the rest
    // in done.log, and starts this run's log. A damaged log is set aside and
    // a line saying so goes to messages; so does each file removed, and one
    // that could not be removed. Nothing (with the reason in messages) when the state folder
    // cannot be used: the run then goes on without a journal.
    static std::unique_ptr<RunJournal> Open(const std::string& outputFolder, std::vector<std::string>& messages);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Reads the records of every run again (other runs may have written
    // since), without removing anything.
    void Reload();

    // The output of an earlier task that read this input unchanged, with
    // these options (any options when optionsKey is empty), finished and
    // passed the read-back, and still exists as it was written.
    std::optional<std::string> FinishedOutput(const InputIdentity& input, const std::string& optionsKey) const;
    // Whether a task that read this input unchanged failed, and none read it
    // since with success.
    bool FailedBefore(const InputIdentity& input) const;
    // Whether path is an output some run recorded.
    bool IsRecordedOutput(const std::string& path) const;

    // This run's records, each on disk (synced) when the call returns. The
    // output's device and inode are taken from the file as it is now.
    void Started(const std::string& output, const InputIdentity& input, const std::string& optionsKey);
    void Part(const std::string& output);
    void Finished(const std::string& output);
    void Failed(const std::string& output, const InputIdentity& input, const std::string& optionsKey);
    void StartedAll(const std::vector<JournalRecord>& records);

    // Removes the outputs this run started and did not finish (a stopped
    // run's partial outputs and placeholders, its merge parts); returns the
    // paths removed.
    std::vector<std::string> RemoveUnfinished();

    // Removes what runs that have ended left unfinished, as Open does;
    // returns the paths removed.
    std::vector<std::string> CleanUpEndedRuns(std::vector<std::string>& messages);

    const std::string& folder() const { return folder_; }

private:
    RunJournal() = default;
    void Append(const std::vector<JournalRecord>& records);
    // Reload's reading; the caller holds the folder lock.
    void ReadAll();
    const JournalRecord* LatestFor(const std::string& output) const;

    std::string folder_;
    std::string outputFolder_;
    int logFd_ = -1;  // this run's log, locked while the object lives
    std::string logPath_;
    std::vector<JournalRecord> known_;  // every record read, oldest first, then this run's
    std::vector<JournalRecord> own_;    // this run's records
    std::set<std::string> outputs_;     // every output of known_
};

}  // namespace tessary
