#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/task_list.h"

namespace tessary {

// What the merge dialog edits: files in no group, the groups with their
// members, and the records of the groups that existed when it opened. The
// lists the dialog shows and their parallel lists of TaskIds: every
// operation keeps them the same length and order. The dialog is a thin
// shell on this; the task list is rebuilt from it on OK.
class MergeLists {
public:
    // Files in no group: full paths, and their TaskIds as decimal text.
    std::vector<std::string> UngroupedFiles, UngroupedIds;
    // Group names and their TaskIds.
    std::vector<std::string> GroupNames, GroupIds;
    // Members of the current group: paths and identifiers.
    std::vector<std::string> MemberFiles, MemberIds;
    // One member list per group, parallel to GroupNames.
    std::vector<std::vector<std::string>> GroupMembers, GroupMemberIds;
    // The groups of the task list when the dialog opened, with an
    // independent copy of each group's record.
    std::vector<std::string> ExistingGroupIds;
    std::vector<TTree> GroupSnapshots;
    // Index in GroupNames of the group MemberFiles shows; -1 for none.
    int CurrentGroup = -1;
    // Number of the next default group name. Not reset when the lists are
    // filled again: it lives as long as the dialog.
    int NextGroupNumber = 1;

    // Empties every list and fills them from the task list's root rows.
    // False (lists left empty) when an existing group has an empty name: the
    // dialog does not open then.
    bool Fill(const TaskList& list);

    // Shows group g's members in MemberFiles/MemberIds and makes it current.
    void SelectGroup(int g);
    // A new group of the files at these UngroupedFiles positions, in list order,
    // named "Merged Item N" with the first N whose name no group holds, and
    // a TaskId taken from the counter. Returns its index (it becomes current).
    // -1 when fewer than two files are given.
    int MergeFiles(std::vector<int> files);
    // Dissolves group g: its members go back to the end of UngroupedFiles.
    void Split(int g);
    // Moves the files at these UngroupedFiles positions to the end of the current
    // group. False when there is no current group.
    bool AddToCurrentGroup(std::vector<int> files);
    // Takes member m of the current group back to the end of UngroupedFiles. A
    // group never drops below two members: false then.
    bool RemoveMember(int m);
    // Swaps member m of the current group with its neighbour (delta -1 up,
    // +1 down). Returns the member's new position, or m when it cannot move.
    int MoveMember(int m, int delta);
    void Rename(int g, const std::string& name);

    int GroupCount() const { return static_cast<int>(GroupNames.size()); }

private:
    void StoreCurrentMembers();
};

// The default group name for a number.
std::string MergedItemName(int number);

// What the rebuild needs from the window around it.
struct MergeRebuildServices {
    // A member or returning file's row record as adding it to the list makes
    // it (probed; a file the probe cannot open still gets a record), with
    // "---" columns and no TaskId set.
    std::function<TTree(const std::string& path)> newFileRecord;
    // Applies the default profile to the selected rows.
    std::function<void()> applyDefaultProfile;
};

// A new merge group's row record: the name as its SourcePath and
// OutputPath, the name's file-name part as its Caption, "---" for profile,
// estimate and state, no profile index, the source's own volume.
TTree NewGroupRecord(const std::string& name, std::int32_t taskId);
// Adds a member row for the file record to the group row: a fresh TaskId, the
// source's own volume. The window's rebuild and tessary-convert both make
// their members here.
TaskNode* AddGroupMember(TaskList& list, TaskNode* group, TTree fileRecord);
// A group row's facts from its members (the children before its "Effect"
// header): the sum of their durations (a clipped member counts its clip's
// length) and its text, HasVideo when some
// member has a picture, and the picture size of the first that has one.
void SetGroupFacts(TaskNode& group);

// Rebuilds the task list from the dialog's lists on OK: kept rows stay,
// files back from a group are added at the end with their own TaskId and the
// default profile, and each group becomes a row at the end, restored from its
// snapshot or made new, with one member row per file (fresh TaskIds, the
// clip the file had) and its "Effect" rows.
void RebuildTaskList(TaskList& list, const MergeLists& lists, const MergeRebuildServices& services);

// The "Effect" detail lines of a record: one "Name = value" per non-zero
// effect, in the order the effects dialog lists them.
std::vector<std::string> EffectDetailLines(const TTree& task);

// A group name as the base of a file name: characters no file name may hold
// (the separators, control characters) become "_", so that the joined
// output stays in its folder.
std::string GroupFileBaseName(const std::string& groupName);

}  // namespace tessary
