/*
 * Tests the store that keeps the task list across runs. SnapshotOf copies a live TaskList into a
 * SavedTaskList, SerializeTaskList and ParseTaskList turn it into text and back, and RestoreInto
 * rebuilds the rows. WriteTaskListFile, ReadTaskListFile and TaskListWriter carry this to disk,
 * and a reading ends as Read, Damaged, Newer or Missing, with a reason. Unfinished outputs keep an
 * inode and a birth time beside their path, so that RemoveUnfinishedOutputs deletes only a file
 * that is still the one recorded. The tests share the task identifier counter, which one of them
 * resets.
 */
#include "core/task_list_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_dir.h"

namespace tessary {
namespace {

// Builds a root record with a fresh identifier. Its status is parsed from the shown text, and any
// text the parser does not know gives Unshown.
TTree Task(const std::string& path, const char* status) {
    TTree record;
    record.SourcePath = path;
    record.Caption = std::filesystem::path(path).filename().string();
    record.TaskId = TakeNextTaskId();
    record.ProfileName = "MP4 - H.264";
    record.Status = TaskStatusFromText(status).value_or(TaskStatus::Unshown);
    record.AudioVolume = -1;
    record.Duration = -1;
    return record;
}

// A list the way users build it: a task with a clip, a crop and effects, an
// unchecked one, a finished one, one a run was converting, and a merge group
// of two members; texts with the characters the format escapes.
void BuildList(TaskList& list) {
    // The caption comes from the file name, so it carries the same tab, newline, '=' and non-ASCII
    // letter, and both fields test the escaping.
    TTree first = Task("/media/clips/Holiday 2024\t%20\nnight=é.mov", kStatusReady);
    first.Width = 1280;
    first.Height = 720;
    first.VideoBitrate = 2500000;
    // These doubles are compared exactly after the round trip, including a third and 1e-300, so
    // numbers must be written with full precision.
    first.FrameRate = 29.97002997002997;
    first.SampleRate = 48000;
    first.AudioBitrate = 192000;
    first.Channels = 2;
    first.VideoEncoder = "libx264";
    first.AudioEncoder = "aac";
    first.HasAudio = first.HasVideo = true;
    first.SourceWidth = 1080;
    first.SourceHeight = 1920;
    first.SourcePixelAspectNum = 4;
    first.SourcePixelAspectDen = 3;
    first.AspectRatio = "16:9";
    first.HasClip = true;
    first.ClipStart = 1500000;
    // 9,000,000,000 is past the 32-bit range, so the clip end must go through the text as a 64-bit
    // number.
    first.ClipEnd = 9000000000LL;
    first.HasCrop = true;
    first.CropScaleX = 0.1;
    first.CropScaleY = 1.0 / 3.0;
    // A negative crop side checks that signs survive.
    first.CropLeft = -4;
    // HasEffect is set here, yet its header is unchecked below. After the restore the flag comes
    // from that header and reads false.
    first.HasEffect = true;
    first.EffectScaleX = 1e-300;
    first.Brightness = -50;
    first.OldFilm = 1;
    TaskNode* task = list.AddRoot(first);
    TaskNode* clip = list.AddHeader(task, kHeaderClip);
    TTree detail;
    detail.Caption = "00:00:01.500 - 02:30:00.000";
    // The detail row under the clip header is the only row on the third level.
    list.AddChild(clip, detail, false);
    list.AddHeader(task, kHeaderCrop);
    TaskNode* effect = list.AddHeader(task, kHeaderEffect);
    list.SetChecked(effect, false);

    TaskNode* unchecked = list.AddRoot(Task("/media/b.mp4", kStatusReady));
    list.SetChecked(unchecked, false);
    list.AddRoot(Task("/media/c.mp4", kStatusDone));
    // A row that was converting must come back Ready, as must the waiting merge group further
    // down.
    list.AddRoot(Task("/media/d.mp4", kStatusConverting));
    list.AddRoot(Task("/media/e.mp4", kStatusFailed));

    TTree groupRecord = Task("Merge 1", kStatusWaiting);
    groupRecord.IsMergeGroup = true;
    TaskNode* group = list.AddRoot(groupRecord);
    list.AddChild(group, Task("/media/f.mp4", kStatusNone), false);
    list.AddChild(group, Task("/media/g.mp4", kStatusNone), false);
}

TEST(TaskListStore, EveryRowAndFieldComesBackAsItWas) {
    TaskList list;
    BuildList(list);
    SavedTaskList saved = SnapshotOf(list);
    // The second birth time is past 32 bits, and the path holds a tab, so both read back exactly.
    saved.unfinishedOutputs = {{"/out/d_(new).mp4", 2049, 131, 0}, {"/out/Merge_Temp\t1.mp4", 2049, 132, 1766000000123456789}};

    // Text only: no file is involved in this round trip.
    const TaskListReading reading = ParseTaskList(SerializeTaskList(saved));
    ASSERT_EQ(reading.outcome, TaskListReading::Outcome::Read) << reading.reason;
    EXPECT_EQ(reading.list.TaskCount(), 6);
    ASSERT_EQ(reading.list.unfinishedOutputs.size(), 2u);
    EXPECT_EQ(reading.list.unfinishedOutputs[1].path, "/out/Merge_Temp\t1.mp4");
    EXPECT_EQ(reading.list.unfinishedOutputs[1].inode, 132u);
    EXPECT_EQ(reading.list.unfinishedOutputs[1].bornNs, 1766000000123456789);
    // Written again, the text is the same: nothing was lost or changed.
    EXPECT_EQ(SerializeTaskList(reading.list), SerializeTaskList(saved));

    // The counter goes to 0 before the restore, so the last check shows RestoreInto itself moves
    // it past every restored identifier.
    Process().NextTaskId = 0;
    TaskList restored;
    RestoreInto(restored, reading.list);
    // AllRows lists rows in tree order, so pairs at the same index are the same row before and
    // after.
    const std::vector<TaskNode*> before = list.AllRows();
    const std::vector<TaskNode*> after = restored.AllRows();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i]->record.Caption);
        EXPECT_EQ(after[i]->level(), before[i]->level());
        EXPECT_EQ(after[i]->checked, before[i]->checked);
        EXPECT_EQ(after[i]->checkable, before[i]->checkable);
        EXPECT_EQ(after[i]->record.SourcePath, before[i]->record.SourcePath);
        EXPECT_EQ(after[i]->record.TaskId, before[i]->record.TaskId);
    }
    const TTree& first = restored.roots()[0]->record;
    EXPECT_EQ(first.Caption, "Holiday 2024\t%20\nnight=é.mov");
    EXPECT_EQ(first.FrameRate, 29.97002997002997);
    EXPECT_EQ(first.CropScaleY, 1.0 / 3.0);
    EXPECT_EQ(first.EffectScaleX, 1e-300);
    EXPECT_EQ(first.ClipEnd, 9000000000LL);
    EXPECT_EQ(first.CropLeft, -4);
    EXPECT_EQ(first.AudioVolume, -1);
    EXPECT_EQ(first.Brightness, -50);
    EXPECT_EQ(first.SourcePixelAspectNum, 4);
    EXPECT_EQ(first.VideoEncoder, "libx264");
    EXPECT_TRUE(first.HasClip && first.HasCrop && first.HasAudio);
    EXPECT_FALSE(first.HasEffect);  // its header was unchecked
    EXPECT_EQ(restored.FindHeader(restored.roots()[0].get(), kHeaderClip)->children()[0]->record.Caption,
              "00:00:01.500 - 02:30:00.000");
    EXPECT_FALSE(restored.FindHeader(restored.roots()[0].get(), kHeaderEffect)->checked);
    // The merge group was the sixth root added, so it sits at index 5.
    EXPECT_TRUE(restored.roots()[5]->record.IsMergeGroup);
    EXPECT_EQ(restored.roots()[5]->children().size(), 2u);

    // What a killed run left converting or waiting is ready again; a result
    // stays.
    EXPECT_EQ(restored.roots()[2]->record.Status, TaskStatus::Done);
    // d.mp4 was Converting, so it comes back Ready; the Failed e.mp4 keeps its result.
    EXPECT_EQ(restored.roots()[3]->record.Status, TaskStatus::Ready);
    EXPECT_EQ(restored.roots()[4]->record.Status, TaskStatus::Failed);
    EXPECT_EQ(restored.roots()[5]->record.Status, TaskStatus::Ready);
    // New rows never take a restored row's identifier.
    EXPECT_GT(Process().NextTaskId, restored.roots()[5]->children()[1]->record.TaskId);
}

