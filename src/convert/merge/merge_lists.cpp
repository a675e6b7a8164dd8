/*
 * Keeps the state of a merge-group editor as parallel string lists: the files and task ids outside
 * any group, the group names and ids, and each group's member paths and ids. It also rebuilds the
 * task list from those lists. Fill reads the list's roots into them, SelectGroup copies one
 * group's members into MemberFiles/MemberIds as a working copy, and each edit of the current group
 * writes that copy back through StoreCurrentMembers. Task ids are kept as decimal text and are
 * what ties a file to its row. RebuildTaskList drops every group and grouped row, adds rows for
 * files that left a group, then re-adds the groups with fresh member rows, carrying each file's
 * clip by id.
 */
#include "convert/merge/merge_lists.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/time_text.h"

namespace tessary {
namespace {

template <typename T>
void EraseAt(std::vector<T>& list, int index) {
    // No bounds check: index must be a valid position, which every caller either checks or takes
    // from Positions.
    list.erase(list.begin() + index);
}

bool Holds(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Positions in ascending order without duplicates or positions outside size.
std::vector<int> Positions(std::vector<int> positions, std::size_t size) {
    // Sorting and removing duplicates let callers erase from the back without moving positions
    // still to be erased. For example, {3,1,3,9} with size 5 gives {1,3}.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    positions.erase(std::remove_if(positions.begin(), positions.end(),
                                   [size](int p) { return p < 0 || static_cast<std::size_t>(p) >= size; }),
                    positions.end());
    return positions;
}

std::string FileNamePart(const std::string& name) { return std::filesystem::path(name).filename().string(); }

}  // namespace

std::string MergedItemName(int number) { return "Merged Item " + std::to_string(number); }

// Every list and CurrentGroup are reset, but NextGroupNumber is kept, so names already handed out
// stay counted. Only the roots are read.
bool MergeLists::Fill(const TaskList& list) {
    UngroupedFiles.clear();
    UngroupedIds.clear();
    GroupNames.clear();
    GroupIds.clear();
    MemberFiles.clear();
    MemberIds.clear();
    GroupMembers.clear();
    GroupMemberIds.clear();
    ExistingGroupIds.clear();
    GroupSnapshots.clear();
    CurrentGroup = -1;
    for (const auto& root : list.roots()) {
        const TTree& record = root->record;
        if (!record.IsMergeGroup) {
            UngroupedFiles.push_back(record.SourcePath);
            UngroupedIds.push_back(std::to_string(record.TaskId));
            continue;
        }
        // A group without a name fails the whole fill. Filling from an empty TaskList clears every
        // list again, so the caller never sees a half-filled state.
        if (record.SourcePath.empty()) {
            Fill(TaskList{});
            return false;
        }
        GroupNames.push_back(record.SourcePath);
        GroupIds.push_back(std::to_string(record.TaskId));
        // ExistingGroupIds and GroupSnapshots keep the groups as they were at the fill. This lets
        // RebuildTaskList restore a group's record by id after the group lists have been edited.
        ExistingGroupIds.push_back(std::to_string(record.TaskId));
        GroupSnapshots.push_back(record);
        std::vector<std::string> paths;
        std::vector<std::string> ids;
        for (const auto& child : root->children()) {
            // Member rows come first under a group; the first child of another kind, such as the
            // effect header, ends the scan.
            if (child->kind() != RowKind::Member) break;
            paths.push_back(child->record.SourcePath);
            ids.push_back(std::to_string(child->record.TaskId));
        }
        // The member lists stay parallel to the group names even for a group
        // that lost every member.
        GroupMembers.push_back(std::move(paths));
        GroupMemberIds.push_back(std::move(ids));
    }
    return true;
}

// An out-of-range g is ignored and leaves the current group unchanged. Members are copied, so
// edits reach the group only through StoreCurrentMembers.
void MergeLists::SelectGroup(int g) {
    if (g < 0 || g >= GroupCount()) return;
    CurrentGroup = g;
    MemberFiles = GroupMembers[static_cast<std::size_t>(g)];
    MemberIds = GroupMemberIds[static_cast<std::size_t>(g)];
}

void MergeLists::StoreCurrentMembers() {
    if (CurrentGroup < 0 || CurrentGroup >= GroupCount()) return;
    GroupMembers[static_cast<std::size_t>(CurrentGroup)] = MemberFiles;
    GroupMemberIds[static_cast<std::size_t>(CurrentGroup)] = MemberIds;
}

