/*
 * Drives RunController against a fake conversion engine. Rows are queued from a TaskList, the run
 * is started, progress and terminate notifications are replayed by hand, and the tests check row
 * statuses, per-task results and what a recording observer hears. FakeEngine converts nothing: it
 * keeps the inputs and outputs it is given and writes an empty file at each output path. Its
 * `working` flag is set by Start and cleared only by the tests; while it is set, StartJoin answers
 * Busy. Merge groups take two passes. Members become part files first, then, once the probe can
 * open every part, StartJoin queues one joining task per group. A terminate notification with
 * index -1 ends a pass.
 */
#include "convert/run/run_controller.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "platform/program_folder.h"
#include "test_dir.h"

namespace tessary {
namespace {

// A converter that converts nothing: it records what it is asked, creates
// the placeholders of attached outputs, and the test plays its notifications.
class FakeEngine : public ConversionEngine {
public:
    bool working = false;  // ClearTasks refuses while set
    // One entry per converter task, indexed like the converter's tasks: AddTask puts the first
    // input and AddInputFile appends more, so a joining task holds every part of its group here.
    std::vector<std::vector<std::string>> inputs;
    // Output path of each task, kept parallel to inputs; it stays empty until SetOutputFile fills
    // it.
    std::vector<std::string> outputs;
    // AddTask returns -1 for exactly this path, standing for an input the converter cannot open.
    std::string refuseInput;
    // Counts Start calls; a value of 1 after StartJoin shows that no join pass was started.
    int starts = 0;
    // tasksAtOnce of the latest Start; the merge test checks that the join reuses the value the
    // run started with.
    int startedWith = 0;
    bool paused = false;
    int stops = 0;

    // Throws while a pass has not been marked finished; otherwise it forgets every task, so the
    // next queue numbers its tasks from 0 again.
    void ClearTasks() override {
        if (working) throw std::runtime_error("Cannot ClearTasks while working.");
        inputs.clear();
        outputs.clear();
    }
    int TaskCount() const override { return static_cast<int>(inputs.size()); }
    // The new task's index is its position, so converter indexes follow the order of AddTask calls
    // exactly; a refused path adds nothing and yields -1.
    int AddTask(const std::string& path, const TInputOptions&) override {
        if (path == refuseInput) return -1;
        inputs.push_back({path});
        outputs.emplace_back();
        return TaskCount() - 1;
    }
    // Appends to an existing task without a bounds check; the index must come from an earlier
    // AddTask.
    bool AddInputFile(int index, const std::string& path, const TInputOptions&) override {
        inputs[static_cast<std::size_t>(index)].push_back(path);
        return true;
    }
    // Creates an empty file at the output path, so tests can check later whether the run deleted
    // it.
    bool SetOutputFile(int index, const TOutputOptions& options) override {
        std::ofstream(options.OutFileName).flush();
        outputs[static_cast<std::size_t>(index)] = options.OutFileName;
        return true;
    }
    // Erasing shifts every later task down by one, as indexes in a real queue would.
    bool RemoveTask(int index) override {
        inputs.erase(inputs.begin() + index);
        outputs.erase(outputs.begin() + index);
        return true;
    }
    // Marks the engine working and not paused; the second argument is ignored.
    bool Start(int tasksAtOnce, int) override {
        ++starts;
        startedWith = tasksAtOnce;
        working = true;
        paused = false;
        return true;
    }
    void Pause() override { paused = true; }
    void Resume() override { paused = false; }
    void Stop(bool) override { ++stops; }
    // at() throws for an index never queued, so a wrong lookup fails the test instead of reading
    // garbage.
    std::string OutputFileName(int index) const override { return outputs.at(static_cast<std::size_t>(index)); }
};

// What the front end hears, one line per event.
class RecordingObserver : public RunObserver {
public:
    // Events in arrival order, each as one short line, so a whole run compares against a single
    // vector.
    std::vector<std::string> events;
    void TaskProgress(int index, int count, const TProgressInfo&) override {
        events.push_back("progress " + std::to_string(index) + "/" + std::to_string(count));
    }
    // Adds the result's name only when a result is passed.
    void TaskEnded(int index, const TTerminateInfo&, const TaskResult* result) override {
        events.push_back("ended " + std::to_string(index) + (result ? " " + result->name : ""));
    }
    void JoinDue() override { events.push_back("join due"); }
    void RunFinished(bool mergeError) override { events.push_back(mergeError ? "merge error" : "finished"); }
};

// Terminate notifications the tests replay. They cover a finished task and a failed one whose
// reason and single warning reappear in Result(). They also cover a task stopped before its end,
// and, with index -1, the end of the whole pass.
TTerminateInfo Finished(int index) { return {index, true, false, {}, 0, {}}; }
TTerminateInfo Failed(int index, const std::string& reason) { return {index, false, true, reason, -1, {"a warning"}}; }
TTerminateInfo Stopped(int index) { return {index, false, false, {}, 0, {}}; }
TTerminateInfo RunEnd() { return {-1, false, false, {}, 0, {}}; }

// The controller is built from list, run and engine. Members are initialised in declaration order,
// so these three must stay declared above it.
class RunControllerTest : public ::testing::Test {
protected:
    TempDir dir;
    TaskList list;
    RunState run;
    FakeEngine engine;
    RecordingObserver observer;
    RunController controller{list, run, engine};
    OutputContext context;
    std::map<std::string, PartStreams> parts;  // the converted parts the probe opens
    // Opens nothing on disk: a path counts as an openable part only after it has been put in
    // `parts`, and any other path yields nullopt.
    PartProbe probe = [this](const std::string& path) -> std::optional<PartStreams> {
        const auto found = parts.find(path);
        if (found == parts.end()) return std::nullopt;
        return found->second;
    };

