/*
 * Tests the round trip between a task list and the merge lists. Fill reads the list's rows and
 * groups into lists of ungrouped files, group names, members and ids. MergeFiles, Split, Rename,
 * MoveMember, AddToCurrentGroup and RemoveMember edit only those lists, and RebuildTaskList writes
 * them back into the task list. Most tests fill the lists, edit them and then rebuild, as a dialog
 * opened and confirmed would. The fixture's services build a new file row from its path and give
 * the selected rows the default profile.
 */
#include "convert/merge/merge_lists.h"

#include <gtest/gtest.h>

#include <map>

namespace tessary {
namespace {

// Durations of the fake files: a file's name says how many seconds it lasts.
std::int64_t SecondsOf(const std::string& path) { return std::stoll(path.substr(path.rfind('_') + 1)) * 1000000; }

// Holds one task list and one set of merge lists for a test; profileApplied counts the rows the
// default-profile service has changed.
class MergeListsTest : public ::testing::Test {
protected:
    TaskList list;
    MergeLists lists;
    MergeRebuildServices services;
    int profileApplied = 0;

    void SetUp() override {
        // A new row has no profile yet (Status NoProfile, ProfileIndex -1), a 320x240 video, and a
        // duration taken from the path's trailing number in millionths of a second: "/m/b_20"
        // gives 20000000.
        services.newFileRecord = [](const std::string& path) {
            TTree record;
            record.SourcePath = record.OutputPath = path;
            record.Caption = path.substr(path.rfind('/') + 1);
            record.Duration = SecondsOf(path);
            record.HasVideo = true;
            record.SourceWidth = 320;
            record.SourceHeight = 240;
            record.ProfileName = record.EstimatedSizeText = kStatusNone;
            record.Status = TaskStatus::NoProfile;
            record.ProfileIndex = -1;
            record.AudioVolume = -1;
            return record;
        };
        // The default profile is number 7, named "Default".
        services.applyDefaultProfile = [this] {
            // Only the rows list.Selected() returns when the rebuild calls this service are
            // changed, and each one adds one to profileApplied.
            for (TaskNode* row : list.Selected()) {
                ++profileApplied;
                row->record.ProfileIndex = 7;
                row->record.ProfileName = "Default";
                row->record.Status = TaskStatus::Ready;
            }
        };
    }

    // Each file gets a fresh id from TakeNextTaskId before it becomes a root row, so ids grow in
    // the order files are added.
    TaskNode* AddFile(const std::string& path) {
        TTree record = services.newFileRecord(path);
        record.TaskId = TakeNextTaskId();
        return list.AddRoot(std::move(record));
    }

    // Stands for confirming the dialog: the edited lists are written back into the task list.
    void Ok() { RebuildTaskList(list, lists, services); }