// Needs at least two distinct in-range positions; otherwise it returns -1 and changes nothing.
// Members take the ascending order of their positions in the ungrouped list.
int MergeLists::MergeFiles(std::vector<int> files) {
    files = Positions(std::move(files), UngroupedFiles.size());
    if (files.size() < 2) return -1;
    MemberFiles.clear();
    MemberIds.clear();
    for (int p : files) {
        MemberFiles.push_back(UngroupedFiles[static_cast<std::size_t>(p)]);
        MemberIds.push_back(UngroupedIds[static_cast<std::size_t>(p)]);
    }
    // Erasing from the highest position down keeps the lower positions valid: for {1,3}, position
    // 3 goes first and position 1 still names the same file.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        EraseAt(UngroupedFiles, *it);
        EraseAt(UngroupedIds, *it);
    }
    // Takes the first unused "Merged Item N" from NextGroupNumber on. For example, with
    // NextGroupNumber 2 and "Merged Item 2" already taken, the name is "Merged Item 3" and
    // NextGroupNumber ends at 4.
    std::string name = MergedItemName(NextGroupNumber);
    while (Holds(GroupNames, name)) name = MergedItemName(++NextGroupNumber);
    GroupNames.push_back(name);
    // A fresh id is not among ExistingGroupIds, so the rebuild gives this group a new record
    // instead of a snapshot.
    GroupIds.push_back(std::to_string(TakeNextTaskId()));
    GroupMembers.push_back(MemberFiles);
    GroupMemberIds.push_back(MemberIds);
    ++NextGroupNumber;
    CurrentGroup = GroupCount() - 1;
    return CurrentGroup;
}

// The members go to the end of the ungrouped lists, and the group leaves all four parallel lists.
// Its snapshot stays in ExistingGroupIds and GroupSnapshots.
void MergeLists::Split(int g) {
    if (g < 0 || g >= GroupCount()) return;
    const auto slot = static_cast<std::size_t>(g);
    UngroupedFiles.insert(UngroupedFiles.end(), GroupMembers[slot].begin(), GroupMembers[slot].end());
    UngroupedIds.insert(UngroupedIds.end(), GroupMemberIds[slot].begin(), GroupMemberIds[slot].end());
    MemberFiles.clear();
    MemberIds.clear();
    EraseAt(GroupNames, g);
    EraseAt(GroupIds, g);
    EraseAt(GroupMembers, g);
    EraseAt(GroupMemberIds, g);
    // Groups after g shift down by one, so a current group past g moves with them. Splitting the
    // current group leaves no group selected.
    if (CurrentGroup == g) CurrentGroup = -1;
    else if (CurrentGroup > g) --CurrentGroup;
}

// Invalid positions are dropped, and the call still returns true when none is left. Added files go
// to the end of the members in ascending position order.
bool MergeLists::AddToCurrentGroup(std::vector<int> files) {
    if (CurrentGroup < 0 || CurrentGroup >= GroupCount()) return false;
    files = Positions(std::move(files), UngroupedFiles.size());
    for (int p : files) {
        MemberFiles.push_back(UngroupedFiles[static_cast<std::size_t>(p)]);
        MemberIds.push_back(UngroupedIds[static_cast<std::size_t>(p)]);
    }
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        EraseAt(UngroupedFiles, *it);
        EraseAt(UngroupedIds, *it);
    }
    StoreCurrentMembers();
    return true;
}

bool MergeLists::RemoveMember(int m) {
    if (CurrentGroup < 0 || CurrentGroup >= GroupCount()) return false;
    // A group keeps at least two members: with three, one can be removed; with two, removal is
    // refused.
    if (m < 0 || m >= static_cast<int>(MemberFiles.size()) || MemberFiles.size() < 3) return false;
    UngroupedFiles.push_back(MemberFiles[static_cast<std::size_t>(m)]);
    UngroupedIds.push_back(MemberIds[static_cast<std::size_t>(m)]);
    EraseAt(MemberFiles, m);
    EraseAt(MemberIds, m);
    StoreCurrentMembers();
    return true;
}

int MergeLists::MoveMember(int m, int delta) {
    const int other = m + delta;
    const int count = static_cast<int>(MemberFiles.size());
    // An impossible move returns m unchanged, so the caller's selection stays put. For example,
    // moving member 0 by -1 gives other = -1 and returns 0.
    if (CurrentGroup < 0 || m < 0 || m >= count || other < 0 || other >= count) return m;
    std::swap(MemberFiles[static_cast<std::size_t>(m)], MemberFiles[static_cast<std::size_t>(other)]);
    std::swap(MemberIds[static_cast<std::size_t>(m)], MemberIds[static_cast<std::size_t>(other)]);
    StoreCurrentMembers();
    return other;
}