TEST(TaskListStore, AFileThatDoesNotCheckOutIsNotUsed) {
    TaskList list;
    BuildList(list);
    const std::string good = SerializeTaskList(SnapshotOf(list));
    const std::string header = "tessary-task-list\t1\n";
    const std::size_t firstRow = good.find("row\t");
    std::string flipped = good;
    flipped[good.find("b.mp4")] = 'x';
    struct Case {
        const char* what;
        std::string text;
    };
    // Each case is damaged in its own way, and each must give Damaged with a reason, never a
    // partial list. The changed byte leaves every line well formed, so refusing it shows the whole
    // content is checked, not only its syntax.
    const Case cases[] = {
        {"empty", ""},
        {"another file", "[Setup]\nUpdate=0\n"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"without its end line", good.substr(0, good.rfind("end\t"))},
        {"a changed byte", flipped},
        {"an unknown field", header + "row\t0\tk\tNoSuchField=1\n"},
        {"a bad number", header + "row\t0\tk\tWidth=12px\n"},
        {"a row below nothing", header + "row\t1\tk\n"},
        {"an unknown record", good.substr(0, firstRow) + "tab\t0\n" + good.substr(firstRow)},
        {"lines after the end", good + "row\t0\tk\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TaskListReading reading = ParseTaskList(c.text);
        EXPECT_EQ(reading.outcome, TaskListReading::Outcome::Damaged);
        EXPECT_FALSE(reading.reason.empty());
    }

    // The text after the header is unknown, yet the outcome is Newer, not Damaged: the version is
    // judged before anything else.
    const TaskListReading newer = ParseTaskList("tessary-task-list\t" + std::to_string(kTaskListStoreVersion + 1) +
                                                "\nsomething\tnew\n");
    EXPECT_EQ(newer.outcome, TaskListReading::Outcome::Newer);
    EXPECT_EQ(newer.reason, "it was saved by a newer version of Tessary");
}

TEST(TaskListStore, WritesReplaceTheFileWholeInAnOwnerOnlyFolder) {
    TempDir dir;
    // Neither folder exists yet, so the write must create both.
    const std::string path = (dir / "state/tessary/task-list").string();
    TaskList list;
    BuildList(list);
    ASSERT_TRUE(WriteTaskListFile(path, SnapshotOf(list)));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "state/tessary").c_str(), &info), 0);
    // The folder it creates is open to its owner only: mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // One task fewer: the second write must replace the file, leaving 5 of the 6 tasks.
    list.Remove(list.roots()[0].get());
    ASSERT_TRUE(WriteTaskListFile(path, SnapshotOf(list)));
    const TaskListReading reading = ReadTaskListFile(path);
    ASSERT_EQ(reading.outcome, TaskListReading::Outcome::Read);
    EXPECT_EQ(reading.list.TaskCount(), 5);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "state/tessary"), {}), 1);  // no temporary left

    // A folder that cannot be written: the old list stays as it was.
    if (::geteuid() != 0) {
        // Read and enter only, so no new file can be made in the folder. Root ignores these bits,
        // hence the check above.
        std::filesystem::permissions(dir / "state/tessary", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_exec);
        std::string error;
        // An empty list would have wiped the five tasks if the old file were written over in
        // place.
        EXPECT_FALSE(WriteTaskListFile(path, SavedTaskList{}, &error));
        EXPECT_NE(error.find("Cannot create"), std::string::npos) << error;
        EXPECT_EQ(ReadTaskListFile(path).list.TaskCount(), 5);
        // Write permission comes back so the temporary folder can be deleted.
        std::filesystem::permissions(dir / "state/tessary", std::filesystem::perms::owner_all);
    }
    // A path with no file reads as Missing, which is not Damaged.
    EXPECT_EQ(ReadTaskListFile((dir / "none").string()).outcome, TaskListReading::Outcome::Missing);
}

