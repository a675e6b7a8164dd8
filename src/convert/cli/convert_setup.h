#pragma once

// What every conversion of a command line starts from, checked before
// anything is converted: the catalogue, the settings, the profile, the effect
// options and the output folder. Convert, ConvertMerge and Watch share it.

#include <optional>
#include <string>
#include <vector>

#include "convert/command_line.h"
#include "convert/output_options.h"
#include "core/settings.h"
#include "core/task_record.h"
#include "platform/media/converter.h"
#include "platform/media/converter_events.h"
#include "platform/media/probe.h"
#include "profiles/catalogue.h"

namespace tessary::cli {

struct ConvertSetup {
    Catalogue catalogue;
    Settings settings;
    int profileIndex = -1;
    // The effect options written into a scratch record, checked once.
    TTree effectScratch;
    OutputContext context;

    const TFormat& Profile() const { return catalogue.Profile(profileIndex); }
};

// Fills setup for the command line; complains and gives the exit status when
// a run cannot start.
std::optional<int> PrepareConvert(const CommandLine& commandLine, ConvertSetup& setup);

// The key of the options that decide a run's outputs, for its journal
// (OutputOptionsKey of journal_session.h).
std::string OptionsKeyOf(const CommandLine& commandLine, const ConvertSetup& setup);

// The converter as a run of the command line drives it: its notifications
// into events, no preview pictures, the threads' priority from the settings.
void ConfigureConverter(Converter& converter, ConverterEventQueue& events, const Settings& settings);

bool LoadCatalogue(Catalogue& catalogue);

// A catalogue index, or a profile name: the first profile of exactly that
// name, else the first whose name matches without regard to case.
std::optional<int> FindProfile(const Catalogue& catalogue, const std::string& text);

// Opens path with the probe; what FFmpeg said meanwhile goes to *said (one
// line each) instead of standard error.
bool OpenProbe(Probe& probe, const std::string& path, std::vector<std::string>* said);

// Opens the film clip of old film into probe; complains when it is missing.
bool OpenFilmClipOrComplain(Probe& probe);

// The effect options written into one task; an error text when they do not
// fit it.
std::string ApplyEffectOptions(const CommandLine& commandLine, TTree& task);

}  // namespace tessary::cli
