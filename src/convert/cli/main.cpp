// tessary-convert: the conversion engine of the program without its windows.
// It reads the same catalogue, User.ini and Setup.ini from the program folder,
// builds each task the way the task list and the profile menu do, and runs
// the same converter.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/settings.h"
#include "core/task_edits.h"
#include "core/task_list.h"
#include "core/task_record.h"
#include "core/time_text.h"
#include "convert/command_line.h"
#include "convert/json_progress.h"
#include "convert/output_options.h"
#include "convert/run/merge_join.h"
#include "convert/run/part_probe.h"
#include "convert/run/converter_queue.h"
#include "convert/run/run_state.h"
#include "convert/run/thread_priority.h"
#include "edit/effect_options.h"
#include "edit/film_clip.h"
#include "edit/frame_effects.h"
#include "edit/frame_hook.h"
#include "edit/media_info.h"
#include "platform/media/converter.h"
#include "platform/media/probe.h"
#include "platform/program_folder.h"
#include "platform/text.h"
#include "profiles/catalogue.h"
#include "profiles/quick_parameters.h"

namespace tessary {
namespace {

constexpr const char* kProgramName = "tessary-convert";

enum ExitStatus { kAllFinished = 0, kSomeFailed = 1, kUsageError = 2 };

void Complain(const std::string& message) { std::cerr << kProgramName << ": " << message << "\n"; }

// Set by SIGINT and SIGTERM; the main loop stops the converter.
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { g_stopRequested.store(true); }

// ---- Catalogue ----

bool LoadCatalogue(Catalogue& catalogue) {
    const CatalogueLoadResult result = catalogue.Load();
    if (result.ok()) return true;
    Complain(std::string(kRequiredFilesMissing) + " (" + InProgramFolder(kCatalogueFileName).string() +
             (result.detail.empty() ? "" : ": " + result.detail) + ")");
    return false;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A catalogue index, or a profile name: the first profile of exactly that
// name, else the first whose name matches without regard to case.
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

int ListProfiles() {
    Catalogue catalogue;
    if (!LoadCatalogue(catalogue)) return kSomeFailed;
    for (int k = 0; k < catalogue.size(); ++k) {
        const TFormat& p = catalogue.Profile(k);
        std::cout << k << '\t' << p.Category << '\t' << p.Name << '\t' << p.Extension << '\t' << p.Kind << '\t'
                  << p.VideoEncoder << '\t' << p.AudioEncoder << '\t' << p.Width << '\t' << p.Height << '\t'
                  << p.VideoBitrate << '\t' << p.AudioBitrate << '\t' << DecimalText(p.FrameRate) << '\t'
                  << p.SampleRate << '\t' << p.Channels << '\n';
    }
    return kAllFinished;
}

// ---- --info ----

// The texts of the information dialog, through the same formatting, with a
// few more facts for scripts. A field the file does not have is left out.
void PrintFacts(const std::string& path, const MediaFacts& facts) {
    auto line = [](const char* label, const std::string& value) {
        if (!value.empty()) std::cout << label << ": " << value << '\n';
    };
    const MediaInfoTexts info = FormatMediaInfo(path, facts, CreationTimeOf(path));
    line("File", path);
    line("File name", info.fileName);
    line("Folder", info.folder);
    line("Format", facts.formatName);
    line("Format description", facts.formatLongName);
    line("Duration", info.duration);
    line("Duration (microseconds)", std::to_string(facts.durationUs));
    line("Bit rate", info.bitRate);
    line("Size", info.size);
    line("Size (bytes)", facts.fileSizeBytes < 0 ? "N/A" : std::to_string(facts.fileSizeBytes));
    line("Created", info.created);
    line("Streams", std::to_string(facts.streamCount));
    line("Video streams", std::to_string(facts.videoStreamCount));
    line("Audio streams", std::to_string(facts.audioStreamCount));
    line("Subtitle streams", std::to_string(facts.subtitleStreamCount));
    if (facts.hasVideo()) {
        line("Video codec", info.videoCodec);
        line("Video", facts.videoCodecText);
        line("Picture size", info.pictureSize);
        line("Frame rate", info.frameRate);
        line("Pixel format", facts.pixelFormat);
        if (facts.videoBitRateBps > 0) line("Video bit rate", InfoBitRateText(facts.videoBitRateBps));
        if (facts.rotationDegrees != 0) line("Rotation", std::to_string(facts.rotationDegrees));
    }
    if (facts.hasAudio()) {
        line("Audio codec", info.audioCodec);
        line("Audio", facts.audioCodecText);
        line("Audio bit rate", info.audioBitRate);
        line("Sample rate", info.sampleRate);
        line("Channels", info.channels);
    }
}

int Info(const std::vector<std::string>& files) {
    int status = kAllFinished;
    bool first = true;
    for (const std::string& path : files) {
        Probe probe;
        if (!probe.Open(path)) {
            Complain("cannot open " + path + ": " + probe.ErrorText());
            status = kSomeFailed;
            continue;
        }
        if (!first) std::cout << '\n';
        first = false;
        PrintFacts(path, probe.Facts());
        probe.Close();
    }
    return status;
}

// ---- Converting ----

// The converter's notifications, handed from its worker thread to the main
// thread through a queue.
class QueuedObserver : public ConverterObserver {
public:
    struct Event {
        enum class Kind { Progress, Terminate } kind;
        TProgressInfo progress;
        TTerminateInfo terminate;
    };

    // Worker thread.
    void OnProgress(const TProgressInfo& info) override {
        std::lock_guard lock(mutex_);
        // Only the newest progress matters; older ones still waiting go.
        if (!events_.empty() && events_.back().kind == Event::Kind::Progress) events_.pop_back();
        events_.push_back({Event::Kind::Progress, info, {}});
        ready_.notify_one();
    }
    void OnPreviewBitmap(const TPreviewInfo&) override {}
    void OnTerminate(const TTerminateInfo& info) override {
        std::lock_guard lock(mutex_);
        events_.push_back({Event::Kind::Terminate, {}, info});
        ready_.notify_one();
    }

    // Main thread: the next event, or nothing after the timeout.
    std::optional<Event> Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [this] { return !events_.empty(); });
        if (events_.empty()) return std::nullopt;
        Event event = events_.front();
        events_.pop_front();
        return event;
    }

private:
    std::mutex mutex_;  // guards events_
    std::condition_variable ready_;
    std::deque<Event> events_;
};

// One line on standard error, redrawn in place, while standard error is a
// terminal.
class ProgressBar {
public:
    ProgressBar() : enabled_(isatty(STDERR_FILENO) == 1) {}

