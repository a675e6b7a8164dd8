#pragma once

// tessary-convert --watch DIR: converts every file that arrives in DIR once
// it is complete, each by a run of tessary-convert of its own (the same
// options, --resume, one file), so that one damaged file can never take the
// watch down and --jobs such runs go at the same time.
//
// A file is complete when it was closed after writing or moved in (inotify)
// and nothing changed it for a moment since; a file of which inotify tells
// nothing (a network folder, a file present at the start) when its size and
// time stayed the same for a few seconds. Which files were converted, or
// failed, the output folder's journal says, so that a restart converts
// nothing twice and takes what arrived while it was down. SIGINT or SIGTERM
// stops the runs (each removes its unfinished output) and ends with 0.

#include <functional>
#include <string>
#include <vector>

#include "convert/command_line.h"

namespace tessary {

// The arguments of the run that converts one file, from the watch's own:
// without --watch, --recursive, --jobs and --resume, with --resume, one job
// and the file.
std::vector<std::string> ArgumentsForOneFile(const std::vector<std::string>& watchArguments,
                                             const std::string& file);

// Watches until SIGINT or SIGTERM; the exit status. outputFolder is the
// runs' output folder (made), optionsKey what decides their outputs
// (OutputOptionsKey).
int WatchFolder(const CommandLine& commandLine, const std::vector<std::string>& arguments,
                const std::string& outputFolder, const std::string& optionsKey,
                const std::function<void(const std::string&)>& complain);

}  // namespace tessary