// 300 saves come in a row. The writer may skip lists in between, but Flush leaves the last one on
// disk.
TEST(TaskListStore, TheWriterKeepsTheLastListAndDiscardRemovesTheFile) {
    TempDir dir;
    const std::string path = (dir / "task-list").string();
    TaskListWriter writer(path);
    TaskList list;
    constexpr int kChanges = 300;
    for (int i = 0; i < kChanges; ++i) {
        list.AddRoot(Task("/media/" + std::to_string(i) + ".mp4", kStatusReady));
        writer.Save(SnapshotOf(list));
    }
    writer.Flush();
    // However many of the lists were written, the last one is on disk.
    EXPECT_EQ(ReadTaskListFile(path).list.TaskCount(), kChanges);
    EXPECT_LE(writer.WriteCount(), kChanges);
    // The same list again is not written again.
    const int writes = writer.WriteCount();
    writer.Save(SnapshotOf(list));
    writer.Flush();
    EXPECT_EQ(writer.WriteCount(), writes);

    // Discard deletes the file and ends the writer, so the Save after it writes nothing.
    writer.Discard();
    EXPECT_FALSE(std::filesystem::exists(path));
    writer.Save(SnapshotOf(list));  // after the end: nothing
    EXPECT_FALSE(std::filesystem::exists(path));
}