    // The program folder points at the temporary directory, so anything the run writes beside the
    // program is removed with it. Outputs go to dir/out, which is created here before any
    // queueing.
    void SetUp() override {
        SetProgramFolder(dir.path());
        std::filesystem::create_directories(dir / "out");
        context.outputFolder = (dir / "out").string();
        controller.SetObserver(&observer);
    }

    // Builds a Ready row with a profile and both encoders. A group's source path is its bare name,
    // while a member's lies under /media, which is the form refuseInput must match. TakeNextTaskId
    // gives each row its own id, and Result() searches by that id.
    static TTree Ready(const std::string& name, bool group = false) {
        TTree task;
        task.SourcePath = group ? name : "/media/" + name;
        task.Caption = name;
        task.OutputPath = task.SourcePath;
        task.TaskId = TakeNextTaskId();
        task.IsMergeGroup = group;
        task.ProfileName = "MP4";
        task.Status = TaskStatus::Ready;
        task.OutputExt = ".mp4";
        task.VideoEncoder = "x264";
        task.AudioEncoder = "aac";
        task.HasVideo = true;
        task.SourceWidth = task.Width = 320;
        task.SourceHeight = task.Height = 240;
        task.AudioVolume = -1;
        return task;
    }
    // The group row goes in first and its members become its children, in the order given.
    TaskNode* AddGroup(const std::string& name, const std::vector<std::string>& members) {
        TaskNode* row = list.AddRoot(Ready(name, true));
        for (const std::string& member : members) list.AddChild(row, Ready(member), false);
        return row;
    }
    // The first pass has written its parts: the probe opens them.
    void PartsWritten() {
        // Gives every part of every queued group the same stream description, so all parts of a
        // group look alike to the join.
        for (const QueuedMergeGroup& group : run.MergeGroups) {
            for (const std::string& path : group.partPaths) {
                parts[path] = PartStreams{true, "h264", 320, 240, "yuv420p", true, "aac", 44100, 2};
            }
        }
    }
    // Linear search by TaskId. It throws when no result exists, so a missing result fails the test
    // with the row's caption.
    const TaskResult& Result(const TaskNode* row) {
        for (const TaskResult& result : controller.Results()) {
            if (result.taskId == row->record.TaskId) return result;
        }
        throw std::runtime_error("no result for " + row->record.Caption);
    }
};

// Two plain rows, one task at a time. Progress on task 0 marks its row Converting. A failure with
// outputRemoved reaches run.Failures at once, but the phase stays Converting until the -1 end,
// which sets Over and clears RunActive. The output is named from the source base name plus
// "_(new)", in the output folder.
TEST_F(RunControllerTest, EachRowEndsWithItsOwnResult) {
    TaskNode* done = list.AddRoot(Ready("done.avi"));
    TaskNode* failed = list.AddRoot(Ready("failed.avi"));
    ASSERT_EQ(controller.Queue(context), QueueResult::Queued);
    EXPECT_EQ(controller.phase(), RunController::Phase::Queued);
    ASSERT_TRUE(controller.Start(1));
    EXPECT_TRUE(run.RunActive);

    // A progress notification for task 0; the observer hears it as "progress 0/2", the run having
    // two tasks.
    controller.OnProgress({0, 500000, 1000000});
    EXPECT_EQ(done->record.Status, TaskStatus::Converting);
    controller.OnTerminate(Finished(0));
    TTerminateInfo failedInfo = Failed(1, "The video of failed.avi cannot be decoded");
    failedInfo.outputRemoved = true;
    controller.OnTerminate(failedInfo);
    EXPECT_EQ(controller.phase(), RunController::Phase::Converting);
    // The window's report says the unfinished output went.
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_TRUE(run.Failures[0].outputRemoved);
    // Only this end-of-pass notice moves the phase to Over and sends "finished".
    controller.OnTerminate(RunEnd());

    EXPECT_EQ(controller.phase(), RunController::Phase::Over);
    EXPECT_FALSE(run.RunActive);
    EXPECT_EQ(done->record.Status, TaskStatus::Done);
    EXPECT_EQ(failed->record.Status, TaskStatus::Failed);
    EXPECT_EQ(Result(done).outcome, TaskOutcome::Done);
    EXPECT_EQ(Result(done).output, (dir / "out" / "done_(new).mp4").string());
    EXPECT_EQ(Result(failed).outcome, TaskOutcome::Failed);
    EXPECT_EQ(Result(failed).reason, "The video of failed.avi cannot be decoded");
    EXPECT_EQ(Result(failed).warnings, std::vector<std::string>{"a warning"});
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"progress 0/2", "ended 0 done.avi", "ended 1 failed.avi", "finished"}));
    // Notifications after the end change nothing.
    controller.OnTerminate(Finished(1));
    EXPECT_EQ(Result(failed).outcome, TaskOutcome::Failed);
}

