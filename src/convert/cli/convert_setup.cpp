#include "convert/cli/convert_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "convert/cli/complain.h"
#include "convert/cli/journal_session.h"
#include "convert/run/run_state.h"
#include "convert/run/thread_priority.h"
#include "edit/effect_options.h"
#include "edit/film_clip.h"
#include "platform/media/media_log.h"
#include "platform/program_folder.h"
#include "platform/text.h"

namespace tessary::cli {
namespace {

// Which profile the tasks take: --profile, else the program's last choice.
// Complains and gives nothing when there is none.
std::optional<int> ChooseProfile(const CommandLine& commandLine, const Catalogue& catalogue,
                                 const Settings& settings) {
    // Said once, where the settings are first used.
    if (const std::string problem = settings.Problem(); !problem.empty()) Complain(problem);
    if (commandLine.profile) {
        const auto found = FindProfile(catalogue, *commandLine.profile);
        if (!found) {
            Complain("unknown profile \"" + *commandLine.profile + "\" (" + kProgramName +
                     " --list-profiles shows the catalogue)");
        }
        return found;
    }
    const std::int64_t stored = settings.DefaultProfile();
    if (stored < 0 || stored >= catalogue.size()) {
        Complain("the default profile " + std::to_string(stored) +
                 " of Setup.ini is not in the catalogue; choose one with --profile");
        return std::nullopt;
    }
    return static_cast<int>(stored);
}

// The --effect and --effect-region options written into task; the first
// error text, if any.
std::string WriteEffectOptions(const CommandLine& commandLine, TTree& task) {
    for (const std::string& effect : commandLine.effects) {
        if (std::string error = ParseEffectOption(effect, task); !error.empty()) return error;
    }
    if (commandLine.effectRegion) {
        if (std::string error = ParseEffectRegion(*commandLine.effectRegion, task); !error.empty()) return error;
    }
    return {};
}

// Effect options are checked once, before anything is converted, on a
// scratch record. Complains and returns false on a bad one.
bool CheckEffectOptions(const CommandLine& commandLine, TTree& scratch) {
    const std::string error = WriteEffectOptions(commandLine, scratch);
    if (!error.empty()) Complain(error);
    return error.empty();
}

// The output context of a command line: clip mode and output folder from the
// options, else the settings, else the default folder, which is made when
// missing. Nothing (after saying why) when the folder cannot be made.
std::optional<OutputContext> OutputContextOf(const CommandLine& commandLine, const Settings& settings) {
    OutputContext context;
    context.clipMode = commandLine.clipMode.value_or(ClipModeFromSetting(settings.ClipMode()));
    context.outputFolder = commandLine.outputFolder.value_or(settings.OutputDir());
    if (const std::string problem = PrepareRunOutputFolder(context); !problem.empty()) {
        Complain(problem);
        return std::nullopt;
    }
    // Refused before any task rather than once per file.
    if (::access(context.outputFolder.c_str(), W_OK | X_OK) != 0) {
        Complain("the output folder " + context.outputFolder + " cannot be written (" + std::strerror(errno) + ")");
        return std::nullopt;
    }
    return context;
}

}  // namespace

bool LoadCatalogue(Catalogue& catalogue) {
    const CatalogueLoadResult result = catalogue.Load();
    if (result.ok()) return true;
    Complain(std::string(kRequiredFilesMissing) + " (" + InProgramFolder(kCatalogueFileName).string() +
             (result.detail.empty() ? "" : ": " + result.detail) + ")");
    return false;
}

namespace {

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<int> FindProfile(const Catalogue& catalogue, const std::string& text) {
    if (AllDigits(text)) {
        if (text.size() > 9) return std::nullopt;
        const int index = std::stoi(text);
        if (catalogue.IsValidIndex(index)) return index;
        return std::nullopt;
    }
    for (int k = 0; k < catalogue.size(); ++k) {
        if (catalogue.Profile(k).Name == text) return k;
    }
    for (int k = 0; k < catalogue.size(); ++k) {
        if (EqualsIgnoreCase(catalogue.Profile(k).Name, text)) return k;
    }
    return std::nullopt;
}

bool OpenProbe(Probe& probe, const std::string& path, std::vector<std::string>* said) {
    const MediaLogCapture messages;
    const bool opened = probe.Open(path);
    *said = messages.Lines();
    return opened;
}

std::string ApplyEffectOptions(const CommandLine& commandLine, TTree& task) {
    if (std::string error = WriteEffectOptions(commandLine, task); !error.empty()) return error;
    if (task.HasEffect && !task.HasVideo) return "picture effects need a video stream, and " + task.SourcePath + " has none";
    return {};
}

bool OpenFilmClipOrComplain(Probe& probe) {
    if (OpenFilmClip(probe)) return true;
    Complain(std::string(kRequiredFilesMissing) + " (" + FilmClipPath().string() + ")");
    return false;
}

std::optional<int> PrepareConvert(const CommandLine& commandLine, ConvertSetup& setup) {
    if (!LoadCatalogue(setup.catalogue)) return kSomeFailed;
    const std::optional<int> profileIndex = ChooseProfile(commandLine, setup.catalogue, setup.settings);
    if (!profileIndex) return kUsageError;
    setup.profileIndex = *profileIndex;
    if (!CheckEffectOptions(commandLine, setup.effectScratch)) return kUsageError;
    const std::optional<OutputContext> context = OutputContextOf(commandLine, setup.settings);
    if (!context) return kSomeFailed;
    setup.context = *context;
    return std::nullopt;
}

std::string OptionsKeyOf(const CommandLine& commandLine, const ConvertSetup& setup) {
    return OutputOptionsKey(commandLine, setup.Profile(), setup.profileIndex, setup.context.clipMode);
}

void ConfigureConverter(Converter& converter, ConverterEventQueue& events, const Settings& settings) {
    converter.SetObserver(&events);
    converter.SetPreviewBitmap(false);
    converter.SetThreadPriority(ThreadPriorityOfSetting(settings.ThreadMode()));
}

}  // namespace tessary::cli