// IdentifyOutputs records which file is at each path now. A path with no file gets inode 0 and so
// has no identity.
TEST(TaskListStore, OnlyTheFileARunWasWritingIsRemoved) {
    TempDir dir;
    dir.Write("half.mp4", "partial");
    dir.Write("replaced.mp4", "old");
    dir.Write("unknown.mp4", "?");
    SavedTaskList saved;
    saved.unfinishedOutputs = {{(dir / "half.mp4").string()},
                               {(dir / "replaced.mp4").string()},
                               {(dir / "gone.mp4").string()}};
    IdentifyOutputs(saved);
    EXPECT_NE(saved.unfinishedOutputs[0].inode, 0u);
    EXPECT_EQ(saved.unfinishedOutputs[2].inode, 0u);
    // The user put other files in the place of two of them since: one moved
    // in, one made anew after the old one was deleted (which may take its
    // inode).
    std::filesystem::rename(dir / "replaced.mp4", dir / "kept.mp4");
    dir.Write("other.mp4", "mine");
    std::filesystem::rename(dir / "other.mp4", dir / "replaced.mp4");
    dir.Write("recreated.mp4", "old");
    // This file is identified, then deleted and written anew 20 ms later. It may get the same
    // inode but has another birth time.
    saved.unfinishedOutputs.push_back({(dir / "recreated.mp4").string()});
    IdentifyOutputs(saved);
    std::filesystem::remove(dir / "recreated.mp4");
    usleep(20000);
    dir.Write("recreated.mp4", "new");
    // An entry with no inode and no birth time has no identity, so its file must stay.
    saved.unfinishedOutputs.push_back({(dir / "unknown.mp4").string(), 0, 0});

    // Only half.mp4 is still the very file that was identified, so it is the only one removed and
    // reported.
    const std::vector<std::string> removed = RemoveUnfinishedOutputs(saved.unfinishedOutputs);
    EXPECT_EQ(removed, std::vector<std::string>{(dir / "half.mp4").string()});
    EXPECT_FALSE(std::filesystem::exists(dir / "half.mp4"));
    EXPECT_EQ(dir.Read("replaced.mp4"), "mine");
    EXPECT_TRUE(std::filesystem::exists(dir / "unknown.mp4"));
    EXPECT_EQ(dir.Read("recreated.mp4"), "new");
}

// The damaged file is moved aside under a name not yet taken: ".damaged" first, then ".damaged-2".
// The path itself is left free.
TEST(TaskListStore, SettingAsideNeverOverwrites) {
    TempDir dir;
    const std::string path = (dir / "task-list").string();
    dir.Write("task-list", "first");
    EXPECT_EQ(SetAsideDamaged(path), path + ".damaged");
    dir.Write("task-list", "second");
    EXPECT_EQ(SetAsideDamaged(path), path + ".damaged-2");
    EXPECT_EQ(dir.Read("task-list.damaged"), "first");
    EXPECT_EQ(dir.Read("task-list.damaged-2"), "second");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tessary
