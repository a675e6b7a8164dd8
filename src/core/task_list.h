#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/task_record.h"

namespace tessary {

// Row levels of the task list.
enum class RowKind {
    Task,         // level 0, one input file
    MergeGroup,   // level 0, IsMergeGroup
    Member,       // level 1 under a merge group, one input file
    Header,       // level 1, "Effect", "Clip" or "Crop"
    Detail,       // level 2 under a header
};

// One row of the task list. The row owns its record and its child rows; a
// record lives exactly as long as its row.
class TaskNode {
public:
    TTree record;
    bool checked = false;
    bool selected = false;
    bool expanded = false;
    // Whether the row shows a check box at all (tasks, groups and headers do).
    bool checkable = false;

    TaskNode* parent() const { return parent_; }
    const std::vector<std::unique_ptr<TaskNode>>& children() const { return children_; }
    int level() const { return parent_ ? parent_->level() + 1 : 0; }
    // The top-level row this row belongs to (itself at level 0).
    TaskNode* TopLevel();
    RowKind kind() const;
    // Position among its parent's children (or among the roots).
    int IndexInParent() const;

private:
    friend class TaskList;
    TaskNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TaskNode>> children_;
};

// The task list as plain data: the rows in tree order with their check and
// selection state. The list window shows it; the logic of every Part works on
// it without a display.
class TaskList {
public:
    TaskList() = default;
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;

    const std::vector<std::unique_ptr<TaskNode>>& roots() const { return roots_; }
    bool empty() const { return roots_.empty(); }

    // Appends a top-level row with the given record; checked when checkable.
    TaskNode* AddRoot(TTree record, bool checkable = true);
    // Appends a child row under parent.
    TaskNode* AddChild(TaskNode* parent, TTree record, bool checkable);
    // Adds an annotation header ("Effect", "Clip" or "Crop") under task,
    // replacing an existing header of that kind with its details, and sets the
    // task's matching flag. The header is checked.
    TaskNode* AddHeader(TaskNode* task, const char* caption);
    // The header of that kind under task, or null.
    TaskNode* FindHeader(TaskNode* task, const char* caption) const;
    // Checks or unchecks a row; a header passes its state to its task's flag.
    void SetChecked(TaskNode* node, bool checked);
    // Deletes a row with everything under it; a removed header clears its
    // task's flag.
    void Remove(TaskNode* node);
    void Clear();

    // Every row in tree order: each root, then its children depth first.
    void ForEach(const std::function<void(TaskNode&)>& visit) const;
    std::vector<TaskNode*> AllRows() const;
    // First row in tree order whose TaskId matches, or null.
    TaskNode* FindByTaskId(std::int32_t taskId) const;

    // Selection in list order (tree order over expanded and collapsed rows).
    std::vector<TaskNode*> Selected() const;
    TaskNode* FirstSelected() const;
    // The next selected row after `after` in tree order, or null.
    TaskNode* NextSelected(const TaskNode* after) const;
    void SelectOnly(TaskNode* node);
    void ClearSelection();

private:
    static void SetHeaderFlag(TaskNode* header, bool value);
    std::vector<std::unique_ptr<TaskNode>>* SiblingsOf(TaskNode* node);

    std::vector<std::unique_ptr<TaskNode>> roots_;
};

// The identifier counter, process-wide: it starts at 0 and is never reset
// (a new main window, a cleared list and the merge go on counting).
struct ProcessState {
    std::int32_t NextTaskId = 0;
};
ProcessState& Process();
// Takes the counter's value and increments it.
std::int32_t TakeNextTaskId();

}  // namespace tessary
