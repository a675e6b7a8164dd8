/*
 * Tests how per-task frame hooks find a task's effect settings by its tag and brighten or darken
 * frames, either across the whole frame or inside a stored region. MakeTaskFrameHooks takes a
 * snapshot for each tag in the list, and MakeRunFrameHook calls the matching snapshot by converter
 * index. Frames are left unchanged when there is no matching task with effects, or when the shared
 * active flag is off. TakeEffectSnapshot and ApplyEffectSnapshot are also tested directly. Each
 * expectation relies on brightness 255 or -255 driving every byte to 255 or 0.
 */
#include "edit/frame_hook.h"

#include <gtest/gtest.h>


#include "core/task_list.h"
#include "edit/frame_effects.h"

namespace tessary {
namespace {

// Sets all three bytes of every pixel in every row, so whole bitmaps can be compared with
// EXPECT_EQ.
BgrBitmap GreyFrame(int width, int height, std::uint8_t level) {
    BgrBitmap frame(width, height);
    for (int row = 0; row < height; ++row) {
        for (int i = 0; i < width * 3; ++i) frame.MemoryRow(row)[i] = level;
    }
    return frame;
}

// Only TaskId matters for the lookup: hooks match a converter task's tag against it.
TTree Task(std::int32_t taskId) {
    TTree task;
    task.SourcePath = "/m/" + std::to_string(taskId) + ".flv";
    task.Caption = std::to_string(taskId) + ".flv";
    task.TaskId = taskId;
    return task;
}

class FrameHookTest : public ::testing::Test {
protected:
    TaskList tasks;
    FrameEffects effects{1};
    const std::shared_ptr<ScratchLineList> scratchLines = std::make_shared<ScratchLineList>();
};

TEST_F(FrameHookTest, FindsTheTaskByTheTagOfItsConverterTask) {
    TaskNode* first = tasks.AddRoot(Task(0));
    TaskNode* second = tasks.AddRoot(Task(1));
    tasks.AddHeader(first, kHeaderEffect);  // an annotation row, TaskId 0 too
    tasks.AddHeader(second, kHeaderEffect);
    first->record.EffectWholeFrame = true;
    first->record.Brightness = 255;  // white
    second->record.EffectWholeFrame = true;
    second->record.Brightness = -255;  // black
    // Converter task 0 belongs to task 1, converter task 1 to task 0.
    const FrameHook hook = MakeRunFrameHook(MakeTaskFrameHooks(tasks, {1, 0}, scratchLines));

    // With tags {1, 0}, converter index 0 takes task 1 (brightness -255), so grey 100 becomes 0.
    // Index 1 takes task 0 and becomes 255.
    BgrBitmap frame = GreyFrame(16, 8, 100);
    hook(0, frame);
    EXPECT_EQ(frame, GreyFrame(16, 8, 0));
    frame = GreyFrame(16, 8, 100);
    hook(1, frame);
    EXPECT_EQ(frame, GreyFrame(16, 8, 255));
}

TEST_F(FrameHookTest, FramesPassUnchangedWithoutAMatchingTaskWithEffects) {
    TaskNode* task = tasks.AddRoot(Task(5));
    task->record.Brightness = -255;
    task->record.EffectWholeFrame = true;  // but HasEffect is off
    const auto active = std::make_shared<std::atomic<bool>>(true);
    const FrameHook hook = MakeRunFrameHook(MakeTaskFrameHooks(tasks, {5, 77}, scratchLines, {}, active));  // 77: no such task
    const BgrBitmap original = GreyFrame(8, 6, 90);

    BgrBitmap frame = original;
    hook(0, frame);
    EXPECT_EQ(frame, original) << "HasEffect off";
    frame = original;
    hook(1, frame);
    EXPECT_EQ(frame, original) << "unknown tag";
    frame = original;
    hook(2, frame);
    EXPECT_EQ(frame, original) << "unknown converter index";

    tasks.AddHeader(task, kHeaderEffect);  // HasEffect on
    frame = original;
    hook(0, frame);
    EXPECT_EQ(frame, original) << "the snapshot of the queued run holds";
    // This hook is made after AddHeader, so its snapshot has HasEffect on. It still waits on the
    // shared active flag.
    const FrameHook next = MakeRunFrameHook(MakeTaskFrameHooks(tasks, {5}, scratchLines, {}, active));  // the next run
    *active = false;
    frame = original;
    next(0, frame);
    EXPECT_EQ(frame, original) << "no run active";
    *active = true;
    // The frame still holds the original grey 90 here, because the inactive call left it
    // untouched.
    next(0, frame);
    EXPECT_EQ(frame, GreyFrame(8, 6, 0));
}

TEST_F(FrameHookTest, WholeFrameRegionFollowsTheHookedFrame) {
    TaskNode* task = tasks.AddRoot(Task(3));
    tasks.AddHeader(task, kHeaderEffect);
    // Set on a 320x240 preview; the converted frames are 64x48.
    task->record.EffectWholeFrame = true;
    task->record.EffectLeft = 0;
    task->record.EffectTop = 0;
    task->record.EffectRight = 32;
    task->record.EffectBottom = 24;
    task->record.Brightness = -255;
    BgrBitmap frame = GreyFrame(64, 48, 200);
    // EffectWholeFrame overrides the stored 32x24 region, so all of the 64x48 frame goes black,
    // not just its top-left quarter.
    EXPECT_TRUE(ApplyEffectSnapshot(TakeEffectSnapshot(tasks, 3), frame, effects));
    EXPECT_EQ(frame, GreyFrame(64, 48, 0));
    // The hook touches no task record.
    EXPECT_EQ(task->record.EffectRight, 32);
    EXPECT_EQ(task->record.EffectBottom, 24);
}

TEST_F(FrameHookTest, StoredRegionLimitsTheEffects) {
    TaskNode* task = tasks.AddRoot(Task(4));
    tasks.AddHeader(task, kHeaderEffect);
    task->record.EffectLeft = 2;
    task->record.EffectTop = 1;
    task->record.EffectRight = 6;
    task->record.EffectBottom = 3;
    task->record.Brightness = -255;
    BgrBitmap frame = GreyFrame(8, 5, 200);
    EXPECT_TRUE(ApplyEffectSnapshot(TakeEffectSnapshot(tasks, 4), frame, effects));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Left and top are inclusive, right and bottom exclusive. For example, x=6 or y=3
            // keeps 200.
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
            // Checks only the first byte of each 3-byte pixel.
            EXPECT_EQ(frame.Line(y)[x * 3], inside ? 0 : 200) << x << "," << y;
        }
    }
}

TEST_F(FrameHookTest, MergeGroupRowIsFoundBeforeItsMembers) {
    TTree group = Task(10);
    group.IsMergeGroup = true;
    TaskNode* groupRow = tasks.AddRoot(group);
    TaskNode* member = tasks.AddChild(groupRow, Task(10), false);
    tasks.AddHeader(groupRow, kHeaderEffect);
    groupRow->record.EffectWholeFrame = true;
    groupRow->record.Brightness = 255;
    // The member has the same TaskId 10 but no effect. The white result shows the group row was
    // matched first.
    member->record.HasEffect = false;
    BgrBitmap frame = GreyFrame(4, 4, 1);
    EXPECT_TRUE(ApplyEffectSnapshot(TakeEffectSnapshot(tasks, 10), frame, effects));
    EXPECT_EQ(frame, GreyFrame(4, 4, 255));
}

}  // namespace
}  // namespace tessary
