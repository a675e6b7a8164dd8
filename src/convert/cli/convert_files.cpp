// tessary-convert's run of the files given: each a task of its own, as many
// at a time as asked or as the cores allow.

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/cli/complain.h"
#include "convert/cli/convert_runs.h"
#include "convert/cli/convert_setup.h"
#include "convert/cli/journal_session.h"
#include "convert/cli/run_loop.h"
#include "convert/cli/run_report.h"
#include "convert/merge/merge_lists.h"
#include "convert/run/converter_queue.h"
#include "convert/run/run_controller.h"
#include "convert/run/run_state.h"
#include "core/task_edits.h"
#include "core/task_list.h"
#include "edit/effect_options.h"
#include "edit/film_clip.h"
#include "edit/frame_effects.h"
#include "edit/frame_hook.h"
#include "platform/media/media_error.h"
#include "platform/program_folder.h"
#include "profiles/quick_parameters.h"

namespace tessary::cli {

int Convert(const CommandLine& commandLine) {
    // What the converter's worker reaches (the events, the task records) is
    // declared before the converter, so that it outlives the worker, which the
    // converter's destructor stops and joins. The frame hooks own what they
    // read.
    CommandLineRun base;
    if (const auto refused = base.Prepare(commandLine)) return RefuseRun(commandLine, *refused);
    const ConvertSetup& setup = base.setup;
    JournalSession& journal = *base.journal;
    if (setup.effectScratch.OldFilm != 0) {
        Probe filmProbe;
        if (!OpenFilmClipOrComplain(filmProbe)) return RefuseRun(commandLine, kSomeFailed);
    }

    Converter converter;
    ConverterQueue engine(converter);
    RunController controller(base.tasks, base.run, engine);
    ConfigureConverter(converter, base.events, setup.settings);

    // Inputs that cannot be tasks are told at once, in the order given,
    // before anything of the run.
    struct EarlyFailure {
        int number;
        std::string input;
        std::string reason;
        std::vector<std::string> warnings;
    };
    std::vector<EarlyFailure> earlyFailures;
    struct Input {
        std::int32_t taskId;
        int number;
        std::vector<std::string> warnings;
    };
    std::vector<Input> inputs;
    int number = 0;
    for (const std::string& path : commandLine.files) {
        // An input converted before (--resume) is told as skipped and is
        // no task of this run.
        if (journal.SkipConverted(path)) continue;
        ++number;
        Probe probe;
        std::vector<std::string> warnings;
        const bool opened = OpenProbe(probe, path, &warnings);
        if (commandLine.progress != CommandLine::Progress::Json) {
            for (const std::string& warning : warnings) Complain(path + ": warning: " + warning);
        }
        const auto fail = [&](const std::string& reason) {
            Complain(path + ": " + reason);
            earlyFailures.push_back({number, path, reason, warnings});
        };
        if (!opened) {
            fail(OpenFailureText(probe.Error()));
            continue;
        }
        TTree task = NewTaskRecord(path, probe.Facts());
        probe.Close();

        if (!ApplyProfileToTask(task, setup.Profile(), setup.profileIndex)) {
            fail("the video profile \"" + setup.Profile().Name + "\" needs a video stream, and this file has none; skipped");
            continue;
        }
        std::string error = ApplyCommandLineParameters(commandLine, task);
        if (error.empty()) error = ApplyEffectOptions(commandLine, task);
        if (!error.empty()) {
            fail(error + "; skipped");
            continue;
        }
        inputs.push_back({task.TaskId, number, std::move(warnings)});
        base.tasks.AddRoot(std::move(task));
    }
    struct Refusal {
        std::int32_t taskId;
        std::string input;
        std::string reason;
    };
    std::vector<Refusal> refused;
    controller.Queue(setup.context, nullptr, [&](const TTree& task, const QueueRefusal& refusal) {
        const std::string reason =
            refusal.reason + (refusal.path == task.SourcePath ? std::string() : " (" + refusal.path + ")");
        Complain(task.SourcePath + ": " + reason);
        refused.push_back({task.TaskId, task.SourcePath, reason});
    });
    journal.RecordQueued(controller, RecordState::Started);
    const int taskCount = converter.TaskCount();
    const int jobsAsked = commandLine.jobs > 0 ? commandLine.jobs : 0;
    // Files at the same time: as asked, or by the cores each task's
    // encoders keep busy (a sound-only task one, an x264 task all).
    const int cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    const int jobs = std::clamp(jobsAsked > 0 ? jobsAsked : cores, 1, std::max(taskCount, 1));
    RunReport report(controller, RunReport::Shape::Files, commandLine, jobs, number);
    for (Input& input : inputs) report.Input(input.taskId, input.number, std::move(input.warnings));
    for (const EarlyFailure& failure : earlyFailures) {
        report.FailedBeforeRun(failure.number, failure.input, failure.reason, failure.warnings);
    }
    for (const Refusal& refusal : refused) report.Refused(refusal.taskId, refusal.input, refusal.reason);
    const bool anyFailed = !earlyFailures.empty() || !refused.empty();
    if (taskCount == 0) return report.End(anyFailed);

    // One hook per task, made before the converter starts, with the snapshot
    // of its task, an effect state and film clip reading of its own, and
    // scratch lines of its own: tasks converted at the same time share none
    // of it.
    if (!commandLine.effects.empty()) {
        TaskFrameHooks hooks;
        for (int i = 0; i < taskCount; ++i) {
            EffectSnapshot effect = TakeEffectSnapshot(base.tasks, converter.OutputOptions(i).OutUserTag);
            auto scratchLines = std::make_shared<ScratchLineList>();
            const TaskNode* row = RowOfConverterTask(base.tasks, base.run, i);
            if (setup.effectScratch.OldFilm != 0 && row != nullptr) {
                // The scratch lines of old film wander across the effect
                // region, as the effects dialog draws them across its
                // selection.
                EffectRandom random(EffectRandom::SeedFromDevice());
                scratchLines->Rebuild(setup.effectScratch.OldFilm, ScratchLineWidth(EffectRegionWidth(row->record)),
                                      random);
            }
            hooks.push_back(
                std::make_shared<TaskFrameHook>(std::move(effect), std::move(scratchLines), OpenOwnFilmClip));
        }
        converter.SetCustomHook(MakeRunFrameHook(std::move(hooks)));
    }

    const StopSignals stopSignals;
    if (!controller.Start(jobs, jobsAsked > 0 ? 0 : cores)) {
        Complain("the conversion could not start: " + converter.LastError().text);
        converter.ClearTasks();
        return RefuseRun(commandLine, kSomeFailed);
    }
    JournalTap journalTap(journal, controller, report);
    controller.SetObserver(&journalTap);
    DriveRun(controller, base.events, report, "stopping; unfinished outputs are removed");
    converter.Stop(true);
    journal.End();
    converter.SetObserver(nullptr);
    const int status = report.End(anyFailed);
    controller.End();
    return status;
}

}  // namespace tessary::cli
