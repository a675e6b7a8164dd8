/*
 * Tests QueueJoin, which turns the merge groups listed in a RunState into one join task each on a
 * ConversionQueue. JoinQueue is a fake queue that records each task's inputs and output options by
 * index and can throw or refuse on demand. The probe answers only from the fixture's parts map, so
 * a path missing there counts as a part that does not open. AddGroup adds a Waiting group row to
 * the TaskList and its part paths to run.MergeGroups under the same TaskId. Each test then calls
 * QueueJoin and checks the JoinResult, the queue, the run's fields and the rows' status.
 */
#include "convert/run/merge_join.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "test_dir.h"

namespace tessary {
namespace {

// Records the join tasks: their inputs and outputs.
class JoinQueue : public ConversionQueue {
public:
    // While set, ClearTasks throws; BusyConverterAndRefusedOutput expects QueueJoin to report this
    // as JoinResult::Busy.
    bool busy = false;
    // inputs[i] lists task i's paths in order: the path given to AddTask first, then each one from
    // AddInputFile. inputs and outputs always change together, so one index names both.
    std::vector<std::vector<std::string>> inputs;
    std::vector<TOutputOptions> outputs;
    bool refuseOutputs = false;
    std::string refuseOutputOf;  // the output of the task whose first input is this is refused
    std::string refuseInput;

    void ClearTasks() override {
        if (busy) throw std::runtime_error("Cannot ClearTasks while working.");
        inputs.clear();
        outputs.clear();
    }
    int TaskCount() const override { return static_cast<int>(inputs.size()); }
    // Appends an empty output slot next to the inputs and returns the new index, so the first task
    // added gets 0.
    int AddTask(const std::string& path, const TInputOptions&) override {
        if (path == refuseInput) return -1;
        inputs.push_back({path});
        outputs.emplace_back();
        return static_cast<int>(inputs.size()) - 1;
    }
    bool AddInputFile(int index, const std::string& path, const TInputOptions&) override {
        inputs[static_cast<std::size_t>(index)].push_back(path);
        return true;
    }
    bool SetOutputFile(int index, const TOutputOptions& options) override {
        if (refuseOutputs) return false;
        // Compared with the task's first input, so one chosen group can be refused while the
        // groups queued before it succeed.
        if (!refuseOutputOf.empty() && inputs[static_cast<std::size_t>(index)].front() == refuseOutputOf) return false;
        // Writes an empty file at the output path, so tests can check whether a join output was
        // left on disk.
        std::ofstream(options.OutFileName).flush();
        outputs[static_cast<std::size_t>(index)] = options;
        return true;
    }
    // Erasing shifts every later task down one index, in both vectors alike.
    bool RemoveTask(int index) override {
        inputs.erase(inputs.begin() + index);
        outputs.erase(outputs.begin() + index);
        return true;
    }
};

// Builds what the probe reports for a part: h264 video in yuv420p at the given size, plus
// two-channel aac at sampleRate. Without audio the codec is empty and sampleRate and channels are
// -1.
PartStreams Part(int width, int height, int sampleRate, bool audio = true) {
    PartStreams part;
    part.hasVideo = true;
    part.videoCodec = "h264";
    part.width = width;
    part.height = height;
    part.pixelFormat = "yuv420p";
    part.hasAudio = audio;
    part.audioCodec = audio ? "aac" : "";
    part.sampleRate = audio ? sampleRate : -1;
    part.channels = audio ? 2 : -1;
    return part;
}

class MergeJoinTest : public ::testing::Test {
protected:
    TempDir dir;
    TaskList list;
    RunState run;
    JoinQueue queue;
    OutputContext context;
    std::map<std::string, PartStreams> parts;  // what the probe finds; others do not open
    // Returns a copy of the map entry, or nullopt for any path not in the map.
    PartProbe probe = [this](const std::string& path) -> std::optional<PartStreams> {
        const auto found = parts.find(path);
        if (found == parts.end()) return std::nullopt;
        return found->second;
    };

    // Output and merge folders are both the temp dir, so join outputs are expected at
    // dir/<name>_(new)<ext>.
    void SetUp() override {
        context.outputFolder = dir.path().string();
        context.mergeFolder = dir.path().string();
    }

