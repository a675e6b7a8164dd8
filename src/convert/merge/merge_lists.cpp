#include "convert/merge/merge_lists.h"

#include <algorithm>
#include <filesystem>

#include "core/time_text.h"

namespace tessary {
namespace {

template <typename T>
void EraseAt(std::vector<T>& list, int index) {
    list.erase(list.begin() + index);
}

bool Holds(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Positions in ascending order without duplicates or positions outside size.
std::vector<int> Positions(std::vector<int> positions, std::size_t size) {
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

bool MergeLists::Fill(const TaskList& list) {
    ListBox1.clear();
    ListBox11.clear();
    ListBox2.clear();
    ListBox22.clear();
    ListBox3.clear();
    ListBox33.clear();
    GroupMembers.clear();
    GroupMemberIds.clear();
    ExistingGroupIds.clear();
    GroupSnapshots.clear();
    CurrentGroup = -1;
    for (const auto& root : list.roots()) {
        const TTree& record = root->record;
        if (!record.IsMergeGroup) {
            ListBox1.push_back(record.SourcePath);
            ListBox11.push_back(std::to_string(record.TaskId));
            continue;
        }
        if (record.SourcePath.empty()) {
            Fill(TaskList{});
            return false;
        }
        ListBox2.push_back(record.SourcePath);
        ListBox22.push_back(std::to_string(record.TaskId));
        ExistingGroupIds.push_back(std::to_string(record.TaskId));
        GroupSnapshots.push_back(record);
        std::vector<std::string> paths;
        std::vector<std::string> ids;
        for (const auto& child : root->children()) {
            if (child->record.Caption == kHeaderEffect) break;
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

void MergeLists::SelectGroup(int g) {
    if (g < 0 || g >= GroupCount()) return;
    CurrentGroup = g;
    ListBox3 = GroupMembers[static_cast<std::size_t>(g)];
    ListBox33 = GroupMemberIds[static_cast<std::size_t>(g)];
}

void MergeLists::StoreCurrentMembers() {
    if (CurrentGroup < 0 || CurrentGroup >= GroupCount()) return;
    GroupMembers[static_cast<std::size_t>(CurrentGroup)] = ListBox3;
    GroupMemberIds[static_cast<std::size_t>(CurrentGroup)] = ListBox33;
}

int MergeLists::MergeFiles(std::vector<int> files) {
    files = Positions(std::move(files), ListBox1.size());
    if (files.size() < 2) return -1;
    ListBox3.clear();
    ListBox33.clear();
    for (int p : files) {
        ListBox3.push_back(ListBox1[static_cast<std::size_t>(p)]);
        ListBox33.push_back(ListBox11[static_cast<std::size_t>(p)]);
    }
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        EraseAt(ListBox1, *it);
        EraseAt(ListBox11, *it);
    }
    std::string name = MergedItemName(NextGroupNumber);
    while (Holds(ListBox2, name)) name = MergedItemName(++NextGroupNumber);
    ListBox2.push_back(name);
    ListBox22.push_back(std::to_string(TakeNextTaskId()));
    GroupMembers.push_back(ListBox3);
    GroupMemberIds.push_back(ListBox33);
    ++NextGroupNumber;
    CurrentGroup = GroupCount() - 1;
    return CurrentGroup;
}

void MergeLists::Split(int g) {
    if (g < 0 || g >= GroupCount()) return;
    const auto slot = static_cast<std::size_t>(g);
    ListBox1.insert(ListBox1.end(), GroupMembers[slot].begin(), GroupMembers[slot].end());
    ListBox11.insert(ListBox11.end(), GroupMemberIds[slot].begin(), GroupMemberIds[slot].end());
    ListBox3.clear();
    ListBox33.clear();
    EraseAt(ListBox2, g);
    EraseAt(ListBox22, g);
    EraseAt(GroupMembers, g);
    EraseAt(GroupMemberIds, g);
    if (CurrentGroup == g) CurrentGroup = -1;
    else if (CurrentGroup > g) --CurrentGroup;
}

bool MergeLists::AddToCurrentGroup(std::vector<int> files) {
    if (CurrentGroup < 0 || CurrentGroup >= GroupCount()) return false;
    files = Positions(std::move(files), ListBox1.size());
    for (int p : files) {
        ListBox3.push_back(ListBox1[static_cast<std::size_t>(p)]);
        ListBox33.push_back(ListBox11[static_cast<std::size_t>(p)]);
    }
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        EraseAt(ListBox1, *it);
        EraseAt(ListBox11, *it);
    }
    StoreCurrentMembers();
    return true;
}

bool MergeLists::RemoveMember(int m) {
    if (CurrentGroup < 0 || CurrentGroup >= GroupCount()) return false;
    if (m < 0 || m >= static_cast<int>(ListBox3.size()) || ListBox3.size() < 3) return false;
    ListBox1.push_back(ListBox3[static_cast<std::size_t>(m)]);
    ListBox11.push_back(ListBox33[static_cast<std::size_t>(m)]);
    EraseAt(ListBox3, m);
    EraseAt(ListBox33, m);
    StoreCurrentMembers();
    return true;
}

int MergeLists::MoveMember(int m, int delta) {
    const int other = m + delta;
    const int count = static_cast<int>(ListBox3.size());
    if (CurrentGroup < 0 || m < 0 || m >= count || other < 0 || other >= count) return m;
    std::swap(ListBox3[static_cast<std::size_t>(m)], ListBox3[static_cast<std::size_t>(other)]);
    std::swap(ListBox33[static_cast<std::size_t>(m)], ListBox33[static_cast<std::size_t>(other)]);
    StoreCurrentMembers();
    return other;
}

void MergeLists::Rename(int g, const std::string& name) {
    if (g < 0 || g >= GroupCount()) return;
    ListBox2[static_cast<std::size_t>(g)] = name;
}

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

TTree NewGroupRecord(const std::string& name, std::int32_t taskId) {
    TTree record;
    record.TaskId = taskId;
    record.SourcePath = record.OutputPath = name;
    record.Caption = FileNamePart(name);
    record.IsMergeGroup = true;
    record.ProfileName = record.EstimatedSizeText = record.StatusText = kStatusNone;
    record.ProfileIndex = -1;
    record.AudioVolume = -1;
    return record;
}

void SetGroupFacts(TaskNode& group) {
    std::int64_t duration = 0;
    bool hasVideo = false;
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t aspectNum = 0;
    std::int32_t aspectDen = 0;
    for (const auto& child : group.children()) {
        const TTree& member = child->record;
        if (member.Caption == kHeaderEffect) break;
        duration += std::max<std::int64_t>(member.Duration, 0);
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
    // 1. Keep the rows whose files stayed out of every group; every group
    // and every file that went into one goes.
    for (std::size_t r = 0; r < list.roots().size();) {
        TaskNode* row = list.roots()[r].get();
        if (!row->record.IsMergeGroup && Holds(lists.ListBox11, std::to_string(row->record.TaskId))) {
            ++r;
        } else {
            list.Remove(row);
        }
    }
    std::vector<bool> kept(lists.ListBox11.size(), false);
    for (const auto& root : list.roots()) {
        const std::string id = std::to_string(root->record.TaskId);
        for (std::size_t i = 0; i < lists.ListBox11.size(); ++i) {
            if (!kept[i] && lists.ListBox11[i] == id) {
                kept[i] = true;
                break;
            }
        }
    }

    // 2./3. Files that came back out of a group: new rows keeping their id.
    for (std::size_t i = 0; i < lists.ListBox1.size(); ++i) {
        if (kept[i]) continue;
        TTree record = services.newFileRecord(lists.ListBox1[i]);
        record.TaskId = static_cast<std::int32_t>(std::stol(lists.ListBox11[i]));
        TaskNode* row = list.AddRoot(std::move(record));
        list.SelectOnly(row);
        if (services.applyDefaultProfile) services.applyDefaultProfile();
    }

    // 4. The groups, in the dialog's order.
    for (int g = 0; g < lists.GroupCount(); ++g) {
        const auto slot = static_cast<std::size_t>(g);
        const std::string& name = lists.ListBox2[slot];
        const std::string& id = lists.ListBox22[slot];
        TTree record;
        bool restored = false;
        for (std::size_t e = 0; e < lists.ExistingGroupIds.size(); ++e) {
            if (lists.ExistingGroupIds[e] != id) continue;
            record = lists.GroupSnapshots[e];
            record.SourcePath = name;
            record.Caption = FileNamePart(name);
            record.StatusText = kStatusReady;
            restored = true;
            break;
        }
        if (!restored) record = NewGroupRecord(name, static_cast<std::int32_t>(std::stol(id)));
        TaskNode* row = list.AddRoot(std::move(record));
        if (!restored) list.SelectOnly(row);

        for (const std::string& path : lists.GroupMembers[slot]) {
            TTree member = services.newFileRecord(path);
            member.TaskId = TakeNextTaskId();
            member.AudioVolume = -1;
            list.AddChild(row, std::move(member), false);
        }
        SetGroupFacts(*row);
        TTree& group = row->record;
        if (group.ProfileIndex != -1) group.EstimatedSizeText = EstimatedSizeText(group);
        if (services.applyDefaultProfile) services.applyDefaultProfile();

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