    void Show(int taskNumber, int taskCount, const std::string& name, double fraction) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDraw_ < std::chrono::milliseconds(100) && fraction < 1.0) return;
        lastDraw_ = now;
        fraction = std::clamp(fraction, 0.0, 1.0);
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(fraction * kWidth);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), '.');
        // One line: a line break in the name shows as a sign; a long name
        // keeps its end, from the start of a letter.
        std::string label = WithVisibleControls(name);
        if (label.size() > 40) {
            std::size_t from = label.size() - 37;
            while (from < label.size() && (static_cast<unsigned char>(label[from]) & 0xC0) == 0x80) ++from;
            label = "..." + label.substr(from);
        }
        std::fprintf(stderr, "\r[%s] %3d%%  %d/%d %s\033[K", bar.c_str(), static_cast<int>(fraction * 100),
                     taskNumber, taskCount, label.c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    // No line at all (standard output carries the events as JSON).
    void Disable() { enabled_ = false; }
    // Clears the line before other text goes to standard error.
    void Clear() {
        if (!enabled_ || !shown_) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = false;
        lastDraw_ = {};
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

struct QueuedTask {
    std::string source;
    std::string output;
    bool ended = false;
    bool converted = false;  // ended finished, without error
};

// Which profile the tasks take: --profile, else the program's last choice.
// Complains and gives nothing when there is none.
std::optional<int> ChooseProfile(const CommandLine& commandLine, const Catalogue& catalogue,
                                 const Settings& settings) {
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

// Effect options are checked once, before anything is converted, on a
// scratch record. Complains and returns false on a bad one.
bool CheckEffectOptions(const CommandLine& commandLine, TTree& scratch) {
    for (const std::string& effect : commandLine.effects) {
        if (const std::string error = ParseEffectOption(effect, scratch); !error.empty()) {
            Complain(error);
            return false;
        }
    }
    if (commandLine.effectRegion) {
        if (const std::string error = ParseEffectRegion(*commandLine.effectRegion, scratch); !error.empty()) {
            Complain(error);
            return false;
        }
    }
    return true;
}

// The effect options written into one task; an error text when they do not
// fit it.
std::string ApplyEffectOptions(const CommandLine& commandLine, TTree& task) {
    for (const std::string& effect : commandLine.effects) {
        if (std::string error = ParseEffectOption(effect, task); !error.empty()) return error;
    }
    if (commandLine.effectRegion) {
        if (std::string error = ParseEffectRegion(*commandLine.effectRegion, task); !error.empty()) return error;
    }
    if (task.HasEffect && !task.HasVideo) return "picture effects need a video stream, and " + task.SourcePath + " has none";
    return {};
}

// The output context of a command line: clip mode and output folder from the
// options, else the settings, else the default folder, which is made when
// missing. Nothing (after saying why) when the folder cannot be made.
std::optional<OutputContext> OutputContextOf(const CommandLine& commandLine, const Settings& settings) {
    OutputContext context;
    context.clipMode = commandLine.clipMode.value_or(ClipModeFromSetting(settings.ClipMode()));
    context.outputFolder = commandLine.outputFolder.value_or(settings.OutputDir());
    if (context.outputFolder.empty()) context.outputFolder = DefaultFolderPath(DefaultFolder::Output);
    if (const std::string problem = PrepareOutputFolder(context.outputFolder); !problem.empty()) {
        Complain(problem);
        return std::nullopt;
    }
    return context;
}

int Convert(const CommandLine& commandLine) {
    Catalogue catalogue;
    if (!LoadCatalogue(catalogue)) return kSomeFailed;
    const Settings settings;
    const std::optional<int> profileIndex = ChooseProfile(commandLine, catalogue, settings);
    if (!profileIndex) return kUsageError;
    const TFormat& profile = catalogue.Profile(*profileIndex);

    TTree effectScratch;
    if (!CheckEffectOptions(commandLine, effectScratch)) return kUsageError;

    const std::optional<OutputContext> outputContext = OutputContextOf(commandLine, settings);
    if (!outputContext) return kSomeFailed;
    const OutputContext& context = *outputContext;

    // Everything the converter's worker reaches (the observer, the task
    // records and output options the frame hook reads, the effects state and
    // the film clip) is declared before the converter, so that it outlives
    // the worker, which the converter's destructor stops and joins.
    QueuedObserver observer;
    TaskList tasks;
    std::vector<QueuedTask> queued;
    std::vector<TOutputOptions> outputs;  // of converter task i
    EffectSnapshots effectSnapshots;      // of converter task i, for the frame hook
    // Each task's own effect state (random numbers, scratch lines, its own
    // reading of the film clip): tasks converted at the same time share
    // none of it.
    struct TaskEffects {
        FrameEffects effects;
        Probe filmProbe;
        std::optional<ProbeFilmTexture> film;
        FrameHook hook;
    };
    std::vector<std::unique_ptr<TaskEffects>> taskEffects;  // of converter task i
    if (effectScratch.OldFilm != 0) {
        Probe filmProbe;
        if (!OpenFilmClip(filmProbe)) {
            Complain(std::string(kRequiredFilesMissing) + " (" + FilmClipPath().string() + ")");
            return kSomeFailed;
        }
    }

    Converter converter;
    ConverterQueue queue(converter);
    converter.SetObserver(&observer);
    converter.SetPreviewBitmap(false);
    converter.SetThreadPriority(ThreadPriorityOfSetting(settings.ThreadMode()));

    bool anyFailed = false;
    for (const std::string& path : commandLine.files) {
        Probe probe;
        if (!probe.Open(path)) {
            Complain("cannot open " + path + ": " + probe.ErrorText());
            anyFailed = true;
            continue;
        }
        TTree task = NewTaskRecord(path, probe.Facts());
        probe.Close();

        if (!ApplyProfileToTask(task, profile, *profileIndex)) {
            Complain("the video profile \"" + profile.Name + "\" needs a video stream, and " + path +
                     " has none; skipped");
            anyFailed = true;
            continue;
        }
        std::string error = ApplyCommandLineParameters(commandLine, task);
        if (error.empty()) error = ApplyEffectOptions(commandLine, task);
        if (!error.empty()) {
            Complain(error + "; skipped");
            anyFailed = true;
            continue;
        }

        TOutputOptions attached;
        QueueRefusal refusal;
        const int index = QueueTask(queue, task, context, &refusal, &attached);
        if (index < 0) {
            Complain("cannot convert " + path + ": " + refusal.path + ": " + refusal.reason);
            anyFailed = true;
            continue;
        }
        const TOutputOptions* output = &attached;
        const auto slot = static_cast<std::size_t>(index);
        if (slot >= queued.size()) {
            queued.resize(slot + 1);
            outputs.resize(slot + 1);
        }
        queued[slot] = {path, output->OutFileName, false};
        outputs[slot] = *output;
        tasks.AddRoot(std::move(task));
    }
    if (converter.TaskCount() == 0) return anyFailed ? kSomeFailed : kAllFinished;

    // The hook reads only these snapshots, taken before the converter starts.
    std::vector<std::int32_t> taskIds;
    for (const TOutputOptions& output : outputs) taskIds.push_back(output.OutUserTag);
    effectSnapshots = TakeEffectSnapshots(tasks, taskIds);
    if (!commandLine.effects.empty()) {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            auto state = std::make_unique<TaskEffects>();
            if (effectScratch.OldFilm != 0 && OpenFilmClip(state->filmProbe)) {
                state->film.emplace(state->filmProbe);
                state->effects.SetFilm(&*state->film);
                // The scratch lines of old film wander across the effect
                // region, as the effects dialog draws them across its
                // selection.
                const EffectSnapshot& effect = effectSnapshots[i];
                const int width = effect.wholeFrame ? tasks.roots()[i]->record.SourceWidth : effect.right - effect.left;
                RebuildScratchLines(state->effects.ScratchLines, effectScratch.OldFilm, width > 0 ? width : 1,
                                    state->effects.random());
            }
            state->hook = MakeFrameHook(effectSnapshots, state->effects);
            taskEffects.push_back(std::move(state));
        }
        converter.SetCustomHook([&taskEffects](int task, BgrBitmap& frame) {
            if (task >= 0 && static_cast<std::size_t>(task) < taskEffects.size()) {
                taskEffects[static_cast<std::size_t>(task)]->hook(task, frame);
            }
        });
    }

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    const int taskCount = static_cast<int>(queued.size());
    // Files at the same time: as asked, or by the cores each task's
    // encoders keep busy (a sound-only task one, an x264 task all).
    const int cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    int jobs = commandLine.jobs > 0 ? commandLine.jobs : cores;
    jobs = std::clamp(jobs, 1, std::max(taskCount, 1));
    if (!converter.Start(jobs, commandLine.jobs > 0 ? 0 : cores)) {
        Complain("the conversion could not start: " + converter.LastError().text);
        converter.ClearTasks();
        return kSomeFailed;
    }

    const bool json = commandLine.progress == CommandLine::Progress::Json;
    JsonProgressWriter jsonOut(std::cout);
    std::vector<bool> announced(queued.size(), false);
    // The "task-started" line comes before anything else of the task.
    const auto announce = [&](int index) {
        if (!json || index < 0 || index >= taskCount || announced[static_cast<std::size_t>(index)]) return;
        announced[static_cast<std::size_t>(index)] = true;
        const QueuedTask& task = queued[static_cast<std::size_t>(index)];
        jsonOut.TaskStarted(index + 1, taskCount, task.source, task.output);
    };
    ProgressBar bar;
    if (json) bar.Disable();
    std::vector<double> fractions(queued.size(), 0.0);
    int finishedCount = 0;
    int failedCount = 0;
    std::size_t printed = 0;
    bool stopping = false;
    bool runEnded = false;
    while (!runEnded) {
        if (g_stopRequested.load() && !stopping) {
            stopping = true;
            bar.Clear();
            Complain("stopping; unfinished outputs are incomplete");
            converter.Stop(false);
        }
        const auto event = observer.Wait(std::chrono::milliseconds(100));
        if (!event) continue;
        if (event->kind == QueuedObserver::Event::Kind::Progress) {
            const TProgressInfo& progress = event->progress;
            if (progress.taskIndex < 0 || progress.taskIndex >= taskCount) continue;
            const double fraction = progress.totalUs > 0 ? static_cast<double>(progress.currentUs) /
                                                               static_cast<double>(progress.totalUs)
                                                         : 0.0;
            announce(progress.taskIndex);
            if (json) {
                jsonOut.Progress(progress.taskIndex + 1, std::clamp(fraction, 0.0, 1.0) * 100.0,
                                 static_cast<double>(progress.currentUs) / 1e6);
                continue;
            }
            fractions[static_cast<std::size_t>(progress.taskIndex)] = std::clamp(fraction, 0.0, 1.0);
            if (jobs == 1) {
                const std::string name = std::filesystem::path(queued[static_cast<std::size_t>(progress.taskIndex)].source)
                                             .filename()
                                             .string();
                bar.Show(progress.taskIndex + 1, taskCount, name, fraction);
            } else {
                // Several files at once: one line for the whole batch.
                double done = 0;
                for (double f : fractions) done += f;
                bar.Show(finishedCount + failedCount, taskCount,
                         std::to_string(jobs) + " files at a time", done / std::max(taskCount, 1));
            }
            continue;
        }
        const TTerminateInfo& end = event->terminate;
        if (end.taskIndex < 0) {
            runEnded = true;
            continue;
        }
        if (end.taskIndex >= taskCount) continue;
        QueuedTask& task = queued[static_cast<std::size_t>(end.taskIndex)];
        task.ended = true;
        fractions[static_cast<std::size_t>(end.taskIndex)] = 1.0;
        bar.Clear();
        announce(end.taskIndex);
        if (!json) {
            for (const std::string& warning : end.warnings) Complain(task.source + ": warning: " + warning);
        }
        if (end.finished && !end.error) {
            ++finishedCount;
            task.converted = true;
            if (json) jsonOut.TaskFinished(end.taskIndex + 1, task.output, end.warnings);
        } else {
            anyFailed = true;
            ++failedCount;
            const std::string reason =
                end.error ? "conversion failed" + (end.errorText.empty() ? "" : ": " + end.errorText)
                          : std::string("stopped before the end");
            std::error_code ignored;
            const bool written = std::filesystem::exists(task.output, ignored);
            if (json) {
                jsonOut.TaskFailed(end.taskIndex + 1, reason, written ? task.output : std::string());
            } else {
                Complain(task.source + ": " + reason + " (" + task.output + ")");
            }
        }
        // The written paths in the order the files were given, whatever
        // order they finished in.
        while (!json && printed < queued.size() && queued[printed].ended) {
            if (queued[printed].converted) std::cout << queued[printed].output << std::endl;
            ++printed;
        }
    }
    bar.Clear();
    converter.Stop(true);
    converter.SetObserver(nullptr);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (const QueuedTask& task : queued) {
        if (!task.source.empty() && !task.ended) {
            Complain(task.source + ": the converter did not report this task");
            anyFailed = true;
        }
    }
    const int status = anyFailed ? kSomeFailed : kAllFinished;
    if (json) jsonOut.RunEnded(finishedCount, failedCount, status);
    return status;
}

// ---- --merge ----

// Runs the queued tasks to their end. Returns per task whether it finished;
// stopped is set when a signal stopped the run.
std::vector<bool> RunToEnd(Converter& converter, QueuedObserver& observer, const std::string& label,
                           bool& stopped, std::vector<std::string>& errors, std::vector<TTerminateInfo>* ends = nullptr) {
    const int count = converter.TaskCount();
    std::vector<bool> finished(static_cast<std::size_t>(count), false);
    if (ends) ends->assign(static_cast<std::size_t>(count), TTerminateInfo{});
    if (!converter.Start(1)) {
        errors.push_back("the conversion could not start: " + converter.LastError().text);
        return finished;
    }
    ProgressBar bar;
    bool stopping = false;
    for (;;) {
        if (g_stopRequested.load() && !stopping) {
            stopping = stopped = true;
            bar.Clear();
            Complain("stopping; no join follows");
            converter.Stop(false);
        }
        const auto event = observer.Wait(std::chrono::milliseconds(100));
        if (!event) continue;
        if (event->kind == QueuedObserver::Event::Kind::Progress) {
            const TProgressInfo& p = event->progress;
            const double fraction =
                p.totalUs > 0 ? static_cast<double>(p.currentUs) / static_cast<double>(p.totalUs) : 0.0;
            bar.Show(p.taskIndex + 1, count, label, fraction);
            continue;
        }
        const TTerminateInfo& end = event->terminate;
        if (end.taskIndex < 0) break;
        if (end.taskIndex >= count) continue;
        finished[static_cast<std::size_t>(end.taskIndex)] = end.finished && !end.error;
        if (ends) (*ends)[static_cast<std::size_t>(end.taskIndex)] = end;
        bar.Clear();
        for (const std::string& warning : end.warnings) {
            Complain(converter.OutputOptions(end.taskIndex).OutFileName + ": warning: " + warning);
        }
        if (end.error) {
            errors.push_back(converter.OutputOptions(end.taskIndex).OutFileName + ": conversion failed" +
                             (end.errorText.empty() ? "" : ": " + end.errorText));
        }
    }
    bar.Clear();
    converter.Stop(true);
    return finished;
}

// The files as one merge group: each converted with the profile into the
// merge folder, then joined into the group's output, as a run of the program
// does it.
int ConvertMerge(const CommandLine& commandLine) {
    if (commandLine.hasClip || commandLine.crop) {
        Complain("--clip and --crop apply to single files, not to a merge group");
        return kUsageError;
    }
    Catalogue catalogue;
    if (!LoadCatalogue(catalogue)) return kSomeFailed;
    const Settings settings;
    const std::optional<int> profileIndex = ChooseProfile(commandLine, catalogue, settings);
    if (!profileIndex) return kUsageError;
    const TFormat& profile = catalogue.Profile(*profileIndex);
    TTree effectScratch;
    if (!CheckEffectOptions(commandLine, effectScratch)) return kUsageError;

    const std::optional<OutputContext> outputContext = OutputContextOf(commandLine, settings);
    if (!outputContext) return kSomeFailed;
    const OutputContext& context = *outputContext;

    // Declared before the converter, whose worker reads them until it ends.
    QueuedObserver observer;
    TaskList tasks;
    RunState run;
    FrameEffects frameEffects;
    Probe filmProbe;
    std::optional<ProbeFilmTexture> film;
    if (effectScratch.OldFilm != 0) {
        if (!OpenFilmClip(filmProbe)) {
            Complain(std::string(kRequiredFilesMissing) + " (" + FilmClipPath().string() + ")");
            return kSomeFailed;
        }
        film.emplace(filmProbe);
        frameEffects.SetFilm(&*film);
    }

    // The group row and its members, as the merge dialog builds them.
    bool anyFailed = false;
    TTree group;
    group.TaskId = TakeNextTaskId();
    group.SourcePath = group.OutputPath = *commandLine.mergeName;
    group.Caption = std::filesystem::path(group.SourcePath).filename().string();
    group.IsMergeGroup = true;
    group.ProfileName = group.EstimatedSizeText = group.StatusText = kStatusNone;
    group.ProfileIndex = -1;
    group.AudioVolume = -1;
    group.SourceWidth = group.SourceHeight = -1;
    std::vector<TTree> members;
    for (const std::string& path : commandLine.files) {
        Probe probe;
        if (!probe.Open(path)) {
            Complain("cannot open " + path + ": " + probe.ErrorText() + "; left out of the group");
            anyFailed = true;
            continue;
        }
        TTree member = NewTaskRecord(path, probe.Facts());
        probe.Close();
        group.Duration += std::max<std::int64_t>(member.Duration, 0);
        group.HasVideo = group.HasVideo || member.HasVideo;
        group.HasAudio = group.HasAudio || member.HasAudio;
        if (group.SourceWidth <= 0 && member.SourceWidth > 0 && member.SourceHeight > 0) {
            group.SourceWidth = member.SourceWidth;
            group.SourceHeight = member.SourceHeight;
        }
        members.push_back(std::move(member));
    }
    if (members.empty()) return kSomeFailed;
    group.DurationText = DurationColumnText(group.Duration);
    if (!ApplyProfileToTask(group, profile, *profileIndex)) {
        Complain("the video profile \"" + profile.Name + "\" needs a video stream, and no file of the group has one");
        return kSomeFailed;
    }
    std::string error = ApplyCommandLineParameters(commandLine, group);
    if (error.empty()) error = ApplyEffectOptions(commandLine, group);
    if (!error.empty()) {
        Complain(error);
        return kUsageError;
    }
    TaskNode* groupRow = tasks.AddRoot(std::move(group));
    for (TTree& member : members) tasks.AddChild(groupRow, std::move(member), false);
    if (groupRow->record.HasEffect) tasks.AddHeader(groupRow, kHeaderEffect);
    if (effectScratch.OldFilm != 0) {
        const TTree& task = groupRow->record;
        const int width = task.EffectWholeFrame ? task.SourceWidth : task.EffectRight - task.EffectLeft;
        RebuildScratchLines(frameEffects.ScratchLines, effectScratch.OldFilm, width > 0 ? width : 1,
                            frameEffects.random());
    }

    Converter converter;
    converter.SetObserver(&observer);
    converter.SetPreviewBitmap(false);
    converter.SetThreadPriority(ThreadPriorityOfSetting(settings.ThreadMode()));
    ConverterQueue queue(converter);
    const auto cleanUp = [&] {
        converter.Stop(true);
        converter.SetObserver(nullptr);
        EndRun(tasks, run);
    };

    // First pass: every member into the merge folder.
    if (QueueRun(tasks, run, queue, context) != QueueResult::Queued || converter.TaskCount() == 0) {
        Complain("cannot convert the members of \"" + *commandLine.mergeName + "\": " + converter.LastError().text);
        cleanUp();
        return kSomeFailed;
    }
    // The members carry the group's effects; the hook reads only these
    // snapshots, taken before the converter starts.
    std::vector<std::int32_t> taskIds;
    for (int i = 0; i < converter.TaskCount(); ++i) taskIds.push_back(converter.OutputOptions(i).OutUserTag);
    const EffectSnapshots effectSnapshots = TakeEffectSnapshots(tasks, taskIds);
    converter.SetCustomHook(MakeFrameHook(effectSnapshots, frameEffects));
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    bool stopped = false;
    std::vector<std::string> errors;
    std::vector<TTerminateInfo> partEnds;
    const std::vector<bool> parts =
        RunToEnd(converter, observer, groupRow->record.Caption, stopped, errors, &partEnds);
    for (const std::string& text : errors) Complain(text);
    anyFailed = anyFailed || std::find(parts.begin(), parts.end(), false) != parts.end();
    // A part that did not convert is never joined in: the group fails.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i]) continue;
        const std::string reason = partEnds[i].error ? partEnds[i].errorText : std::string("stopped before the end");
        RecordTaskFailure(tasks, run, static_cast<int>(i), converter.OutputOptions(static_cast<int>(i)).OutFileName,
                          reason, partEnds[i].warnings);
    }
    converter.SetCustomHook({});

    // The join.
    int status = anyFailed ? kSomeFailed : kAllFinished;
    if (stopped) {
        status = kSomeFailed;
    } else {
        const JoinResult joined = QueueJoin(tasks, run, queue, context, ProbePartStreams);
        if (joined == JoinResult::Queued) {
            const std::string output = converter.OutputOptions(0).OutFileName;
            errors.clear();
            const std::vector<bool> done = RunToEnd(converter, observer, groupRow->record.Caption, stopped, errors);
            for (const std::string& text : errors) Complain(text);
            if (!done.empty() && done[0]) {
                std::cout << output << std::endl;
            } else {
                Complain("the join into " + output + " did not finish");
                status = kSomeFailed;
            }
        } else if (!run.Failures.empty()) {
            for (const TaskFailure& failure : run.Failures) Complain(failure.name + ": " + failure.reason);
            status = kSomeFailed;
        } else {
            Complain(joined == JoinResult::Refused ? "the joined output was refused: " + converter.LastError().text
                                                   : std::string("no member could be converted; nothing to join"));
            status = kSomeFailed;
        }
    }
    cleanUp();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return status;
}

int Main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLineParse parse = ParseCommandLine(arguments);
    if (!parse.commandLine) {
        Complain(parse.error);
        std::cerr << "Try '" << kProgramName << " --help' for more information.\n";
        return kUsageError;
    }
    const CommandLine& commandLine = *parse.commandLine;
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            std::cout << UsageText(kProgramName) << "\nEffects of --effect, with their ranges:\n"
                      << EffectOptionsHelp();
            return kAllFinished;
        case CommandLine::Action::ListProfiles:
            return ListProfiles();
        case CommandLine::Action::Info:
            return Info(commandLine.files);
        case CommandLine::Action::Convert:
            break;
    }
    if (commandLine.mergeName) return ConvertMerge(commandLine);
    return Convert(commandLine);
}

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
    tessary::PrepareConversionMemory();
    try {
        return tessary::Main(argc, argv);
    } catch (const std::exception& error) {
        tessary::Complain(std::string("unexpected error: ") + error.what());
        return tessary::kSomeFailed;
    }
}