    // A group row "Waiting" after its first pass, with its parts listed in
    // the run as the first pass lists them.
    TaskNode* AddGroup(const std::string& name, const std::string& ext, int partCount, PartStreams streams) {
        TTree group;
        group.SourcePath = group.OutputPath = group.Caption = name;
        group.IsMergeGroup = true;
        group.TaskId = TakeNextTaskId();
        group.ProfileName = "Group profile";
        group.Status = TaskStatus::Waiting;
        group.OutputExt = ext;
        group.Width = 320;
        group.Height = 240;
        group.VideoEncoder = "x264";
        group.AudioEncoder = "aac";
        TaskNode* row = list.AddRoot(group);
        // The MergeGroups entry is pushed before its parts, so partPaths fills the new last entry.
        // For "First", ".mp4" and 2 this lists dir/First_part0.mp4 and dir/First_part1.mp4, each
        // registered with the probe.
        run.MergeGroups.push_back({group.TaskId, {}});
        for (int i = 0; i < partCount; ++i) {
            const std::string path = (dir / (name + "_part" + std::to_string(i) + ext)).string();
            parts[path] = streams;
            run.MergeGroups.back().partPaths.push_back(path);
        }
        return row;
    }
};

TEST_F(MergeJoinTest, OneJoinTaskPerGroupWithItsPartsInOrder) {
    TaskNode* first = AddGroup("First", ".mp4", 2, Part(320, 240, 44100));
    TaskNode* second = AddGroup("Second", ".mkv", 3, Part(320, 240, 44100));

    ASSERT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Queued);
    ASSERT_EQ(queue.inputs.size(), 2u);
    EXPECT_EQ(queue.inputs[0].size(), 2u);
    EXPECT_EQ(queue.inputs[1].size(), 3u);
    // The second group's third input is its third part path, so parts are joined in the order the
    // run lists them.
    EXPECT_EQ(queue.inputs[1][2], run.MergeGroups[1].partPaths[2]);
    EXPECT_TRUE(run.FinalPass);
    // Queued ids follow the order of the groups in run.MergeGroups.
    EXPECT_EQ(run.QueuedTaskIds, (std::vector<std::int32_t>{first->record.TaskId, second->record.TaskId}));
    // Output folder, the group's name, its extension; every input joined.
    EXPECT_EQ(queue.outputs[0].OutFileName, (dir / "First_(new).mp4").string());
    EXPECT_EQ(queue.outputs[1].OutFileName, (dir / "Second_(new).mkv").string());
    EXPECT_TRUE(queue.outputs[0].OutJoinInputs);
    EXPECT_FALSE(queue.outputs[0].OutFrameHook);
    // ".mp4" copies both streams; ".mkv" encodes the picture again.
    EXPECT_EQ(queue.outputs[0].OutVideoCodec, "copy");
    EXPECT_EQ(queue.outputs[0].OutAudioCodec, "copy");
    EXPECT_EQ(queue.outputs[1].OutVideoCodec, "libx264");
    EXPECT_EQ(queue.outputs[1].OutAudioCodec, "copy");
}

TEST_F(MergeJoinTest, PartsThatDoNotFitTogetherAreEncodedAgain) {
    struct Case {
        const char* what;
        PartStreams second;
        bool videoCopies;
        bool audioCopies;
    };
    const Case cases[] = {
        {"same streams", Part(320, 240, 44100), true, true},
        {"other picture size", Part(320, 180, 44100), false, true},
        {"other sample rate", Part(320, 240, 22050), true, false},
        {"no sound", Part(320, 240, 44100, false), true, false},
        {"other channel count", [] { auto p = Part(320, 240, 44100); p.channels = 1; return p; }(), true, false},
        {"no picture", [] { auto p = Part(320, 240, 44100); p.hasVideo = false; return p; }(), false, true},
    };
    // The list, run and probe map are reset per case, so each case starts with a single group.
    for (const Case& c : cases) {
        list.Clear();
        run = RunState{};
        parts.clear();
        AddGroup("G", ".mp4", 1, Part(320, 240, 44100));
        // The second part of the group differs.
        const std::string second = (dir / "G_other.mp4").string();
        run.MergeGroups.back().partPaths.push_back(second);
        parts[second] = c.second;
        ASSERT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Queued) << c.what;
        const TOutputOptions& out = queue.outputs[0];
        // Expected by the table: a different picture size or no picture stops the video copy; a
        // different sample rate, channel count or no sound stops the audio copy.
        EXPECT_EQ(out.OutVideoCodec == "copy", c.videoCopies) << c.what << ": " << out.OutVideoCodec;
        EXPECT_EQ(out.OutAudioCodec == "copy", c.audioCopies) << c.what << ": " << out.OutAudioCodec;
        if (!c.videoCopies) {
            EXPECT_EQ(out.OutVideoCodec, "libx264") << c.what;
        }
        // Removes the placeholder that SetOutputFile wrote, so the next case starts without it.
        std::filesystem::remove(out.OutFileName);
    }
}

