#pragma once

// What tessary-convert says outside a run's report: complaints on standard
// error, written paths on standard output, and the exit statuses.

#include <string>

namespace tessary {
struct CommandLine;
}

namespace tessary::cli {

inline constexpr const char* kProgramName = "tessary-convert";

enum ExitStatus { kAllFinished = 0, kSomeFailed = 1, kUsageError = 2 };

// One line on standard error, after the program's name; the last one is the
// reason a refused run gives.
void Complain(const std::string& message);

// A written path on standard output, ended as --null asks.
void PrintWritten(const std::string& path, bool nullEnded);

// A run refused before any task (after the reason was complained): with
// --progress json its one event, every task counted as failed. Gives status.
int RefuseRun(const CommandLine& commandLine, int status);

}  // namespace tessary::cli
