#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <vector>

#include "core/task_list.h"

namespace tessary {

// The task list as the list control sees it: six columns over the rows of a
// TaskList. Every row's record travels with its TaskNode; the model never
// copies records. Structural changes go through the model so the view
// follows them.
class TaskTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { ColumnFileName, ColumnDuration, ColumnSize, ColumnProfile, ColumnEstimated, ColumnStates, ColumnCount };

    explicit TaskTreeModel(TaskList& list, QObject* parent = nullptr);

    TaskList& list() { return list_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    TaskNode* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const TaskNode* node, int column = 0) const;

    // Structural changes.
    TaskNode* AddRoot(TTree record);
    TaskNode* AddChild(TaskNode* parent, TTree record, bool checkable);
    TaskNode* AddHeader(TaskNode* task, const char* caption);
    void Remove(TaskNode* node);
    void Clear();
    // A change of many rows at once made directly on the list (the merge
    // rebuild); the view takes the list anew afterwards.
    void ChangeAll(const std::function<void()>& change);
    // Sets every top-level row's check box without touching the headers'
    // task flags.
    void SetAllRootsChecked(bool checked);
    // Every cell may have changed (a profile applied, a parameter edited).
    void RefreshAll();
    // The cells of these rows may have changed: a few rows are refreshed
    // one by one, many as RefreshAll.
    void RefreshRows(const std::vector<TaskNode*>& rows);

    // Row pictures of top-level rows: a task with video, a merge group, a
    // task with sound only; and the state pictures of lower rows ([1]
    // "Effect", [3] "Clip", [4] "Crop", [5] detail, [0] member). Missing
    // pictures draw nothing.
    enum NormalPicture { kPictureVideo = 0, kPictureGroup = 1, kPictureSound = 2 };
    void SetRowPictures(std::vector<QIcon> normal, std::vector<QIcon> state);

signals:
    // A check box changed through the view.
    void rowChecked(tessary::TaskNode* node);

private:
    int RowOf(const TaskNode* node) const;
    QIcon Picture(const std::vector<QIcon>& list, int index) const;

    TaskList& list_;
    std::vector<QIcon> normalPictures_;
    std::vector<QIcon> statePictures_;
};

}  // namespace tessary