    // The captions of a row's direct children in order, with any header row included.
    static std::vector<std::string> Captions(const TaskNode* row) {
        std::vector<std::string> captions;
        for (const auto& child : row->children()) captions.push_back(child->record.Caption);
        return captions;
    }
};

// The group lasts 10 + 20 + 30 s = 60000000; d_5 stays ungrouped and keeps its row and TaskId.
TEST_F(MergeListsTest, ThreeFilesBecomeOneGroupWithTheDefaultProfile) {
    AddFile("/m/a_10");
    AddFile("/m/b_20");
    AddFile("/m/c_30");
    TaskNode* stays = AddFile("/m/d_5");
    const std::int32_t staysId = stays->record.TaskId;
    ASSERT_TRUE(lists.Fill(list));
    const int firstNumber = lists.NextGroupNumber;
    // The indices point into UngroupedFiles and come in any order: the members still come out as
    // a, b, c, in the order of the ungrouped list. The return value is the new group's index.
    const int g = lists.MergeFiles({2, 0, 1});
    ASSERT_EQ(g, 0);
    EXPECT_EQ(lists.GroupNames[0], MergedItemName(firstNumber));
    EXPECT_EQ(lists.UngroupedFiles, std::vector<std::string>{"/m/d_5"});
    Ok();

    ASSERT_EQ(list.roots().size(), 2u);
    EXPECT_EQ(list.roots()[0]->record.TaskId, staysId);  // the row kept is the same row
    const TaskNode* group = list.roots()[1].get();
    EXPECT_TRUE(group->record.IsMergeGroup);
    EXPECT_EQ(group->record.SourcePath, MergedItemName(firstNumber));
    EXPECT_EQ(group->record.OutputPath, MergedItemName(firstNumber));
    // The group row's TaskId is the id the lists hold as text in GroupIds.
    EXPECT_EQ(group->record.TaskId, std::stoi(lists.GroupIds[0]));
    EXPECT_EQ(Captions(group), (std::vector<std::string>{"a_10", "b_20", "c_30"}));
    EXPECT_EQ(group->record.Duration, 60000000);
    EXPECT_EQ(group->record.DurationText, "00:01:00");
    EXPECT_EQ(group->record.ProfileName, "Default");
    EXPECT_EQ(group->record.SourceWidth, 320);
    EXPECT_TRUE(group->checked);
    for (const auto& member : group->children()) EXPECT_EQ(member->record.AudioVolume, -1);
}

// A group that is filled again keeps its own record (id, profile, bitrate, effects), but its
// Status goes back to Ready and its members get new ids.
TEST_F(MergeListsTest, ReopenedGroupKeepsItsRecordAndGetsNewMemberIds) {
    AddFile("/m/a_1");
    AddFile("/m/b_2");
    AddFile("/m/c_3");
    ASSERT_TRUE(lists.Fill(list));
    lists.MergeFiles({0, 1, 2});
    Ok();
    TaskNode* group = list.roots()[0].get();
    // The group's own profile and effects, set after the merge.
    group->record.ProfileName = "Mine";
    group->record.ProfileIndex = 3;
    group->record.VideoBitrate = 800000;
    group->record.Brightness = 20;
    group->record.Blur = 4;
    group->record.Status = TaskStatus::Done;
    // The Effect header is a child of the group and not a member; after the rebuild it stays last
    // and holds one row per effect that is set.
    list.AddHeader(group, kHeaderEffect);
    std::vector<std::int32_t> oldIds;
    for (const auto& member : group->children()) oldIds.push_back(member->record.TaskId);
    const std::int32_t groupId = group->record.TaskId;

    // Cancel: filling the lists changes nothing.
    ASSERT_TRUE(lists.Fill(list));
    ASSERT_EQ(lists.GroupMembers[0].size(), 3u);  // the Effect header is no member
    ASSERT_EQ(list.roots().size(), 1u);

    // Rename and move the last member up.
    ASSERT_TRUE(lists.Fill(list));
    lists.SelectGroup(0);
    lists.Rename(0, "Holiday");
    // Moving the third member up returns its new index, 1.
    EXPECT_EQ(lists.MoveMember(2, -1), 1);
    Ok();

    ASSERT_EQ(list.roots().size(), 1u);
    group = list.roots()[0].get();
    EXPECT_EQ(group->record.TaskId, groupId);
    EXPECT_EQ(group->record.SourcePath, "Holiday");
    EXPECT_EQ(group->record.Caption, "Holiday");
    EXPECT_EQ(group->record.Status, TaskStatus::Ready);
    EXPECT_EQ(group->record.ProfileName, "Mine");
    EXPECT_EQ(group->record.VideoBitrate, 800000);
    EXPECT_EQ(Captions(group), (std::vector<std::string>{"a_1", "c_3", "b_2", kHeaderEffect}));
    for (int i = 0; i < 3; ++i) {
        const std::int32_t id = group->children()[static_cast<std::size_t>(i)]->record.TaskId;
        // oldIds.back() is the largest old id, because ids were taken in order, so every new id is
        // compared with all the old ones.
        EXPECT_GT(id, oldIds.back()) << "member " << i << " keeps an old TaskId";
    }
    const TaskNode* header = group->children().back().get();
    EXPECT_TRUE(group->record.HasEffect);
    EXPECT_TRUE(header->checked);
    ASSERT_EQ(header->children().size(), 2u);
    EXPECT_EQ(header->children()[0]->record.Caption, "Brightness = 20");
    EXPECT_EQ(header->children()[1]->record.Caption, "Blur = 4");
}

// Split puts the members back at the end of UngroupedFiles, behind x_4, with the ids they had as
// members.
TEST_F(MergeListsTest, SplitMembersReturnWithTheirIdsAndTheDefaultProfile) {
    AddFile("/m/a_1");
    AddFile("/m/b_2");
    ASSERT_TRUE(lists.Fill(list));
    lists.MergeFiles({0, 1});
    // An empty selection makes no group.
    lists.MergeFiles({});  // too few files: nothing
    EXPECT_EQ(lists.GroupCount(), 1);
    Ok();
    // A file added after the rebuild is ungrouped at the next Fill.
    AddFile("/m/x_4");
    std::vector<std::int32_t> memberIds;
    for (const auto& member : list.roots()[0]->children()) memberIds.push_back(member->record.TaskId);

    ASSERT_TRUE(lists.Fill(list));
    lists.Split(0);
    EXPECT_EQ(lists.UngroupedFiles, (std::vector<std::string>{"/m/x_4", "/m/a_1", "/m/b_2"}));
    Ok();

    ASSERT_EQ(list.roots().size(), 3u);
    EXPECT_EQ(list.roots()[0]->record.Caption, "x_4");
    for (int i = 0; i < 2; ++i) {
        const TTree& row = list.roots()[static_cast<std::size_t>(i) + 1]->record;
        EXPECT_FALSE(row.IsMergeGroup);
        EXPECT_EQ(row.TaskId, memberIds[static_cast<std::size_t>(i)]);
        EXPECT_EQ(row.ProfileName, "Default");
        EXPECT_EQ(row.Status, TaskStatus::Ready);
    }
}

// The second group's settings are changed on its row after the first rebuild. Fill has to read
// them back, or splitting the first group would undo them.
TEST_F(MergeListsTest, SplittingTheFirstOfTwoGroupsKeepsTheSecondsSnapshot) {
    for (const char* path : {"/m/a_1", "/m/b_1", "/m/c_1", "/m/d_1"}) AddFile(path);
    ASSERT_TRUE(lists.Fill(list));
    lists.MergeFiles({0, 1});
    // The indices refer to the ungrouped list as the first merge left it, so this merges c_1 and
    // d_1.
    lists.MergeFiles({0, 1});
    Ok();
    ASSERT_EQ(list.roots().size(), 2u);
    list.roots()[1]->record.ProfileName = "Second's own";
    list.roots()[1]->record.AudioBitrate = 96000;
    const std::int32_t secondId = list.roots()[1]->record.TaskId;

    ASSERT_TRUE(lists.Fill(list));
    lists.Split(0);
    Ok();
    ASSERT_EQ(list.roots().size(), 3u);
    const TTree& second = list.roots()[2]->record;
    EXPECT_TRUE(second.IsMergeGroup);
    EXPECT_EQ(second.TaskId, secondId);
    EXPECT_EQ(second.ProfileName, "Second's own");
    EXPECT_EQ(second.AudioBitrate, 96000);
    EXPECT_EQ(Captions(list.roots()[2].get()), (std::vector<std::string>{"c_1", "d_1"}));
}

// The group's length uses the clip: (5.5 - 2.0) s + 1 s = 4500000. Adding c_2 later makes it
// 6500000.
TEST_F(MergeListsTest, AClippedFileKeepsItsClipInTheGroupAndTheGroupItsLength) {
    TaskNode* clipped = AddFile("/v/a_6");
    clipped->record.HasClip = true;
    clipped->record.ClipStart = 2000000;
    clipped->record.ClipEnd = 5500000;
    AddFile("/v/b_1");
    ASSERT_TRUE(lists.Fill(list));
    ASSERT_EQ(lists.MergeFiles({0, 1}), 0);
    Ok();
    ASSERT_EQ(list.roots().size(), 1u);
    TaskNode* group = list.roots()[0].get();
    ASSERT_EQ(group->children().size(), 2u);
    const TTree& member = group->children()[0]->record;
    EXPECT_TRUE(member.HasClip);
    EXPECT_EQ(member.ClipStart, 2000000);
    EXPECT_EQ(member.ClipEnd, 5500000);
    EXPECT_FALSE(group->children()[1]->record.HasClip);
    EXPECT_EQ(group->record.Duration, 4500000);

    // Opening the dialog again and adding a file keeps it too.
    AddFile("/v/c_2");
    ASSERT_TRUE(lists.Fill(list));
    lists.SelectGroup(0);
    // Index 0 is c_2, the only ungrouped file after the earlier merge.
    ASSERT_TRUE(lists.AddToCurrentGroup({0}));
    Ok();
    group = list.roots()[0].get();
    ASSERT_EQ(group->children().size(), 3u);
    EXPECT_TRUE(group->children()[0]->record.HasClip);
    EXPECT_EQ(group->record.Duration, 6500000);
}

// A new name skips any number a group already uses. After group 0 is renamed "Merged Item 3", the
// next name is "Merged Item 4" and the counter moves to 5.
TEST_F(MergeListsTest, NumberingSkipsNamesThatExist) {
    for (const char* path : {"/m/a_1", "/m/b_1", "/m/c_1", "/m/d_1", "/m/e_1", "/m/f_1"}) AddFile(path);
    lists.NextGroupNumber = 1;
    ASSERT_TRUE(lists.Fill(list));
    lists.MergeFiles({0, 1});
    lists.MergeFiles({0, 1});
    EXPECT_EQ(lists.GroupNames, (std::vector<std::string>{"Merged Item 1", "Merged Item 2"}));
    lists.Rename(0, "Merged Item 3");
    lists.MergeFiles({0, 1});
    EXPECT_EQ(lists.GroupNames.back(), "Merged Item 4");
    EXPECT_EQ(lists.NextGroupNumber, 5);
    // Filling again does not start the count over.
    ASSERT_TRUE(lists.Fill(list));
    EXPECT_EQ(lists.NextGroupNumber, 5);
}

// After MergeFiles the new group is the current one, so MemberFiles and MemberIds mirror its
// entries in GroupMembers and GroupMemberIds. A group cannot drop below two members. An added file
// joins at the end, and a removed one goes to the end of the ungrouped list.
TEST_F(MergeListsTest, MembersMoveBetweenListsAndAGroupKeepsTwo) {
    for (const char* path : {"/m/a_1", "/m/b_1", "/m/c_1", "/m/d_1"}) AddFile(path);
    ASSERT_TRUE(lists.Fill(list));
    lists.MergeFiles({0, 1});
    EXPECT_FALSE(lists.RemoveMember(0));  // two members: nothing can go
    EXPECT_TRUE(lists.AddToCurrentGroup({1}));
    EXPECT_EQ(lists.MemberFiles, (std::vector<std::string>{"/m/a_1", "/m/b_1", "/m/d_1"}));
    EXPECT_EQ(lists.UngroupedFiles, std::vector<std::string>{"/m/c_1"});
    EXPECT_EQ(lists.GroupMembers[0], lists.MemberFiles);
    EXPECT_EQ(lists.GroupMemberIds[0], lists.MemberIds);
    EXPECT_TRUE(lists.RemoveMember(0));
    EXPECT_EQ(lists.UngroupedFiles, (std::vector<std::string>{"/m/c_1", "/m/a_1"}));
    EXPECT_EQ(lists.UngroupedIds.size(), lists.UngroupedFiles.size());
    EXPECT_EQ(lists.MoveMember(0, -1), 0);  // the first cannot move up
    EXPECT_EQ(lists.MoveMember(1, +1), 1);  // the last cannot move down
}

// A group row with no name makes Fill fail and leaves every list empty, files included.
TEST_F(MergeListsTest, AGroupWithAnEmptyNameStopsTheOpening) {
    AddFile("/m/a_1");
    TTree group;
    group.IsMergeGroup = true;
    group.TaskId = TakeNextTaskId();
    list.AddRoot(group);
    EXPECT_FALSE(lists.Fill(list));
    EXPECT_TRUE(lists.UngroupedFiles.empty());
    EXPECT_TRUE(lists.GroupNames.empty());
}

// Path separators, tabs and line breaks become underscores, and so does every dot of a name made
// only of dots. ".x." and the dots in "../../etc/x" stay because those names hold other
// characters.
TEST(GroupFileBaseNameTest, NamesStayInsideTheirFolder) {
    const std::map<std::string, std::string> cases = {
        {"Merged Item 1", "Merged Item 1"}, {"../../etc/x", ".._.._etc_x"}, {"..", "__"},
        {"a\\b", "a_b"},                   {"tab\there", "tab_here"},       {"", ""},
        // A name of dots alone would name a folder or a hidden file.
        {".", "_"},                        {"...", "___"},                 {".x.", ".x."},
        {"line\nbreak", "line_break"},
    };
    // The input is printed with a failing case so that it shows which name went wrong.
    for (const auto& [name, base] : cases) EXPECT_EQ(GroupFileBaseName(name), base) << name;
}

}  // namespace
}  // namespace tessary