TEST_F(RunControllerTest, MergeGroupJoinsAfterTheFirstPass) {
    // Three converter tasks: the two members and the plain row. When member 0 finishes, the group
    // only waits, because its result depends on the join.
    TaskNode* group = AddGroup("Trip", {"a.avi", "b.avi"});
    TaskNode* plain = list.AddRoot(Ready("plain.avi"));
    ASSERT_EQ(controller.Queue(context), QueueResult::Queued);
    ASSERT_EQ(engine.TaskCount(), 3);
    ASSERT_TRUE(controller.Start(2));
    controller.OnTerminate(Finished(0));
    EXPECT_EQ(group->record.Status, TaskStatus::Waiting);
    EXPECT_EQ(Result(group).outcome, TaskOutcome::Pending);  // its join decides
    controller.OnTerminate(Finished(1));
    controller.OnTerminate(Finished(2));
    controller.OnTerminate(RunEnd());
    // A run with a merge group ends its first pass in JoinDue rather than Over, and the observer
    // is told the join is due.
    EXPECT_EQ(controller.phase(), RunController::Phase::JoinDue);
    EXPECT_EQ(observer.events.back(), "join due");

    // Still finishing the first pass: try again later.
    EXPECT_EQ(controller.StartJoin(probe), JoinResult::Busy);
    // Stands in for the converter releasing its first pass, which is what lets StartJoin proceed.
    engine.working = false;
    PartsWritten();
    // The join is a second Start with the same tasksAtOnce (2). It holds a single converter task
    // whose two inputs are the group's parts, and SourceOfTask maps that task back to the group's
    // caption.
    ASSERT_EQ(controller.StartJoin(probe), JoinResult::Queued);
    EXPECT_EQ(controller.phase(), RunController::Phase::Joining);
    EXPECT_EQ(engine.starts, 2);
    EXPECT_EQ(engine.startedWith, 2);
    ASSERT_EQ(engine.inputs.size(), 1u);
    EXPECT_EQ(engine.inputs[0].size(), 2u);
    EXPECT_EQ(controller.SourceOfTask(0), "Trip");
    // Join indexes start again from 0, so Finished(0) here means the group's joined output, named
    // after the group.
    controller.OnTerminate(Finished(0));
    controller.OnTerminate(RunEnd());
    EXPECT_EQ(controller.phase(), RunController::Phase::Over);
    EXPECT_EQ(group->record.Status, TaskStatus::Done);
    EXPECT_EQ(Result(group).outcome, TaskOutcome::Done);
    EXPECT_EQ(Result(group).output, (dir / "out" / "Trip_(new).mp4").string());
    EXPECT_EQ(Result(plain).outcome, TaskOutcome::Done);

    // Closing the run deletes the parts.
    const std::string part = run.MergeGroups.front().partPaths.front();
    // End deletes the parts and returns the controller to Idle.
    controller.End();
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_EQ(controller.phase(), RunController::Phase::Idle);
}

