/*
 * Tests the run-state functions against a fake converter queue. QueueRun walks the TaskList and
 * adds a converter task for each queued row, or for each member of a merge group, all under the
 * group's TaskId. It names outputs in the output folder without collisions and records task ids,
 * sources and merge groups in RunState. A refusal takes back what was queued. RecordTaskFailure
 * marks rows and collects report entries, while failures of merge members are kept per group.
 * EndRun closes a run, deleting part files and resetting unfinished rows. FakeQueue creates each
 * output file when it is set and deletes it in ClearTasks, so tests can check that no stray file
 * survives.
 */
#include "convert/run/run_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "platform/program_folder.h"

#include "test_dir.h"

namespace tessary {
namespace {

// Records what the run queues; creates the output files as the converter does.
class FakeQueue : public ConversionQueue {
public:
    // While set, ClearTasks throws; QueueRun then answers Busy and leaves RunState as it was.
    bool busy = false;
    std::vector<std::string> inputs;
    std::vector<TOutputOptions> outputs;
    std::string refuseInput;    // AddTask fails for this path
    std::string refuseOutputOf; // SetOutputFile fails for tasks of this input
    // Counts RemoveTask calls; a refused output gives 1, the task added just before its output was
    // refused.
    int removed = 0;

    void ClearTasks() override {
        if (busy) throw std::runtime_error("Cannot ClearTasks while working.");
        // As the converter does: the placeholders of tasks never started go.
        for (const auto& output : outputs) {
            if (!output.OutFileName.empty()) std::filesystem::remove(output.OutFileName);
        }
        inputs.clear();
        outputs.clear();
    }
    int TaskCount() const override { return static_cast<int>(inputs.size()); }
    // The index is the task's position in the queue, or -1 for a refused input.
    int AddTask(const std::string& path, const TInputOptions&) override {
        if (path == refuseInput) return -1;
        inputs.push_back(path);
        outputs.emplace_back();
        return static_cast<int>(inputs.size()) - 1;
    }
    // A refused output creates no file. An accepted one creates the empty file and keeps the
    // options, so tests read the chosen name from outputs.
    bool SetOutputFile(int index, const TOutputOptions& options) override {
        if (inputs[static_cast<std::size_t>(index)] == refuseOutputOf) return false;
        std::ofstream(options.OutFileName).flush();
        outputs[static_cast<std::size_t>(index)] = options;
        return true;
    }
    // Later tasks shift down, as in the converter.
    bool RemoveTask(int index) override {
        inputs.erase(inputs.begin() + index);
        outputs.erase(outputs.begin() + index);
        ++removed;
        return true;
    }
};

class RunStateTest : public ::testing::Test {
protected:
    TempDir dir;
    TaskList list;
    RunState run;
    FakeQueue queue;
    OutputContext context;

    // Outputs go straight into the temporary directory. Merge parts go to a Merge folder under the
    // program folder, which is created here.
    void SetUp() override {
        context.outputFolder = dir.path().string();
        SetProgramFolder(dir.path());
        std::filesystem::create_directories(dir / "Merge");
    }

    // A checked, Ready row with a profile: the kind QueueRun takes. Clearing any of these
    // conditions is how tests make rows be skipped.
    TaskNode* AddReady(const std::string& name) {
        TTree task;
        task.SourcePath = "/media/" + name;
        task.Caption = name;
        task.OutputPath = task.SourcePath;
        task.TaskId = TakeNextTaskId();
        task.ProfileName = "MP4";
        task.ProfileIndex = 0;
        task.Status = TaskStatus::Ready;
        task.OutputExt = ".mp4";
        task.HasVideo = true;
        task.SourceWidth = 320;
        task.SourceHeight = 240;
        task.Width = 320;
        task.Height = 240;
        task.AudioVolume = -1;
        return list.AddRoot(task);
    }