TEST_F(MergeJoinTest, AGroupWithoutPartsIsSkippedAndReady) {
    TaskNode* empty = AddGroup("Empty", ".mp4", 0, Part(320, 240, 44100));
    TaskNode* broken = AddGroup("Broken", ".mp4", 2, Part(320, 240, 44100));
    // The map is cleared before Good is added, so Good's parts still open while Broken's do not.
    parts.clear();  // neither part of Broken opens
    TaskNode* good = AddGroup("Good", ".mp4", 2, Part(320, 240, 44100));

    ASSERT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Queued);
    ASSERT_EQ(queue.inputs.size(), 1u);
    EXPECT_EQ(run.QueuedTaskIds, std::vector<std::int32_t>{good->record.TaskId});
    // A group that cannot be joined is expected to leave Waiting for Ready; only the queued group
    // stays Waiting.
    EXPECT_EQ(empty->record.Status, TaskStatus::Ready);
    EXPECT_EQ(broken->record.Status, TaskStatus::Ready);
    EXPECT_EQ(good->record.Status, TaskStatus::Waiting);

    // Nothing at all to join: the run is over.
    list.Clear();
    run = RunState{};
    AddGroup("Alone", ".mp4", 0, Part(320, 240, 44100));
    // A run whose only group has no parts ends: Nothing, with FinalPass still set.
    EXPECT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Nothing);
    EXPECT_TRUE(run.FinalPass);
}

TEST_F(MergeJoinTest, BusyConverterAndRefusedOutput) {
    AddGroup("G", ".mp4", 2, Part(320, 240, 44100));
    queue.busy = true;
    // The fake ClearTasks throws here; the run must stay as it was, its group still listed, so the
    // join can be tried again.
    EXPECT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Busy);
    EXPECT_FALSE(run.FinalPass);
    EXPECT_EQ(run.MergeGroups.size(), 1u);

    queue.busy = false;
    queue.refuseOutputs = true;
    // With every output refused, nothing may stay queued in the run or in the queue.
    EXPECT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Refused);
    EXPECT_TRUE(run.QueuedTaskIds.empty());
    EXPECT_EQ(queue.TaskCount(), 0);
}

// A group one of whose parts failed to convert is not joined: its row says
// it failed and the run's failures name the part; the other groups join.
TEST_F(MergeJoinTest, AGroupWithAFailedPartFailsNamingItAndTheOthersJoin) {
    TaskNode* broken = AddGroup("Holiday", ".mp4", 3, Part(320, 240, 44100));
    TaskNode* good = AddGroup("Trip", ".mp4", 2, Part(320, 240, 44100));
    // FailedGroups maps a group's TaskId to the reason given for its failed part.
    run.FailedGroups[broken->record.TaskId] = "beach.flv could not be converted: Invalid data found when processing input";

    ASSERT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Queued);
    ASSERT_EQ(queue.inputs.size(), 1u);
    // The only task is Trip's, whose first part is the first path of the second MergeGroups entry.
    EXPECT_EQ(queue.inputs[0].front(), run.MergeGroups[1].partPaths[0]);
    EXPECT_EQ(run.QueuedTaskIds, std::vector<std::int32_t>{good->record.TaskId});
    EXPECT_EQ(broken->record.Status, TaskStatus::Failed);
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_EQ(run.Failures[0].name, "Holiday");
    // The expected reason is the stored text with "Merge Error! " in front of it.
    EXPECT_EQ(run.Failures[0].reason,
              "Merge Error! beach.flv could not be converted: Invalid data found when processing input");
    // No output file may exist for the failed group.
    EXPECT_FALSE(std::filesystem::exists(dir / "Holiday_(new).mp4"));

    // Only failed groups: nothing to join, the run is over.
    run = RunState{};
    list.Clear();
    const TaskNode* alone = AddGroup("Alone", ".mp4", 1, Part(320, 240, 44100));
    run.FailedGroups[alone->record.TaskId] = "a.mp4 could not be converted.";
    EXPECT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Nothing);
    EXPECT_EQ(run.Failures.size(), 1u);
}

// A refused join output takes back the joins queued before it, with their
// empty placeholder files.
TEST_F(MergeJoinTest, ARefusedJoinTakesBackTheJoinsQueuedBeforeIt) {
    AddGroup("First", ".mp4", 2, Part(320, 240, 44100));
    AddGroup("Second", ".mp4", 2, Part(320, 240, 44100));
    // First's output is accepted and its placeholder written before Second's output is refused.
    queue.refuseOutputOf = run.MergeGroups[1].partPaths[0];
    EXPECT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Refused);
    // An empty queue and no queued ids show that First's join was also taken back.
    EXPECT_EQ(queue.TaskCount(), 0);
    EXPECT_TRUE(run.QueuedTaskIds.empty());
}

TEST_F(MergeJoinTest, AGroupNameNeverLeavesTheOutputFolder) {
    AddGroup("../../escape", ".mp4", 2, Part(320, 240, 44100));
    ASSERT_EQ(QueueJoin(list, run, queue, context, probe), JoinResult::Queued);
    // Each '/' in the name becomes '_', so "../../escape" gives ".._.._escape_(new).mp4" inside
    // the output folder.
    EXPECT_EQ(queue.outputs[0].OutFileName, (dir / ".._.._escape_(new).mp4").string());
}

}  // namespace
}  // namespace tessary