TEST_F(RunControllerTest, AGroupWhosePartFailsFailsNamingItAndIsNotJoined) {
    // The second member fails during the first pass. Its group stays Pending until StartJoin,
    // which answers Nothing, fails the group with "Merge Error! " and the member's reason, ends
    // the run as Over and reports "finished".
    TaskNode* group = AddGroup("Holiday", {"a.avi", "broken.mkv"});
    ASSERT_EQ(controller.Queue(context), QueueResult::Queued);
    ASSERT_TRUE(controller.Start(1));
    controller.OnTerminate(Finished(0));
    controller.OnTerminate(Failed(1, "The video of broken.mkv cannot be decoded"));
    EXPECT_EQ(Result(group).outcome, TaskOutcome::Pending);
    controller.OnTerminate(RunEnd());
    engine.working = false;
    PartsWritten();
    EXPECT_EQ(controller.StartJoin(probe), JoinResult::Nothing);
    EXPECT_EQ(controller.phase(), RunController::Phase::Over);
    EXPECT_EQ(engine.starts, 1);  // no join ran
    EXPECT_EQ(group->record.Status, TaskStatus::Failed);
    EXPECT_EQ(Result(group).outcome, TaskOutcome::Failed);
    EXPECT_EQ(Result(group).reason,
              "Merge Error! broken.mkv could not be converted: The video of broken.mkv cannot be decoded");
    EXPECT_EQ(observer.events.back(), "finished");
}

// A member that cannot be opened is not converted, and its group is not
// joined without it: the group fails naming the member, for the run's report.
TEST_F(RunControllerTest, AGroupWithAMemberThatCannotBeOpenedFailsNamingIt) {
    // The middle member is refused when queued, so only two converter tasks exist. Both finish,
    // yet the join is not started, and the group fails with the refusal reason. That failure is
    // the single entry in run.Failures, under the group's name.
    TaskNode* group = AddGroup("Holiday", {"a.avi", "gone.avi", "b.avi"});
    engine.refuseInput = "/media/gone.avi";
    ASSERT_EQ(controller.Queue(context), QueueResult::Queued);
    ASSERT_EQ(engine.TaskCount(), 2);
    ASSERT_TRUE(controller.Start(1));
    controller.OnTerminate(Finished(0));
    controller.OnTerminate(Finished(1));
    controller.OnTerminate(RunEnd());
    engine.working = false;
    PartsWritten();
    EXPECT_EQ(controller.StartJoin(probe), JoinResult::Nothing);
    EXPECT_EQ(engine.starts, 1);  // no join ran
    EXPECT_EQ(group->record.Status, TaskStatus::Failed);
    EXPECT_EQ(Result(group).outcome, TaskOutcome::Failed);
    const std::string reason = "Merge Error! gone.avi could not be opened: The source file is missing.";
    EXPECT_EQ(Result(group).reason, reason);
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_EQ(run.Failures[0].name, "Holiday");
    EXPECT_EQ(run.Failures[0].reason, reason);
}

TEST_F(RunControllerTest, APauseBetweenThePassesHoldsTheJoin) {
    // Pausing after the first pass carries over to the join. FakeEngine's Start clears paused, so
    // seeing it set afterwards means the controller paused the engine again after starting the
    // join; Resume clears it.
    AddGroup("Held", {"a.avi", "b.avi"});
    ASSERT_EQ(controller.Queue(context), QueueResult::Queued);
    ASSERT_TRUE(controller.Start(1));
    controller.OnTerminate(Finished(0));
    controller.OnTerminate(Finished(1));
    controller.OnTerminate(RunEnd());
    controller.Pause();
    engine.working = false;
    PartsWritten();
    ASSERT_EQ(controller.StartJoin(probe), JoinResult::Queued);
    EXPECT_TRUE(engine.paused);
    controller.Resume();
    EXPECT_FALSE(engine.paused);
}

