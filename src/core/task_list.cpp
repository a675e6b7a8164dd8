/*
 * Keeps the task list as a tree of owned rows. Each TaskNode owns its children through unique_ptr
 * and points back to its parent, and TaskList owns the roots. Annotation headers are kept in step
 * with their task's HasEffect, HasClip and HasCrop flags when a header is added, checked or
 * removed. Every lookup and selection query walks the whole tree depth first in tree order. The
 * task id counter is a function-local static shared by the whole process.
 */
#include "core/task_list.h"

#include <algorithm>
#include <cstring>

namespace tessary {

ProcessState& Process() {
    // Created on first use and shared by every caller in the process.
    static ProcessState state;
    return state;
}

// The increment happens after the read, so the first call returns 0 and the next returns 1. The
// stored value is always the next id to hand out.
std::int32_t TakeNextTaskId() { return Process().NextTaskId++; }

TaskNode* TaskNode::TopLevel() {
    TaskNode* node = this;
    while (node->parent_) node = node->parent_;
    return node;
}

RowKind TaskNode::kind() const {
    // The level is found by walking up the parents at each call. A level-1 row with a SourcePath
    // under a merge group is a member; any other level-1 row, including one under a plain task, is
    // a header.
    switch (level()) {
        case 0:
            return record.IsMergeGroup ? RowKind::MergeGroup : RowKind::Task;
        case 1:
            return parent_->record.IsMergeGroup && !record.SourcePath.empty() ? RowKind::Member
                                                                             : RowKind::Header;
        default:
            return RowKind::Detail;
    }
}

int TaskNode::IndexInParent() const {
    if (!parent_) return -1;
    const auto& siblings = parent_->children_;
    // A linear search by pointer identity. Only rows with a parent get a position; a root gives
    // -1.
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) return static_cast<int>(i);
    }
    return -1;
}

TaskNode* TaskList::AddRoot(TTree record, bool checkable) {
    auto node = std::make_unique<TaskNode>();
    node->record = std::move(record);
    node->checkable = checkable;
    // A row starts checked exactly when it shows a check box.
    node->checked = checkable;
    roots_.push_back(std::move(node));
    return roots_.back().get();
}

TaskNode* TaskList::AddChild(TaskNode* parent, TTree record, bool checkable) {
    auto node = std::make_unique<TaskNode>();
    node->record = std::move(record);
    node->checkable = checkable;
    node->checked = checkable;
    // parent must be a row of this list and must not be null. The new row is appended after its
    // existing siblings.
    node->parent_ = parent;
    parent->children_.push_back(std::move(node));
    return parent->children_.back().get();
}

TaskNode* TaskList::FindHeader(TaskNode* task, const char* caption) const {
    for (const auto& child : task->children_) {
        // A header is told apart from a member by its empty SourcePath. The first header with that
        // caption is returned.
        if (child->record.SourcePath.empty() && child->record.Caption == caption) return child.get();
    }
    return nullptr;
}

TaskNode* TaskList::AddHeader(TaskNode* task, const char* caption) {
    // Removing the old header first keeps at most one header per caption and drops the old
    // header's detail rows. Remove clears the task's flag, and SetHeaderFlag below sets it again.
    if (TaskNode* old = FindHeader(task, caption)) Remove(old);
    TTree header;
    header.Caption = caption;
    TaskNode* node = AddChild(task, std::move(header), true);
    SetHeaderFlag(node, true);
    return node;
}

void TaskList::SetHeaderFlag(TaskNode* header, bool value) {
    // Only level-1 rows without a SourcePath count as headers, and a caption other than the three
    // known ones changes no flag. Example: unchecking the Clip header sets its task's HasClip to
    // false.
    if (!header->parent_ || header->level() != 1 || !header->record.SourcePath.empty()) return;
    TTree& task = header->parent_->record;
    const std::string& caption = header->record.Caption;
    if (caption == kHeaderEffect) task.HasEffect = value;
    else if (caption == kHeaderClip) task.HasClip = value;
    else if (caption == kHeaderCrop) task.HasCrop = value;
}

void TaskList::SetChecked(TaskNode* node, bool checked) {
    // A row without a check box ignores the call and keeps its state.
    if (!node->checkable) return;
    node->checked = checked;
    SetHeaderFlag(node, checked);
}

std::vector<std::unique_ptr<TaskNode>>* TaskList::SiblingsOf(TaskNode* node) {
    return node->parent_ ? &node->parent_->children_ : &roots_;
}

void TaskList::Remove(TaskNode* node) {
    // The flag is cleared while the node and its parent are still alive. Erasing the unique_ptr
    // then destroys the node and every row under it, so no pointer to any of them may be used
    // afterwards.
    SetHeaderFlag(node, false);
    auto* siblings = SiblingsOf(node);
    siblings->erase(std::remove_if(siblings->begin(), siblings->end(),
                                   [node](const auto& p) { return p.get() == node; }),
                    siblings->end());
}

// Destroys every row; the process-wide task id counter is not reset.
void TaskList::Clear() { roots_.clear(); }

namespace {
void Walk(const std::vector<std::unique_ptr<TaskNode>>& rows,
          const std::function<void(TaskNode&)>& visit) {
    for (const auto& row : rows) {
        // Preorder: each row is visited before its children, whether it is expanded or not. visit
        // must not add or remove rows, because the walk iterates the child vectors while it runs.
        visit(*row);
        Walk(row->children(), visit);
    }
}
}  // namespace

void TaskList::ForEach(const std::function<void(TaskNode&)>& visit) const { Walk(roots_, visit); }

std::vector<TaskNode*> TaskList::AllRows() const {
    std::vector<TaskNode*> rows;
    ForEach([&rows](TaskNode& node) { rows.push_back(&node); });
    return rows;
}

TaskNode* TaskList::FindByTaskId(std::int32_t taskId) const {
    // The full row list is built first. When two rows share an id, the earlier one in tree order
    // wins.
    for (TaskNode* node : AllRows()) {
        if (node->record.TaskId == taskId) return node;
    }
    return nullptr;
}

std::vector<TaskNode*> TaskList::Selected() const {
    std::vector<TaskNode*> rows;
    ForEach([&rows](TaskNode& node) {
        if (node.selected) rows.push_back(&node);
    });
    return rows;
}

TaskNode* TaskList::FirstSelected() const {
    for (TaskNode* node : AllRows()) {
        if (node->selected) return node;
    }
    return nullptr;
}

TaskNode* TaskList::NextSelected(const TaskNode* after) const {
    bool passed = false;
    // passed is set only after the selection test, so `after` itself is never returned. If `after`
    // is not in the list, the result is null.
    for (TaskNode* node : AllRows()) {
        if (passed && node->selected) return node;
        if (node == after) passed = true;
    }
    return nullptr;
}

void TaskList::SelectOnly(TaskNode* node) {
    // One pass over all rows: exactly one row stays selected when node is in the list, and none
    // otherwise.
    ForEach([node](TaskNode& row) { row.selected = (&row == node); });
}

void TaskList::ClearSelection() {
    ForEach([](TaskNode& row) { row.selected = false; });
}

}  // namespace tessary
