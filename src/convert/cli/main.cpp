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
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/task_edits.h"
#include "core/task_list.h"
#include "core/task_record.h"
#include "core/time_text.h"
#include "convert/command_line.h"
#include "convert/json_progress.h"
#include "convert/output_options.h"
#include "convert/merge/merge_lists.h"
#include "convert/run/merge_join.h"
#include "convert/run/part_probe.h"
#include "convert/run/converter_queue.h"
#include "convert/run/run_controller.h"
#include "convert/run/run_state.h"
#include "convert/run/thread_priority.h"
#include "edit/effect_options.h"
#include "edit/film_clip.h"
#include "edit/frame_effects.h"
#include "edit/frame_hook.h"
#include "edit/media_info.h"
#include "platform/media/converter.h"
#include "platform/media/probe.h"
#include "platform/media/probe_pool.h"
#include "platform/media/read_guard.h"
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
        // A source that stops answering (a hung mount, a pipe nobody
        // writes to) is given up after the deadline.
        const ProbeOutcome read = ProbeWithDeadline(path, ReadDeadline());
        if (!read.ok) {
            Complain("cannot open " + path + ": " + (read.detail.empty() ? read.reason : read.detail));
            status = kSomeFailed;
            continue;
        }
        if (!first) std::cout << '\n';
        first = false;
        PrintFacts(path, read.facts);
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
    if (const std::string problem = PrepareRunOutputFolder(context); !problem.empty()) {
        Complain(problem);
        return std::nullopt;
    }
    return context;
}

// What a run prints: the written paths on standard output (in the order the
// files were given), warnings and failures on standard error, a progress
// line while standard error is a terminal; or, with --progress json, the
// events on standard output. A merge group is one task of its own.
class RunReport : public RunObserver {
public:
    enum class Shape { Files, MergeGroup };

    RunReport(RunController& controller, Shape shape, bool json, int jobs)
        : controller_(controller), shape_(shape), json_(json), jobs_(jobs), jsonOut_(std::cout) {
        if (json_) bar_.Disable();
        const int count = controller_.TaskCount();
        ended_.assign(static_cast<std::size_t>(count), false);
        written_.assign(static_cast<std::size_t>(count), std::string());
        fractions_.assign(static_cast<std::size_t>(count), 0.0);
    }

    void ClearLine() { bar_.Clear(); }
    // A row whose end was already told (a file refused while queueing).
    void Told(std::int32_t taskId) { reported_.insert(taskId); }

    void TaskProgress(int index, int count, const TProgressInfo& info) override {
        if (index < 0 || index >= count) return;
        const double fraction =
            info.totalUs > 0 ? std::clamp(static_cast<double>(info.currentUs) / static_cast<double>(info.totalUs), 0.0, 1.0)
                             : 0.0;
        Announce(index);
        if (shape_ == Shape::MergeGroup) {
            // Both passes as one: the parts, then the join.
            const int parts = controller_.Joining() ? partCount_ : count;
            const double done = controller_.Joining() ? parts + fraction : index + fraction;
            const double whole = std::min(done / (parts + 1), 1.0);
            if (json_) {
                jsonOut_.Progress(1, whole * 100.0, static_cast<double>(info.currentUs) / 1e6);
            } else {
                bar_.Show(index + 1, count, Label(), fraction);
            }
            return;
        }
        if (json_) {
            jsonOut_.Progress(index + 1, fraction * 100.0, static_cast<double>(info.currentUs) / 1e6);
            return;
        }
        fractions_[static_cast<std::size_t>(index)] = fraction;
        if (jobs_ == 1) {
            bar_.Show(index + 1, count, std::filesystem::path(controller_.SourceOfTask(index)).filename().string(),
                      fraction);
        } else {
            // Several files at once: one line for the whole batch.
            double done = 0;
            for (double f : fractions_) done += f;
            bar_.Show(finished_ + failed_, count, std::to_string(jobs_) + " files at a time",
                      done / std::max(count, 1));
        }
    }

    void TaskEnded(int index, const TTerminateInfo& info, const TaskResult* result) override {
        const std::string source = controller_.SourceOfTask(index);
        const std::string output = controller_.OutputFileNameOfTask(index);
        bar_.Clear();
        Announce(index);
        if (!json_) {
            for (const std::string& warning : info.warnings) Complain(source + ": warning: " + warning);
        }
        const bool converted = info.finished && !info.error;
        if (!converted && !json_) {
            Complain(source + ": " +
                     (info.error ? "conversion failed" + (info.errorText.empty() ? "" : ": " + info.errorText)
                                 : std::string("stopped before the end")) +
                     " (" + output + ")");
        }
        // A merge part's result is its group's, which the join decides.
        if (result == nullptr || result->outcome == TaskOutcome::Pending) return;
        reported_.insert(result->taskId);
        if (shape_ == Shape::MergeGroup) {
            Report(*result, 1);
            return;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= ended_.size()) return;
        fractions_[static_cast<std::size_t>(index)] = 1.0;
        ended_[static_cast<std::size_t>(index)] = true;
        if (converted) written_[static_cast<std::size_t>(index)] = output;
        Report(*result, index + 1);
        // The written paths in the order the files were given, whatever
        // order they finished in.
        while (!json_ && printed_ < ended_.size() && ended_[printed_]) {
            if (!written_[printed_].empty()) std::cout << written_[printed_] << std::endl;
            ++printed_;
        }
    }

