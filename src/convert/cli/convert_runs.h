#pragma once

#include <optional>

// The conversions of tessary-convert: the files given, each a task, or the
// files as one merge group (--merge).

#include "convert/cli/complain.h"
#include "convert/cli/convert_setup.h"
#include "convert/cli/journal_session.h"
#include "convert/command_line.h"
#include "convert/run/run_state.h"
#include "core/task_list.h"
#include "platform/media/converter_events.h"

namespace tessary::cli {

int Convert(const CommandLine& commandLine);
int ConvertMerge(const CommandLine& commandLine);

// What Convert and ConvertMerge set up alike before their converter: the
// checked set-up, the journal of the output folder, and what the converter's
// worker reaches (its events, the task records), which must outlive the
// converter.
struct CommandLineRun {
    ConvertSetup setup;
    std::optional<JournalSession> journal;
    ConverterEventQueue events;
    TaskList tasks;
    RunState run;

    // Checks the set-up and opens the journal; complains and gives the exit
    // status when the run cannot start.
    std::optional<int> Prepare(const CommandLine& commandLine) {
        if (const auto refused = PrepareConvert(commandLine, setup)) return refused;
        journal.emplace(commandLine, setup.context.outputFolder, OptionsKeyOf(commandLine, setup), Complain);
        return std::nullopt;
    }
};

}  // namespace tessary::cli