// The name is stored as given; RebuildTaskList uses it as the group row's SourcePath and caption.
void MergeLists::Rename(int g, const std::string& name) {
    if (g < 0 || g >= GroupCount()) return;
    GroupNames[static_cast<std::size_t>(g)] = name;
}

// Only nonzero effects are listed, in the fixed order of this table. For example, Blur 3 and Red
// -10 give "Blur = 3" and "Red = -10".
std::vector<std::string> EffectDetailLines(const TTree& task) {
    const std::pair<const char*, std::int32_t> effects[] = {
        {"Brightness", task.Brightness}, {"Contrast", task.Contrast}, {"Saturation", task.Saturation},
        {"Mosaic", task.Mosaic},         {"Blur", task.Blur},         {"Sharpen", task.Sharpen},
        {"Emboss", task.Emboss},         {"Noise", task.Noise},       {"Old Film", task.OldFilm},
        {"Red", task.Red},               {"Green", task.Green},       {"Blue", task.Blue},
    };
    std::vector<std::string> lines;
    for (const auto& [name, value] : effects) {
        if (value != 0) lines.push_back(std::string(name) + " = " + std::to_string(value));
    }
    return lines;
}

// Slashes, backslashes, C0 controls and DEL become '_', so the name stays a single path component:
// "a/b" becomes "a_b", and ".." becomes "__".
std::string GroupFileBaseName(const std::string& groupName) {
    std::string base = groupName;
    for (char& c : base) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) c = '_';
    }
    // "." and ".." name folders, not files; a longer name of dots alone would
    // make a hidden file.
    if (!base.empty() && base.find_first_not_of('.') == std::string::npos) base.assign(base.size(), '_');
    return base;
}

// A new group has the same name as its source and output, a caption of the name's last part, no
// profile (ProfileIndex -1, Status NoProfile), and kStatusNone as its profile name and size text.
TTree NewGroupRecord(const std::string& name, std::int32_t taskId) {
    TTree record;
    record.TaskId = taskId;
    record.SourcePath = record.OutputPath = name;
    record.Caption = FileNamePart(name);
    record.IsMergeGroup = true;
    record.ProfileName = record.EstimatedSizeText = kStatusNone;
    record.Status = TaskStatus::NoProfile;
    record.ProfileIndex = -1;
    record.AudioVolume = -1;
    return record;
}

TaskNode* AddGroupMember(TaskList& list, TaskNode* group, TTree fileRecord) {
    // Each member row gets a fresh task id, so the next Fill reads these new ids. Clips still
    // carry over because RebuildTaskList collects them from every row, members included.
    fileRecord.TaskId = TakeNextTaskId();
    fileRecord.AudioVolume = -1;
    return list.AddChild(group, std::move(fileRecord), false);
}

// Duration adds each member's clip length, or else its whole Duration, never below 0: a clip of
// 10–40 plus a member lasting 100 gives 130. Size and pixel aspect come from the first member with
// a positive width and height; otherwise they stay -1 and 0.
void SetGroupFacts(TaskNode& group) {
    std::int64_t duration = 0;
    bool hasVideo = false;
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t aspectNum = 0;
    std::int32_t aspectDen = 0;
    for (const auto& child : group.children()) {
        if (child->kind() != RowKind::Member) break;
        const TTree& member = child->record;
        duration += member.HasClip ? std::max<std::int64_t>(member.ClipEnd - member.ClipStart, 0)
                                   : std::max<std::int64_t>(member.Duration, 0);
        hasVideo = hasVideo || member.HasVideo;
        if (width <= 0 && member.SourceWidth > 0 && member.SourceHeight > 0) {
            width = member.SourceWidth;
            height = member.SourceHeight;
            aspectNum = member.SourcePixelAspectNum;
            aspectDen = member.SourcePixelAspectDen;
        }
    }
    TTree& record = group.record;
    record.Duration = duration;
    record.DurationText = DurationColumnText(duration);
    record.HasVideo = hasVideo;
    record.SourceWidth = width;
    record.SourceHeight = height;
    record.SourcePixelAspectNum = aspectNum;
    record.SourcePixelAspectDen = aspectDen;
}