    void JoinDue() override { partCount_ = controller_.TaskCount(); }

    void RunFinished(bool) override {
        bar_.Clear();
        // Results no task's end told: a group whose join never ran, a task
        // the converter did not report.
        for (const TaskResult& result : controller_.Results()) {
            if (reported_.count(result.taskId) != 0 || result.outcome == TaskOutcome::Pending) continue;
            if (json_ && shape_ == Shape::MergeGroup) {
                Announce(0);
                Report(result, 1);
            } else if (!json_ && result.outcome != TaskOutcome::Done) {
                Complain((shape_ == Shape::MergeGroup ? result.name : result.source) + ": " + result.reason);
            }
        }
    }

    // Writes the run's end (JSON) and gives the exit status.
    int End(bool failedBefore) {
        bool failed = failedBefore;
        for (const TaskResult& result : controller_.Results()) failed = failed || result.outcome != TaskOutcome::Done;
        const int status = failed ? kSomeFailed : kAllFinished;
        if (json_) jsonOut_.RunEnded(finished_, failed_, status);
        return status;
    }

private:
    std::string Label() const {
        const std::vector<TaskResult>& results = controller_.Results();
        return results.empty() ? std::string() : results.front().name;
    }

    // The "task-started" line comes before anything else of the task.
    void Announce(int index) {
        if (!json_) return;
        const int task = shape_ == Shape::MergeGroup ? 1 : index + 1;
        if (!announced_.insert(task).second) return;
        if (shape_ == Shape::MergeGroup) {
            // The joined file's name is chosen when the join starts.
            jsonOut_.TaskStarted(1, 1, Label(), "");
        } else {
            jsonOut_.TaskStarted(task, controller_.TaskCount(), controller_.SourceOfTask(index),
                                 controller_.OutputFileNameOfTask(index));
        }
    }

    void Report(const TaskResult& result, int task) {
        if (result.outcome == TaskOutcome::Done) {
            ++finished_;
            if (json_) jsonOut_.TaskFinished(task, result.output, result.warnings);
            if (!json_ && shape_ == Shape::MergeGroup) std::cout << result.output << std::endl;
            return;
        }
        ++failed_;
        if (!json_) {
            if (shape_ == Shape::MergeGroup) Complain(result.name + ": " + result.reason);
            return;
        }
        std::error_code ignored;
        const bool written = !result.output.empty() && std::filesystem::exists(result.output, ignored);
        jsonOut_.TaskFailed(task, result.reason, written ? result.output : std::string());
    }

    RunController& controller_;
    const Shape shape_;
    const bool json_;
    const int jobs_;
    JsonProgressWriter jsonOut_;
    ProgressBar bar_;
    std::set<int> announced_;
    std::set<std::int32_t> reported_;  // rows whose result was told
    std::vector<bool> ended_;          // of converter task i (files)
    std::vector<std::string> written_;
    std::vector<double> fractions_;
    std::size_t printed_ = 0;
    int partCount_ = 0;
    int finished_ = 0;
    int failed_ = 0;
};