TEST_F(RunControllerTest, StopReportedEndsEveryUnfinishedTaskAsStopped) {
    // After task 0 finishes, the run is stopped with Report. The engine's Stop runs once and
    // FinalPass is set, so no join follows. Tasks 1 to 3 then end as Stopped with a fixed reason,
    // and the group, whose members never finished, is Stopped too.
    TaskNode* done = list.AddRoot(Ready("done.avi"));
    TaskNode* cut = list.AddRoot(Ready("cut.avi"));
    TaskNode* group = AddGroup("Never", {"a.avi", "b.avi"});
    ASSERT_EQ(controller.Queue(context), QueueResult::Queued);
    ASSERT_TRUE(controller.Start(1));
    controller.OnTerminate(Finished(0));
    controller.Stop(false, RunController::AfterStop::Report);
    EXPECT_EQ(engine.stops, 1);
    EXPECT_TRUE(run.FinalPass);  // no join follows
    for (int i = 1; i < 4; ++i) controller.OnTerminate(Stopped(i));
    controller.OnTerminate(RunEnd());
    EXPECT_EQ(controller.phase(), RunController::Phase::Over);
    EXPECT_EQ(Result(done).outcome, TaskOutcome::Done);
    EXPECT_EQ(Result(cut).outcome, TaskOutcome::Stopped);
    EXPECT_EQ(Result(cut).reason, "stopped before the end");
    EXPECT_EQ(Result(group).outcome, TaskOutcome::Stopped);
}

TEST_F(RunControllerTest, StopIgnoredHearsNothingMore) {
    // Stopping with Ignore makes the controller inactive at once. Later progress and terminate
    // notices change no row and reach no observer, so the row stays Ready. Only End clears
    // RunActive.
    TaskNode* row = list.AddRoot(Ready("a.avi"));
    ASSERT_EQ(controller.Queue(context), QueueResult::Queued);
    ASSERT_TRUE(controller.Start(1));
    controller.Stop(true, RunController::AfterStop::Ignore);
    EXPECT_FALSE(controller.Active());
    controller.OnProgress({0, 1, 2});
    controller.OnTerminate(Finished(0));
    controller.OnTerminate(RunEnd());
    EXPECT_TRUE(observer.events.empty());
    EXPECT_EQ(row->record.Status, TaskStatus::Ready);
    controller.End();
    EXPECT_FALSE(run.RunActive);
}

TEST_F(RunControllerTest, RefusedRowsAreSkippedOrRefuseTheRun) {
    // Without a skip callback, one refused row refuses the whole queue. The refusal names the
    // path, nothing stays in the engine, no results exist, and Start fails.
    list.AddRoot(Ready("a.avi"));
    TaskNode* refused = list.AddRoot(Ready("refused.avi"));
    TaskNode* last = list.AddRoot(Ready("c.avi"));
    engine.refuseInput = "/media/refused.avi";

    // The window: nothing starts, nothing stays queued.
    QueueRefusal refusal;
    EXPECT_EQ(controller.Queue(context, &refusal), QueueResult::Refused);
    EXPECT_EQ(refusal.path, "/media/refused.avi");
    EXPECT_EQ(engine.TaskCount(), 0);
    EXPECT_TRUE(controller.Results().empty());
    EXPECT_FALSE(controller.Start(1));

    // The command line: the others go on.
    std::vector<std::string> skipped;
    // With a callback, the refused row is reported and given a Failed result, while the other two
    // are queued. Engine index 1 is then c.avi, because the refused row took no index.
    ASSERT_EQ(controller.Queue(context, nullptr,
                               [&](const TTree& task, const QueueRefusal&) { skipped.push_back(task.Caption); }),
              QueueResult::Queued);
    EXPECT_EQ(skipped, std::vector<std::string>{"refused.avi"});
    EXPECT_EQ(engine.TaskCount(), 2);
    ASSERT_EQ(controller.Results().size(), 3u);
    EXPECT_EQ(Result(refused).outcome, TaskOutcome::Failed);
    EXPECT_EQ(Result(refused).reason, "The source file is missing.");
    ASSERT_TRUE(controller.Start(1));
    controller.OnTerminate(Finished(1));
    EXPECT_EQ(Result(last).outcome, TaskOutcome::Done);
}

}  // namespace
}  // namespace tessary