    // A merge group of 640x480 members under /media.
    TaskNode* AddGroup(const std::string& name, const std::vector<std::string>& members) {
        // The group carries the profile and output size; members carry only a path, a caption, an
        // id and their source size. Members are queued through the group, not on their own.
        TTree group;
        group.SourcePath = group.Caption = name;
        group.IsMergeGroup = true;
        group.TaskId = TakeNextTaskId();
        group.ProfileName = "MP4";
        group.Status = TaskStatus::Ready;
        group.OutputExt = ".mp4";
        group.Width = 320;
        group.Height = 240;
        TaskNode* row = list.AddRoot(group);
        for (const std::string& file : members) {
            TTree member;
            member.SourcePath = "/media/" + file;
            member.Caption = file;
            member.TaskId = TakeNextTaskId();
            member.SourceWidth = 640;
            member.SourceHeight = 480;
            list.AddChild(row, member, false);
        }
        return row;
    }
};

TEST_F(RunStateTest, QueuesCheckedReadyRowsAndNamesCollidingOutputs) {
    // Done, unchecked and profile-less rows are skipped. The two clips share the base name "clip",
    // so the second output gets "_(new_1)". Converter index 1 maps back to the second clip's row,
    // and index 2, which does not exist, maps to nullptr.
    TaskNode* a = AddReady("clip.avi");
    TaskNode* skippedDone = AddReady("done.avi");
    skippedDone->record.Status = TaskStatus::Done;
    TaskNode* unchecked = AddReady("off.avi");
    list.SetChecked(unchecked, false);
    TaskNode* noProfile = AddReady("none.avi");
    noProfile->record.ProfileName = kStatusNone;
    TaskNode* b = AddReady("clip.flv");  // same base name as the first

    ASSERT_EQ(QueueRun(list, run, queue, context), QueueResult::Queued);
    ASSERT_EQ(queue.inputs, (std::vector<std::string>{"/media/clip.avi", "/media/clip.flv"}));
    EXPECT_EQ(queue.outputs[0].OutFileName, (dir / "clip_(new).mp4").string());
    EXPECT_EQ(queue.outputs[1].OutFileName, (dir / "clip_(new_1).mp4").string());
    EXPECT_EQ(run.QueuedTaskIds, (std::vector<std::int32_t>{a->record.TaskId, b->record.TaskId}));
    EXPECT_TRUE(run.MergeGroups.empty());
    EXPECT_EQ(RowOfConverterTask(list, run, 1), b);
    EXPECT_EQ(RowOfConverterTask(list, run, 2), nullptr);
}

TEST_F(RunStateTest, MergeGroupQueuesEachMemberUnderTheGroupsId) {
    // The group's Effect header is not queued: three members give three inputs, all recorded under
    // the group's id. The parts are numbered like outputs: "_(new)", "_(new_1)", "_(new_2)".
    TaskNode* g = AddGroup("Holiday", {"m1.flv", "m2.flv", "m3.flv"});
    list.AddHeader(g, kHeaderEffect);

    ASSERT_EQ(QueueRun(list, run, queue, context), QueueResult::Queued);
    EXPECT_EQ(queue.inputs.size(), 3u);
    const std::int32_t id = g->record.TaskId;
    EXPECT_EQ(run.QueuedTaskIds, (std::vector<std::int32_t>{id, id, id}));
    ASSERT_EQ(run.MergeGroups.size(), 1u);
    EXPECT_EQ(run.MergeGroups[0].taskId, id);
    ASSERT_EQ(run.MergeGroups[0].partPaths.size(), 3u);
    EXPECT_EQ(run.MergeGroups[0].partPaths[0], (dir / "Merge" / "Merge_Temp_(new).mp4").string());
    EXPECT_EQ(run.MergeGroups[0].partPaths[2], (dir / "Merge" / "Merge_Temp_(new_2).mp4").string());

    // Closing the dialog deletes the part files even though no join ran.
    g->record.Status = TaskStatus::Waiting;
    EndRun(list, run);
    EXPECT_FALSE(std::filesystem::exists(dir / "Merge" / "Merge_Temp_(new).mp4"));
    EXPECT_EQ(g->record.Status, TaskStatus::Ready);
    EXPECT_TRUE(run.MergeGroups.empty());
}

// A member is told from the group's "Effect" header by what the row is, not
// by its caption: a file named "Effect" is queued like any other member.
TEST_F(RunStateTest, AMemberCaptionedLikeTheEffectHeaderIsQueued) {
    TaskNode* g = AddGroup("Holiday", {"m1.flv", kHeaderEffect, "m3.flv"});
    list.AddHeader(g, kHeaderEffect);

    ASSERT_EQ(QueueRun(list, run, queue, context), QueueResult::Queued);
    // The member's caption matches the header name, yet it is queued as the second input, and
    // converter index 1 maps to the group.
    EXPECT_EQ(queue.inputs, (std::vector<std::string>{"/media/m1.flv", "/media/Effect", "/media/m3.flv"}));
    ASSERT_EQ(run.MergeGroups.size(), 1u);
    EXPECT_EQ(run.MergeGroups[0].partPaths.size(), 3u);
    EXPECT_EQ(RowOfConverterTask(list, run, 1), g);
}

TEST_F(RunStateTest, RefusedInputOrOutputStopsQueueing) {
    // A refused second row takes back the first row that was already queued.
    AddReady("good.avi");
    AddReady("bad.avi");
    AddReady("later.avi");
    queue.refuseInput = "/media/bad.avi";
    EXPECT_EQ(QueueRun(list, run, queue, context), QueueResult::Refused);
    // What was queued before the refused row is taken back.
    EXPECT_TRUE(queue.inputs.empty());

    queue.refuseInput.clear();
    // Here the first row's output is refused: its just-added task is removed once and nothing
    // stays queued.
    queue.refuseOutputOf = "/media/good.avi";
    EXPECT_EQ(QueueRun(list, run, queue, context), QueueResult::Refused);
    EXPECT_EQ(queue.removed, 1);
    EXPECT_TRUE(queue.inputs.empty());
}

TEST_F(RunStateTest, RefusedStartTakesBackWhatWasQueuedAndSaysWhy) {
    // A refused input fills the refusal with the path and a reason for the missing file. The
    // message begins with kErrorId01, then gives the path and the reason on the next line.
    AddReady("good.avi");
    AddReady("bad.avi");
    queue.refuseInput = "/media/bad.avi";
    QueueRefusal refusal;
    EXPECT_EQ(QueueRun(list, run, queue, context, &refusal), QueueResult::Refused);
    // No empty file named like an output stays in the folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "good_(new).mp4"));
    EXPECT_TRUE(queue.inputs.empty());
    EXPECT_TRUE(run.QueuedTaskIds.empty());
    EXPECT_EQ(refusal.path, "/media/bad.avi");
    EXPECT_EQ(refusal.reason, "The source file is missing.");
    const std::string message = RefusalMessage(refusal);
    EXPECT_EQ(message.rfind(kErrorId01, 0), 0u);
    EXPECT_NE(message.find("/media/bad.avi\nThe source file is missing."), std::string::npos);

    // An output folder that is not there.
    queue.refuseInput.clear();
    // With a missing output folder, the refusal names the intended output file, and the reason
    // names the folder.
    context.outputFolder = (dir / "gone").string();
    queue.refuseOutputOf = "/media/good.avi";
    EXPECT_EQ(QueueRun(list, run, queue, context, &refusal), QueueResult::Refused);
    EXPECT_EQ(refusal.path, (dir / "gone" / "good_(new).mp4").string());
    EXPECT_EQ(refusal.reason, "The output folder " + (dir / "gone").string() + " is missing.");
}

// Reasons come from the filesystem. A missing source is one reason. An existing source that does
// not probe gets the probe's text appended. A 300-character name is too long. A folder with only
// read and execute permission is not writable. The last check is skipped for root, whom
// permissions do not stop, and write permission is restored so TempDir can delete the folder.
TEST(RefusalReasons, NameTheCause) {
    TempDir dir;
    dir.Write("in.avi", "x");
    EXPECT_EQ(InputRefusalReason((dir / "none.avi").string(), ""), "The source file is missing.");
    EXPECT_EQ(InputRefusalReason((dir / "in.avi").string(), "Invalid data found"),
              "The source file is not media that can be converted: Invalid data found");
    const std::string longName = (dir / (std::string(300, 'n') + ".mp4")).string();
    EXPECT_EQ(OutputRefusalReason(longName, ""), "The file name is too long for the file system.");
    if (::geteuid() != 0) {
        std::filesystem::create_directories(dir / "locked");
        std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_EQ(OutputRefusalReason((dir / "locked" / "a.mp4").string(), ""),
                  "The output folder " + (dir / "locked").string() + " is not writable.");
        std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
    }
}

TEST(OutputFolder, MissingFoldersAreMadeAndImpossibleOnesExplained) {
    TempDir dir;
    const auto deep = dir / "Output" / "one" / "two";
    // Missing folders at every depth are created. An empty string means success, also when the
    // folder already exists.
    EXPECT_EQ(PrepareOutputFolder(deep.string()), "");
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_EQ(PrepareOutputFolder(deep.string()), "");  // already there
    dir.Write("file", "x");
    const std::string blocked = (dir / "file" / "out").string();
    // A regular file in the path cannot be created as a folder, so the explanation begins with
    // that path.
    const std::string problem = PrepareOutputFolder(blocked);
    EXPECT_EQ(problem.rfind("Can not create the output folder " + blocked, 0), 0u) << problem;
}

TEST_F(RunStateTest, BusyConverterQueuesNothing) {
    AddReady("a.avi");
    queue.busy = true;
    // A value left from an earlier run; it must survive a Busy answer unchanged.
    run.QueuedTaskIds = {7};
    EXPECT_EQ(QueueRun(list, run, queue, context), QueueResult::Busy);
    EXPECT_EQ(run.QueuedTaskIds, std::vector<std::int32_t>{7});
}

// A failed task: its row says so until the next run (which queues it again),
// the report names it with its reason and warnings, and a merge member's
// failure is kept for its group's join instead.
TEST_F(RunStateTest, FailedTasksAreMarkedReportedAndQueuedAgain) {
    TaskNode* good = AddReady("good.avi");
    TaskNode* bad = AddReady("bad.avi");
    ASSERT_EQ(QueueRun(list, run, queue, context), QueueResult::Queued);
    ASSERT_EQ(run.QueuedSources, (std::vector<std::string>{"/media/good.avi", "/media/bad.avi"}));
    // Failures are recorded only into an active run, so the test marks it active by hand.
    run.RunActive = true;
    // Task 1 is bad.avi, queued second. Its row turns Failed, and the report gives the header, a
    // blank line, the caption, the reason, then each warning indented by two spaces.
    RecordTaskFailure(list, run, 1, queue.outputs[1].OutFileName, "Invalid data found when processing input (-1094995529)",
                      {"[mpeg4] ac-tex damaged at 19 0 (12 times)"});
    EXPECT_EQ(bad->record.Status, TaskStatus::Failed);
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_EQ(FailureReport(run.Failures),
              std::string(kConversionFailed) +
                  "\n\nbad.avi\nInvalid data found when processing input (-1094995529)"
                  "\n  [mpeg4] ac-tex damaged at 19 0 (12 times)");
    // A damaged file's many warnings: the first six, then how many more.
    std::vector<std::string> many;
    for (int i = 1; i <= 9; ++i) many.push_back("[h264] error " + std::to_string(i));
    // The final true adds a "(removed the unfinished output)" line under the reason. Nine warnings
    // show as six plus "... and 3 more warnings".
    const std::string report = FailureReport({{"damaged.mkv", "Cannot decode", many, 0, true}});
    EXPECT_NE(report.find("\nCannot decode\n(removed the unfinished output)\n  [h264] error 1"), std::string::npos)
        << report;
    EXPECT_NE(report.find("[h264] error 6\n  ... and 3 more warnings"), std::string::npos) << report;
    EXPECT_EQ(report.find("error 7"), std::string::npos) << report;
    good->record.Status = TaskStatus::Done;
    // EndRun keeps Failed rows Failed. Only rows left unfinished go back to Ready.
    EndRun(list, run);
    EXPECT_EQ(bad->record.Status, TaskStatus::Failed);
    // The next run takes the failed row again, and forgets the old failures.
    ASSERT_EQ(QueueRun(list, run, queue, context), QueueResult::Queued);
    EXPECT_EQ(queue.inputs, std::vector<std::string>{"/media/bad.avi"});
    EXPECT_TRUE(run.Failures.empty());
}

TEST_F(RunStateTest, AFailedMemberIsKeptForItsGroupsJoin) {
    // A member's failure turns the group row Failed at once. Instead of a report entry, it is
    // stored under the group's id as "<member> could not be converted: <reason>", for the join to
    // use.
    TaskNode* g = AddGroup("Holiday", {"m1.flv", "m2.flv"});
    ASSERT_EQ(QueueRun(list, run, queue, context), QueueResult::Queued);
    ASSERT_EQ(queue.TaskCount(), 2);
    RecordTaskFailure(list, run, 1, queue.outputs[1].OutFileName, "Cannot decode", {});
    EXPECT_EQ(g->record.Status, TaskStatus::Failed);
    EXPECT_TRUE(run.Failures.empty());
    EXPECT_EQ(run.FailedGroups[g->record.TaskId], "m2.flv could not be converted: Cannot decode");
}

// A member that cannot be opened is left out of the conversion; its group is
// kept for the join to fail naming it, and the group's picture size comes
// from the members that are converted.
TEST_F(RunStateTest, AMemberThatCannotBeOpenedIsKeptAsItsGroupsFailure) {
    TaskNode* g = AddGroup("Holiday", {"m1.flv", "gone.flv"});
    // The refused member's 1920x1080 is ignored. The group's source size, 640x480, is taken from
    // m1, the only member converted, and the refusal is stored as the group's failure.
    TTree& gone = g->children()[1]->record;
    gone.SourceWidth = 1920;
    gone.SourceHeight = 1080;
    queue.refuseInput = "/media/gone.flv";
    ASSERT_EQ(QueueRun(list, run, queue, context), QueueResult::Queued);
    EXPECT_EQ(queue.inputs, std::vector<std::string>{"/media/m1.flv"});
    ASSERT_EQ(run.MergeGroups.size(), 1u);
    EXPECT_EQ(run.MergeGroups[0].partPaths.size(), 1u);
    EXPECT_EQ(g->record.SourceWidth, 640);
    EXPECT_EQ(g->record.SourceHeight, 480);
    EXPECT_EQ(run.FailedGroups[g->record.TaskId],
              "gone.flv could not be opened: The source file is missing.");
}

TEST_F(RunStateTest, EndRunPutsUnfinishedRowsBackToReady) {
    // A Converting row returns to Ready and a Done row keeps Done; both run flags are cleared.
    TaskNode* converting = AddReady("a.avi");
    TaskNode* done = AddReady("b.avi");
    converting->record.Status = TaskStatus::Converting;
    done->record.Status = TaskStatus::Done;
    run.RunActive = true;
    run.FinalPass = true;
    EndRun(list, run);
    EXPECT_EQ(converting->record.Status, TaskStatus::Ready);
    EXPECT_EQ(done->record.Status, TaskStatus::Done);
    EXPECT_FALSE(run.RunActive);
    EXPECT_FALSE(run.FinalPass);
}

}  // namespace
}  // namespace tessary
