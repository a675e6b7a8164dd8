/*
 * Sends the program's complaints to standard error and keeps the latest in a file-local string.
 * Written paths go to standard output. A refused run under JSON progress prints one run-ended
 * event carrying that kept complaint.
 */
#include "convert/cli/complain.h"

#include <iostream>

#include "convert/command_line.h"
#include "convert/json_progress.h"

namespace tessary::cli {
namespace {

// The last complaint: the reason of a run refused before it starts.
std::string g_lastComplaint;

}  // namespace

void Complain(const std::string& message) {
    g_lastComplaint = message;
    std::cerr << kProgramName << ": " << message << "\n";
}

void PrintWritten(const std::string& path, bool nullEnded) {
    std::cout << path;
    if (nullEnded) {
        std::cout << '\0';
    } else {
        std::cout << '\n';
    }
    // Flushed each time so that a reader of standard output gets every path as soon as it is
    // written.
    std::cout.flush();
}

int RefuseRun(const CommandLine& commandLine, int status) {
    if (commandLine.progress == CommandLine::Progress::Json) {
        // With --merge the whole group counts as one task; otherwise each file given counts as
        // one.
        const int tasks = commandLine.mergeName ? 1 : static_cast<int>(commandLine.files.size());
        std::cout << JsonRunEnded(0, tasks, status, g_lastComplaint) << std::endl;
    }
    return status;
}

}  // namespace tessary::cli
