/*
 * Tests the in-memory task tree: statuses and their texts, the estimated size rule, task
 * identifiers, header rows and lookup in tree order. Rows come from AddRoot, AddHeader and
 * AddChild. A task's Has flags follow whether a header of that kind exists and is checked, not the
 * values stored in the record. Identifiers come from TakeNextTaskId, which Clear does not reset.
 */
#include "core/task_list.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/text.h"

namespace tessary {
namespace {

// Builds a root as it is for a file with no profile yet. The caption is the text after the last
// '/'; for a path with none, rfind gives npos, plus one is 0, so the caption is the whole path.
TTree TaskRecord(const std::string& path) {
    TTree record;
    record.SourcePath = path;
    record.Caption = path.substr(path.rfind('/') + 1);
    record.TaskId = TakeNextTaskId();
    record.ProfileName = kStatusNone;
    record.EstimatedSizeText = kStatusNone;
    record.Status = TaskStatus::NoProfile;
    record.ProfileIndex = -1;
    record.AudioVolume = -1;
    record.OutputPath = path;
    return record;
}

// The "States" column shows these words; headers and detail rows show none.
TEST(TaskStatus, ShownTexts) {
    const std::pair<TaskStatus, const char*> cases[] = {
        {TaskStatus::Unshown, ""},          {TaskStatus::NoProfile, "---"}, {TaskStatus::Ready, "Ready"},
        {TaskStatus::Converting, "Converting"}, {TaskStatus::Waiting, "Waiting"}, {TaskStatus::Done, "Done"},
        {TaskStatus::Failed, "Failed"},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_STREQ(StatusText(status), text);
        // Both directions are checked, so each status's text reads back as that same status.
        EXPECT_EQ(TaskStatusFromText(text), status);
    }
    // Parsing needs the text exactly, so another case or a trailing space gives nothing.
    EXPECT_EQ(TaskStatusFromText("ready"), std::nullopt);
    EXPECT_EQ(TaskStatusFromText("Done "), std::nullopt);
    EXPECT_EQ(TTree{}.Status, TaskStatus::Unshown);
}

TEST(EstimatedSize, FollowsTheRule) {
    SetLocaleDecimalSeparator('.');
    // 60 s × (128000 + 1000000) bit/s = 67,680,000 bits = 8,460,000 bytes, shown as 8.46 MB, with
    // MB meaning 10^6 bytes.
    EXPECT_EQ(EstimatedSizeText(60.0, 128000, 1000000), "8.46 MB");
    EXPECT_EQ(EstimatedSizeText(0.0, 128000, 1000000), "0.00 MB");
    TTree task;
    // Durations are in microseconds: 60000000 is the same 60 s.
    task.Duration = 60000000;
    task.AudioBitrate = 128000;
    task.VideoBitrate = 1000000;
    EXPECT_EQ(EstimatedSizeText(task), "8.46 MB");
    task.Duration = -1;  // unknown duration estimates nothing
    EXPECT_EQ(EstimatedSizeText(task), "0.00 MB");
    // The separator follows the locale setting. It is put back to '.' afterwards so later tests
    // see the usual text.
    SetLocaleDecimalSeparator(',');
    EXPECT_EQ(EstimatedSizeText(60.0, 128000, 1000000), "8,46 MB");
    SetLocaleDecimalSeparator('.');
}

TEST(TaskList, TaskIdsAreConsecutiveAndNeverReused) {
    TaskList list;
    const auto first = list.AddRoot(TaskRecord("/m/a.flv"))->record.TaskId;
    const auto second = list.AddRoot(TaskRecord("/m/b.flv"))->record.TaskId;
    EXPECT_EQ(second, first + 1);
    // Clear empties the list but not the counter, so the next task gets second + 1.
    list.Clear();
    EXPECT_EQ(list.AddRoot(TaskRecord("/m/c.flv"))->record.TaskId, second + 1);
}

TEST(TaskList, HeadersDriveTheirTaskFlags) {
    TaskList list;
    TaskNode* task = list.AddRoot(TaskRecord("/m/a.flv"));
    TaskNode* clip = list.AddHeader(task, kHeaderClip);
    TTree detail;
    detail.Caption = "StartTime = 00:00:05.000";
    list.AddChild(clip, detail, false);
    // The value is set after the header; HasClip comes from the checked header, not from this
    // value.
    task->record.ClipStart = 5000000;
    EXPECT_TRUE(task->record.HasClip);
    EXPECT_TRUE(clip->checked);
    EXPECT_EQ(clip->kind(), RowKind::Header);
    EXPECT_EQ(clip->children()[0]->kind(), RowKind::Detail);

    list.SetChecked(clip, false);  // keeps the values, drops the flag
    EXPECT_FALSE(task->record.HasClip);
    EXPECT_EQ(task->record.ClipStart, 5000000);
    list.SetChecked(clip, true);
    EXPECT_TRUE(task->record.HasClip);

    // Adding the header again replaces the old one with its details.
    TaskNode* again = list.AddHeader(task, kHeaderClip);
    // The only child left is the new, empty clip header.
    EXPECT_EQ(task->children().size(), 1u);
    EXPECT_TRUE(again->children().empty());

    list.AddHeader(task, kHeaderEffect);
    EXPECT_TRUE(task->record.HasEffect);
    // Removing a header clears only its own flag.
    list.Remove(list.FindHeader(task, kHeaderEffect));
    EXPECT_FALSE(task->record.HasEffect);
    EXPECT_TRUE(task->record.HasClip);
}

// Tree order here is a, the group, its member, then b.
TEST(TaskList, LookupAndSelectionFollowTreeOrder) {
    TaskList list;
    TaskNode* a = list.AddRoot(TaskRecord("/m/a.flv"));
    TTree group;
    group.SourcePath = "My group";
    group.IsMergeGroup = true;
    group.TaskId = TakeNextTaskId();
    TaskNode* g = list.AddRoot(group);
    TaskNode* member = list.AddChild(g, TaskRecord("/m/m1.flv"), false);
    TaskNode* b = list.AddRoot(TaskRecord("/m/b.flv"));
    EXPECT_EQ(g->kind(), RowKind::MergeGroup);
    EXPECT_EQ(member->kind(), RowKind::Member);
    EXPECT_EQ(member->TopLevel(), g);
    EXPECT_EQ(list.FindByTaskId(member->record.TaskId), member);
    EXPECT_EQ(list.FindByTaskId(9999999), nullptr);

    b->selected = true;
    member->selected = true;
    // The member comes first in tree order, though b was selected first.
    EXPECT_EQ(list.FirstSelected(), member);
    EXPECT_EQ(list.NextSelected(member), b);
    EXPECT_EQ(list.NextSelected(b), nullptr);
    // NextSelected also starts from a row that is not selected.
    EXPECT_EQ(list.NextSelected(a), member);
    // SelectOnly clears every other selection.
    list.SelectOnly(a);
    EXPECT_EQ(list.Selected(), std::vector<TaskNode*>{a});
}

}  // namespace
}  // namespace tessary
