// tessary-convert --merge: the files as one merge group, each converted with
// the profile into the merge folder, then joined into the group's output, as
// a run of the program does it.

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


// The files as one merge group: each converted with the profile into the
// merge folder, then joined into the group's output, as a run of the program
// does it.
int ConvertMerge(const CommandLine& commandLine) {
    if (commandLine.hasClip || commandLine.crop) {
        Complain("--clip and --crop apply to single files, not to a merge group");
        return RefuseRun(commandLine, kUsageError);
    }
    // Declared before the converter, whose worker reads them until it ends.
    CommandLineRun base;
    if (const auto refused = base.Prepare(commandLine)) return RefuseRun(commandLine, *refused);
    const ConvertSetup& setup = base.setup;
    JournalSession& journal = *base.journal;
    // The group's members share one list of scratch lines, as the window's
    // tasks do.
    const auto scratchLines = std::make_shared<ScratchLineList>();
    if (setup.effectScratch.OldFilm != 0) {
        if (Probe film; !OpenFilmClipOrComplain(film)) return RefuseRun(commandLine, kSomeFailed);
    }

    // The group row and its members, as the merge dialog's rebuild makes
    // them: a file the probe cannot open is a member too, with unknown facts,
    // and the group's join fails naming it.
    bool anyFailed = false;
    int openedMembers = 0;
    TaskNode* groupRow = base.tasks.AddRoot(NewGroupRecord(*commandLine.mergeName, TakeNextTaskId()));
    for (const std::string& path : commandLine.files) {
        Probe probe;
        std::vector<std::string> said;
        const bool opened = OpenProbe(probe, path, &said);
        for (const std::string& line : said) Complain(path + ": warning: " + line);
        if (opened) {
            ++openedMembers;
        } else {
            Complain(path + ": " + OpenFailureText(probe.Error()) + "; the group cannot be joined without it");
            anyFailed = true;
        }
        AddGroupMember(base.tasks, groupRow, FileRecord(path, opened ? &probe.Facts() : nullptr));
        probe.Close();
    }
    if (openedMembers == 0) {
        Complain("no file of the group \"" + *commandLine.mergeName + "\" can be converted");
        return RefuseRun(commandLine, kSomeFailed);
    }
    SetGroupFacts(*groupRow);
    TTree& group = groupRow->record;
    if (!ApplyProfileToTask(group, setup.Profile(), setup.profileIndex)) {
        Complain("the video profile \"" + setup.Profile().Name + "\" needs a video stream, and no file of the group has one");
        return RefuseRun(commandLine, kSomeFailed);
    }
    std::string error = ApplyCommandLineParameters(commandLine, group);
    if (error.empty()) error = ApplyEffectOptions(commandLine, group);
    if (!error.empty()) {
        Complain(error);
        return RefuseRun(commandLine, kUsageError);
    }
    if (group.HasEffect) base.tasks.AddHeader(groupRow, kHeaderEffect);
    if (setup.effectScratch.OldFilm != 0) {
        EffectRandom random(EffectRandom::SeedFromDevice());
        scratchLines->Rebuild(setup.effectScratch.OldFilm, ScratchLineWidth(EffectRegionWidth(group)), random);
    }

    Converter converter;
    ConfigureConverter(converter, base.events, setup.settings);
    ConverterQueue engine(converter);
    RunController controller(base.tasks, base.run, engine);
    const auto cleanUp = [&] {
        converter.Stop(true);
        converter.SetObserver(nullptr);
        converter.SetCustomHook({});
        controller.End();
    };

    // First pass: every member into the merge folder.
    if (controller.Queue(setup.context) != QueueResult::Queued || converter.TaskCount() == 0) {
        Complain("cannot convert the members of \"" + *commandLine.mergeName + "\": " + converter.LastError().text);
        cleanUp();
        return RefuseRun(commandLine, kSomeFailed);
    }
    journal.RecordQueued(controller, RecordState::Part);
    // The members carry the group's effects, each through a hook of its own
    // made before the converter starts. The joins call no hook.
    std::vector<std::int32_t> taskIds;
    for (int i = 0; i < converter.TaskCount(); ++i) taskIds.push_back(converter.OutputOptions(i).OutUserTag);
    converter.SetCustomHook(MakeRunFrameHook(MakeTaskFrameHooks(base.tasks, taskIds, scratchLines, OpenOwnFilmClip)));
    const StopSignals stopSignals;
    if (!controller.Start(1)) {
        Complain("the conversion could not start: " + converter.LastError().text);
        cleanUp();
        return RefuseRun(commandLine, kSomeFailed);
    }
    RunReport report(controller, RunReport::Shape::MergeGroup, commandLine, 1, 1);
    JournalTap journalTap(journal, controller, report);
    controller.SetObserver(&journalTap);
    DriveRun(controller, base.events, report, "stopping; no join follows");
    converter.Stop(true);
    journal.End();
    const int status = report.End(anyFailed);
    cleanUp();
    return status;
}

}  // namespace tessary::cli