void RebuildTaskList(TaskList& list, const MergeLists& lists, const MergeRebuildServices& services) {
    // A file that goes into a group keeps its clip: its part of the join is
    // cut as its own conversion would have been. Remembered by TaskId before
    // the rows go (a member brings its clip along when its group is edited).
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> clips;  // start, end
    // Clips are collected from every row, including group members, before any row is removed.
    for (TaskNode* row : list.AllRows()) {
        const TTree& record = row->record;
        if (record.HasClip && !record.IsMergeGroup) {
            clips[std::to_string(record.TaskId)] = {record.ClipStart, record.ClipEnd};
        }
    }

    // 1. Keep the rows whose files stayed out of every group; every group
    // and every file that went into one goes.
    for (std::size_t r = 0; r < list.roots().size();) {
        // Remove shifts the later roots down, so r advances only when a row is kept.
        TaskNode* row = list.roots()[r].get();
        if (!row->record.IsMergeGroup && Holds(lists.UngroupedIds, std::to_string(row->record.TaskId))) {
            ++r;
        } else {
            list.Remove(row);
        }
    }
    // Each remaining root claims the first unclaimed entry with its id, so a duplicated id marks
    // only one entry as kept.
    std::vector<bool> kept(lists.UngroupedIds.size(), false);
    for (const auto& root : list.roots()) {
        const std::string id = std::to_string(root->record.TaskId);
        for (std::size_t i = 0; i < lists.UngroupedIds.size(); ++i) {
            if (!kept[i] && lists.UngroupedIds[i] == id) {
                kept[i] = true;
                break;
            }
        }
    }

    // 2./3. Files that came back out of a group: new rows keeping their id.
    for (std::size_t i = 0; i < lists.UngroupedFiles.size(); ++i) {
        if (kept[i]) continue;
        // An entry with no row is a file that left a group. It gets a fresh record from its path
        // but keeps its id.
        TTree record = services.newFileRecord(lists.UngroupedFiles[i]);
        // The ids are decimal text made by std::to_string, so stol reads them back.
        record.TaskId = static_cast<std::int32_t>(std::stol(lists.UngroupedIds[i]));
        TaskNode* row = list.AddRoot(std::move(record));
        // The new row is made the only selection just before applyDefaultProfile is called.
        list.SelectOnly(row);
        if (services.applyDefaultProfile) services.applyDefaultProfile();
    }

    // 4. The groups, in the dialog's order.
    for (int g = 0; g < lists.GroupCount(); ++g) {
        const auto slot = static_cast<std::size_t>(g);
        const std::string& name = lists.GroupNames[slot];
        const std::string& id = lists.GroupIds[slot];
        TTree record;
        bool restored = false;
        // A group that existed at the fill gets its snapshot back under its current name, with
        // Status Ready. Any other group gets a new record.
        for (std::size_t e = 0; e < lists.ExistingGroupIds.size(); ++e) {
            if (lists.ExistingGroupIds[e] != id) continue;
            record = lists.GroupSnapshots[e];
            record.SourcePath = name;
            record.Caption = FileNamePart(name);
            record.Status = TaskStatus::Ready;
            restored = true;
            break;
        }
        if (!restored) record = NewGroupRecord(name, static_cast<std::int32_t>(std::stol(id)));
        TaskNode* row = list.AddRoot(std::move(record));
        if (!restored) list.SelectOnly(row);

        const std::vector<std::string>& memberIds = lists.GroupMemberIds[slot];
        for (std::size_t m = 0; m < lists.GroupMembers[slot].size(); ++m) {
            TTree member = services.newFileRecord(lists.GroupMembers[slot][m]);
            // The index check guards against member ids shorter than the member paths; a member
            // without a stored clip keeps the record newFileRecord built.
            const auto clip = m < memberIds.size() ? clips.find(memberIds[m]) : clips.end();
            if (clip != clips.end()) {
                member.HasClip = true;
                member.ClipStart = clip->second.first;
                member.ClipEnd = clip->second.second;
            }
            AddGroupMember(list, row, std::move(member));
        }
        // Called only after every member row is added, since it reads the child rows.
        SetGroupFacts(*row);
        TTree& group = row->record;
        // The size estimate is refreshed only for a group that has a profile.
        if (group.ProfileIndex != -1) group.EstimatedSizeText = EstimatedSizeText(group);
        if (services.applyDefaultProfile) services.applyDefaultProfile();

        // The effect header goes after the members because SetGroupFacts and Fill stop at the
        // first child that is not a member.
        if (row->record.HasEffect) {
            TaskNode* header = list.AddHeader(row, kHeaderEffect);
            for (const std::string& line : EffectDetailLines(row->record)) {
                TTree detail;
                detail.Caption = line;
                list.AddChild(header, std::move(detail), false);
            }
        }
    }
}

}  // namespace tessary
