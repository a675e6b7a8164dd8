#pragma once

// The task list kept on disk while the program runs, so that a start after a
// crash (kill -9, a power cut) can bring it back. A normal end removes it, so
// a saved list found at start-up always belongs to a program that did not
// end normally.
//
// Where: $XDG_STATE_HOME/tessary/task-list, else ~/.local/state/tessary/...
// (per user; the folder is made owner-only). Each save is written whole to
// a temporary file beside it, synced, and renamed over it, so a crash leaves
// either the old list or the new one, never half of one.
//
// Format (text, UTF-8, one record a line, tab-separated, with %, tab, CR and
// LF escaped as %25 %09 %0D %0A):
//   tessary-task-list <version>
//   row <level> <flags> Name=value ...    every row in tree order; flags:
//                                          c checked, k has a check box, -
//                                          none; only fields that differ
//                                          from an empty record are written
//   output <path> <device> <inode> <born> an output a run was writing
//   end <rows> <outputs> <checksum>        FNV-1a of every line before it
// A file whose version is newer than kTaskListStoreVersion, or that does not
// check out, is not used at all.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/task_list.h"

namespace tessary {

inline constexpr int kTaskListStoreVersion = 1;

// One row of the list as saved: its depth (0 task or merge group, 1 member
// or header, 2 detail), its check box and the whole record.
struct SavedRow {
    int level = 0;
    bool checked = false;
    bool checkable = false;
    TTree record;
};

// An output file a run had created and not finished. Removed later only
// while it is still that file (device, inode and, where the file system
// keeps it, the time it was made); device and inode 0 when the file could
// not be identified, and then it is never removed.
struct UnfinishedOutput {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bornNs = 0;
};

struct SavedTaskList {
    std::vector<SavedRow> rows;  // tree order
    std::vector<UnfinishedOutput> unfinishedOutputs;

    // The top-level rows: the tasks the user sees (a merge group is one).
    int TaskCount() const;
};

// The rows of a list as they are now.
SavedTaskList SnapshotOf(const TaskList& list);
// Appends the saved rows to the list. Rows a run had left
// "Converting" or "Waiting" become "Ready"; "Done" and "Failed" stay. The
// identifier counter is moved past every restored TaskId.
void RestoreInto(TaskList& list, const SavedTaskList& saved);

std::string SerializeTaskList(const SavedTaskList& saved);

struct TaskListReading {
    enum class Outcome { Read, Missing, Damaged, Newer };
    Outcome outcome = Outcome::Missing;
    SavedTaskList list;
    std::string reason;  // for Damaged and Newer, in words for the user
};
TaskListReading ParseTaskList(const std::string& text);
TaskListReading ReadTaskListFile(const std::string& path);

// Writes the list to path atomically (ReplaceFileContent: temporary file,
// fsync, rename, fsync of the folder), making its folder owner-only when it
// makes it. False with the reason in error when it could not.
bool WriteTaskListFile(const std::string& path, const SavedTaskList& saved, std::string* error = nullptr);

// Takes the device and inode of every unfinished output not yet
// identified, from the file at its path now.
void IdentifyOutputs(SavedTaskList& saved);
// Removes each output that is still the file recorded; the paths removed.
std::vector<std::string> RemoveUnfinishedOutputs(const std::vector<UnfinishedOutput>& outputs);

// Moves a file that could not be used beside itself, as "<path>.damaged"
// (or "<path>.damaged-2", ... when that exists: nothing is overwritten).
// The new path, or empty when it could not be moved.
std::string SetAsideDamaged(const std::string& path);

// $XDG_STATE_HOME/tessary/task-list (else under ~/.local/state); empty
// when neither variable gives a folder.
std::string TaskListStorePath();

// Writes the lists it is handed on a thread of its own. A list handed over
// while an earlier one waits replaces it, so a burst of changes makes one
// write; the caller never waits for the disk.
class TaskListWriter {
public:
    explicit TaskListWriter(std::string path);
    // Writes what is still waiting, then ends the thread. The file stays.
    ~TaskListWriter();
    TaskListWriter(const TaskListWriter&) = delete;
    TaskListWriter& operator=(const TaskListWriter&) = delete;

    void Save(SavedTaskList snapshot);
    // Returns once everything handed over is on disk. A list the same as the
    // last one written is not written again.
    void Flush();
    // Ends the thread without writing what waits and removes the file: the
    // program ends normally.
    void Discard();
    int WriteCount() const;
    const std::string& path() const { return path_; }

private:
    void Run();

    std::string path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<SavedTaskList> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    int writes_ = 0;
    bool reportedFailure_ = false;
    std::string lastWritten_;  // the writer thread's own
    std::thread thread_;
};

}  // namespace tessary
