// tessary-convert: the conversion engine of the program without its windows.
// It reads the same catalogue, User.ini and Setup.ini from the program folder,
// builds each task the way the task list and the profile menu do, and runs
// the same converter. This file reads the command line and hands it to the
// job asked for: info.cpp, convert_files.cpp, convert_merge.cpp, or
// watch_folder.cpp.

#include <iostream>
#include <string>
#include <vector>

#include "convert/cli/complain.h"
#include "convert/cli/convert_runs.h"
#include "convert/cli/convert_setup.h"
#include "convert/cli/info.h"
#include "convert/cli/watch_folder.h"
#include "convert/command_line.h"
#include "convert/json_progress.h"
#include "edit/effect_options.h"
#include "platform/media/converter.h"
#include "platform/media/media_log.h"
#include "tessary_version.h"

namespace tessary::cli {
namespace {

// --watch: the options are checked once here; each file that arrives is
// then converted by a run of its own.
int Watch(const CommandLine& commandLine, const std::vector<std::string>& arguments) {
    ConvertSetup setup;
    if (const auto refused = PrepareConvert(commandLine, setup)) return *refused;
    return WatchFolder(commandLine, arguments, setup.context.outputFolder, OptionsKeyOf(commandLine, setup), Complain);
}

int Main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLineParse parse = ParseCommandLine(arguments);
    if (!parse.commandLine) {
        Complain(parse.error);
        std::cerr << "Try '" << kProgramName << " --help' for more information.\n";
        // A script that asked for JSON still hears why nothing ran.
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (arguments[i] == "--progress=json" || (arguments[i] == "--progress" && i + 1 < arguments.size() &&
                                                      arguments[i + 1] == "json")) {
                std::cout << JsonRunEnded(0, 0, kUsageError, parse.error) << std::endl;
                break;
            }
        }
        return kUsageError;
    }
    const CommandLine& commandLine = *parse.commandLine;
    // FFmpeg's own messages are the tasks' warnings; on standard error only
    // when asked.
    SetFfmpegLogEcho(commandLine.verbose ? FfmpegLogEcho::All : FfmpegLogEcho::None);
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            std::cout << UsageText(kProgramName) << "\nEffects of --effect, with their ranges:\n"
                      << EffectOptionsHelp();
            return kAllFinished;
        case CommandLine::Action::Version:
            PrintVersion(kProgramName);
            return kAllFinished;
        case CommandLine::Action::ListProfiles:
            return ListProfiles();
        case CommandLine::Action::Info:
            return Info(commandLine.files);
        case CommandLine::Action::Convert:
            break;
    }
    if (commandLine.watchFolder) return Watch(commandLine, arguments);
    if (commandLine.mergeName) return ConvertMerge(commandLine);
    return Convert(commandLine);
}

}  // namespace
}  // namespace tessary::cli

int main(int argc, char** argv) {
    tessary::PrepareConversionMemory();
    try {
        return tessary::cli::Main(argc, argv);
    } catch (const std::exception& error) {
        tessary::cli::Complain(std::string("unexpected error: ") + error.what());
        return tessary::cli::kSomeFailed;
    }
}