// Feeds the converter's notifications to the controller until the run is
// over: starts the join when it is due, stops the run on SIGINT or SIGTERM.
void DriveRun(RunController& controller, QueuedObserver& events, RunReport& report, const char* stopping) {
    while (controller.phase() != RunController::Phase::Over) {
        if (g_stopRequested.load() && !controller.Stopped()) {
            report.ClearLine();
            Complain(stopping);
            controller.Stop(false, RunController::AfterStop::Report);
            continue;
        }
        if (controller.phase() == RunController::Phase::JoinDue) {
            // Busy while the converter still finishes the first pass.
            if (controller.StartJoin(ProbePartStreams) == JoinResult::Busy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            continue;
        }
        const auto event = events.Wait(std::chrono::milliseconds(100));
        if (!event) continue;
        if (event->kind == QueuedObserver::Event::Kind::Progress) {
            controller.OnProgress(event->progress);
        } else {
            controller.OnTerminate(event->terminate);
        }
    }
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
    RunState run;
    EffectSnapshots effectSnapshots;  // of converter task i, for the frame hook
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
    ConverterQueue engine(converter);
    RunController controller(tasks, run, engine);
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
        tasks.AddRoot(std::move(task));
    }
    std::vector<std::int32_t> refused;
    controller.Queue(context, nullptr, [&](const TTree& task, const QueueRefusal& refusal) {
        Complain("cannot convert " + task.SourcePath + ": " + refusal.path + ": " + refusal.reason);
        refused.push_back(task.TaskId);
    });
    anyFailed = anyFailed || !refused.empty();
    const int taskCount = converter.TaskCount();
    if (taskCount == 0) return anyFailed ? kSomeFailed : kAllFinished;

    // The hook reads only these snapshots, taken before the converter starts.
    std::vector<std::int32_t> taskIds;
    for (int i = 0; i < taskCount; ++i) taskIds.push_back(converter.OutputOptions(i).OutUserTag);
    effectSnapshots = TakeEffectSnapshots(tasks, taskIds);
    if (!commandLine.effects.empty()) {
        for (int i = 0; i < taskCount; ++i) {
            auto state = std::make_unique<TaskEffects>();
            const TaskNode* row = RowOfConverterTask(tasks, run, i);
            if (effectScratch.OldFilm != 0 && row != nullptr && OpenFilmClip(state->filmProbe)) {
                state->film.emplace(state->filmProbe);
                state->effects.SetFilm(&*state->film);
                // The scratch lines of old film wander across the effect
                // region, as the effects dialog draws them across its
                // selection.
                const EffectSnapshot& effect = effectSnapshots[static_cast<std::size_t>(i)];
                const int width = effect.wholeFrame ? row->record.SourceWidth : effect.right - effect.left;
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
    // Files at the same time: as asked, or by the cores each task's
    // encoders keep busy (a sound-only task one, an x264 task all).
    const int cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    int jobs = commandLine.jobs > 0 ? commandLine.jobs : cores;
    jobs = std::clamp(jobs, 1, std::max(taskCount, 1));
    if (!controller.Start(jobs, commandLine.jobs > 0 ? 0 : cores)) {
        Complain("the conversion could not start: " + converter.LastError().text);
        converter.ClearTasks();
        return kSomeFailed;
    }
    RunReport report(controller, RunReport::Shape::Files, commandLine.progress == CommandLine::Progress::Json, jobs);
    for (const std::int32_t id : refused) report.Told(id);
    controller.SetObserver(&report);
    DriveRun(controller, observer, report, "stopping; unfinished outputs are incomplete");
    converter.Stop(true);
    converter.SetObserver(nullptr);
    const int status = report.End(anyFailed);
    controller.End();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return status;
}

// ---- --merge ----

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
    EffectSnapshots effectSnapshots;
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
    TaskNode* groupRow = tasks.AddRoot(NewGroupRecord(*commandLine.mergeName, TakeNextTaskId()));
    for (const std::string& path : commandLine.files) {
        Probe probe;
        if (!probe.Open(path)) {
            Complain("cannot open " + path + ": " + probe.ErrorText() + "; left out of the group");
            anyFailed = true;
            continue;
        }
        TTree member = NewTaskRecord(path, probe.Facts());
        probe.Close();
        member.AudioVolume = -1;
        tasks.AddChild(groupRow, std::move(member), false);
    }
    if (groupRow->children().empty()) return kSomeFailed;
    SetGroupFacts(*groupRow);
    TTree& group = groupRow->record;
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
    if (group.HasEffect) tasks.AddHeader(groupRow, kHeaderEffect);
    if (effectScratch.OldFilm != 0) {
        const int width = group.EffectWholeFrame ? group.SourceWidth : group.EffectRight - group.EffectLeft;
        RebuildScratchLines(frameEffects.ScratchLines, effectScratch.OldFilm, width > 0 ? width : 1,
                            frameEffects.random());
    }

    Converter converter;
    converter.SetObserver(&observer);
    converter.SetPreviewBitmap(false);
    converter.SetThreadPriority(ThreadPriorityOfSetting(settings.ThreadMode()));
    ConverterQueue engine(converter);
    RunController controller(tasks, run, engine);
    const auto cleanUp = [&] {
        converter.Stop(true);
        converter.SetObserver(nullptr);
        converter.SetCustomHook({});
        controller.End();
    };

    // First pass: every member into the merge folder.
    if (controller.Queue(context) != QueueResult::Queued || converter.TaskCount() == 0) {
        Complain("cannot convert the members of \"" + *commandLine.mergeName + "\": " + converter.LastError().text);
        cleanUp();
        return kSomeFailed;
    }
    // The members carry the group's effects; the hook reads only these
    // snapshots, taken before the converter starts. The joins call no hook.
    std::vector<std::int32_t> taskIds;
    for (int i = 0; i < converter.TaskCount(); ++i) taskIds.push_back(converter.OutputOptions(i).OutUserTag);
    effectSnapshots = TakeEffectSnapshots(tasks, taskIds);
    converter.SetCustomHook(MakeFrameHook(effectSnapshots, frameEffects));
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    if (!controller.Start(1)) {
        Complain("the conversion could not start: " + converter.LastError().text);
        cleanUp();
        return kSomeFailed;
    }
    RunReport report(controller, RunReport::Shape::MergeGroup, commandLine.progress == CommandLine::Progress::Json, 1);
    controller.SetObserver(&report);
    DriveRun(controller, observer, report, "stopping; no join follows");
    converter.Stop(true);
    const int status = report.End(anyFailed);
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
