#pragma once

// The events of a conversion run as JSON lines, one object per line, for
// scripts and other tools that follow a run ("--progress json"):
//
//   {"event":"task-started","task":1,"tasks":3,"input":"a.flv","output":"out/a.mp4"}
//   {"event":"progress","task":1,"percent":42.5,"position":12.345}
//   {"event":"task-finished","task":1,"output":"out/a.mp4","warnings":[]}
//   {"event":"task-failed","task":2,"reason":"...","output":"out/b.mp4","warnings":[]}
//   {"event":"run-ended","finished":2,"failed":1,"exit":1}
//   {"event":"run-ended","finished":0,"failed":3,"exit":1,"reason":"..."}
//   {"event":"task-skipped","input":"c.flv","output":"out/c_(new).mp4"}
//
// "task" counts the inputs from 1 in the order they were given: every input
// gets a "task-started" and then a "task-finished" or a "task-failed", also
// one that could not be opened (its "output" in "task-started" is empty
// then); "run-ended" counts them and its "exit" is the program's exit
// status. A run refused before any task (no catalogue, an unknown profile,
// an output folder that cannot be written) prints only "run-ended", with the
// "reason", every input counted as failed.
// "task-skipped" (with --resume) comes before the run's first task, for each
// input an earlier run converted with the same options; such an input is no
// task of the run and is not counted.
// "position" is in seconds of the converted length; "output" of a failed
// task is null when no file was written; "reason" is the words the
// program's failure box shows for the task. A merge group (--merge) is one
// task: its "input" is the group's name, its "output" in "task-started" is
// empty (the joined file's name is chosen when the join starts), its
// "percent" counts the parts and the join together, and it ends with the
// joined file or with why the group failed ("Merge Error! ..." naming the
// part that could not be converted). Every text is a JSON string of
// valid UTF-8: control characters, quotes and backslashes escaped, and each
// byte of a file name that is not UTF-8 replaced by U+FFFD. The exact bytes
// of such a name follow in a second field of the same name with "_hex"
// appended (for the name "caf\xe9.mp3": "input_hex":"636166e92e6d7033"),
// present only then, so that a script can still find the file.

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// text as a JSON string with its quotes, as described above (without the
// "_hex" field).
std::string JsonString(std::string_view text);
// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// One line each, without the line end.
std::string JsonTaskStarted(int task, int tasks, std::string_view input, std::string_view output);
std::string JsonProgress(int task, double percent, double positionSeconds);
std::string JsonTaskFinished(int task, std::string_view output, const std::vector<std::string>& warnings);
// An empty output is written as null.
std::string JsonTaskFailed(int task, std::string_view reason, std::string_view output,
                           const std::vector<std::string>& warnings = {});
// The reason only when not empty.
std::string JsonRunEnded(int finished, int failed, int exitCode, std::string_view reason = {});
// An input converted by an earlier run with the same options (--resume):
// not a task of this run, so it has no number.
std::string JsonTaskSkipped(std::string_view input, std::string_view output);

// Writes the lines to a stream, each flushed at once so that a reader
// on a pipe sees it; progress of a task only when its tenth of a percent
// changes. Any thread: one line is written whole before the next.
class JsonProgressWriter {
public:
    explicit JsonProgressWriter(std::ostream& out) : out_(out) {}

    void TaskStarted(int task, int tasks, std::string_view input, std::string_view output);
    void Progress(int task, double percent, double positionSeconds);
    void TaskFinished(int task, std::string_view output, const std::vector<std::string>& warnings);
    void TaskFailed(int task, std::string_view reason, std::string_view output,
                    const std::vector<std::string>& warnings = {});
    void RunEnded(int finished, int failed, int exitCode, std::string_view reason = {});

private:
    void Write(const std::string& line);

    std::mutex mutex_;  // guards out_ and lastTenths_
    std::ostream& out_;
    std::vector<int> lastTenths_;  // per task, the last progress written; -1 = none
};

}  // namespace tessary
