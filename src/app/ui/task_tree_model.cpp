/*
 * Presents a TaskList as a six-column Qt item model. Each index carries its TaskNode as its
 * internal pointer, so NodeAt reads the node straight back and parent() climbs through the node
 * itself. Row numbers come from a node's place among its siblings, or from a search of the roots
 * for top-level rows. data turns a node's record into a cell's text, alignment, check state,
 * picture, colour and tooltip, and setData changes only check boxes. The structural methods wrap
 * each list change in Qt's begin/end calls so views and listeners follow it; the refresh methods
 * emit dataChanged for cells changed elsewhere.
 */
#include "app/ui/task_tree_model.h"

#include <QColor>

#include "platform/text.h"

namespace tessary {
namespace {
// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

TaskTreeModel::TaskTreeModel(TaskList& list, QObject* parent) : QAbstractItemModel(parent), list_(list) {}

TaskNode* TaskTreeModel::NodeAt(const QModelIndex& index) const {
    // An invalid index is the invisible root, which has no node; callers take nullptr to mean top
    // level.
    return index.isValid() ? static_cast<TaskNode*>(index.internalPointer()) : nullptr;
}

int TaskTreeModel::RowOf(const TaskNode* node) const {
    // A child asks its parent for its place. Roots are searched one by one, and -1 means the node
    // is not in the list.
    if (node->parent()) return node->IndexInParent();
    const auto& roots = list_.roots();
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (roots[i].get() == node) return static_cast<int>(i);
    }
    return -1;
}

QModelIndex TaskTreeModel::IndexOf(const TaskNode* node, int column) const {
    if (!node) return {};
    const int row = RowOf(node);
    if (row < 0) return {};
    // Qt keeps the internal pointer as non-const void*, and NodeAt hands the node back mutable.
    return createIndex(row, column, const_cast<TaskNode*>(node));
}

QModelIndex TaskTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // A row or column out of range gives an invalid index rather than an error.
    if (row < 0 || column < 0 || column >= ColumnCount) return {};
    const auto& rows = parent.isValid() ? NodeAt(parent)->children() : list_.roots();
    if (row >= static_cast<int>(rows.size())) return {};
    return createIndex(row, column, rows[static_cast<std::size_t>(row)].get());
}

QModelIndex TaskTreeModel::parent(const QModelIndex& child) const {
    const TaskNode* node = NodeAt(child);
    if (!node || !node->parent()) return {};
    return IndexOf(node->parent());
}

int TaskTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt expects; otherwise every column would carry a subtree.
    if (parent.column() > 0) return 0;
    const auto& rows = parent.isValid() ? NodeAt(parent)->children() : list_.roots();
    return static_cast<int>(rows.size());
}

int TaskTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QIcon TaskTreeModel::Picture(const std::vector<QIcon>& list, int index) const {
    // An index outside the vector gives an empty icon, for example before SetRowPictures or with a
    // short vector.
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : QIcon();
}

QVariant TaskTreeModel::data(const QModelIndex& index, int role) const {
    const TaskNode* node = NodeAt(index);
    if (!node) return {};
    const TTree& r = node->record;
    switch (role) {
        case Qt::DisplayRole:
            // Annotation rows fill only the first column.
            switch (index.column()) {
                // A file or group name may hold a line break: a row is one line.
                case ColumnFileName: return Text(WithVisibleControls(r.Caption));
                case ColumnDuration: return Text(r.DurationText);
                case ColumnSize: return Text(r.SizeText);
                case ColumnProfile: return Text(r.ProfileName);
                case ColumnEstimated: return Text(r.EstimatedSizeText);
                case ColumnStates: return Text(StatusText(r.Status));
                default: return {};
            }
        case Qt::TextAlignmentRole:
            // The file name is left-aligned; every other column is centred, matching headerData.
            return index.column() == ColumnFileName
                       ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
                       : QVariant(int(Qt::AlignCenter));
        case Qt::CheckStateRole:
            // An empty variant here keeps the view from drawing a check box at all.
            if (index.column() != ColumnFileName || !node->checkable) return {};
            return node->checked ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole: {
            // Each row's picture says what kind of row it is.
            if (index.column() != ColumnFileName) return {};
            // For top-level rows, a merge group comes before the media kind. Only HasVideo false
            // with HasAudio true gives kPictureSound; a row with neither gets kPictureVideo.
            if (node->level() == 0) {
                if (r.IsMergeGroup) return Picture(normalPictures_, kPictureGroup);
                return Picture(normalPictures_, !r.HasVideo && r.HasAudio ? kPictureSound : kPictureVideo);
            }
            // Headers are recognised by comparing the caption with the header constants.
            if (r.Caption == kHeaderEffect) return Picture(statePictures_, 1);
            if (r.Caption == kHeaderClip) return Picture(statePictures_, 3);
            if (r.Caption == kHeaderCrop) return Picture(statePictures_, 4);
            // A detail line holds no path; a merge member does.
            const bool hasSeparator = r.SourcePath.find('/') != std::string::npos ||
                                      r.SourcePath.find('\\') != std::string::npos;
            // Any slash or backslash in SourcePath gives picture 0 (member); otherwise picture 5
            // (detail).
            return Picture(statePictures_, hasSeparator ? 0 : 5);
        }
        case Qt::ForegroundRole:
            // A failed task stands out in a long list.
            if (index.column() == ColumnStates && r.Status == TaskStatus::Failed) return QColor(190, 30, 30);
            return {};
        case Qt::ToolTipRole:
            // The tooltip shows the full path only when there is one.
            if (index.column() == ColumnFileName && !r.SourcePath.empty()) return Text(r.SourcePath);
            return {};
        default:
            return {};
    }
}

bool TaskTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TaskNode* node = NodeAt(index);
    // Anything but a check box on a checkable row's first column is refused, so the view can edit
    // nothing else.
    if (!node || role != Qt::CheckStateRole || index.column() != ColumnFileName || !node->checkable) return false;
    // Any value but Unchecked, PartiallyChecked included, counts as checked.
    const bool checked = value.toInt() != Qt::Unchecked;
    list_.SetChecked(node, checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // rowChecked follows dataChanged. It fires for every accepted setData, including the view's
    // double-click toggle.
    emit rowChecked(node);
    return true;
}

QVariant TaskTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return int(section == ColumnFileName ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    // The order follows the Column enum, so a new column needs its header text at the same place
    // here.
    static const char* const kHeaders[] = {"File Name", "Duration", "Size", "Profile", "Estimated Size", "States"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeaders[section]) : QVariant();
}

Qt::ItemFlags TaskTreeModel::flags(const QModelIndex& index) const {
    const TaskNode* node = NodeAt(index);
    if (!node) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only checkable rows get the user-checkable flag on the first column; TaskTreeView's
    // double-click toggle tests this flag.
    if (node->checkable && index.column() == ColumnFileName) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

TaskNode* TaskTreeModel::AddRoot(TTree record) {
    // A root is always appended, so its row is the old root count. The insert is announced before
    // the list changes.
    const int row = static_cast<int>(list_.roots().size());
    beginInsertRows({}, row, row);
    TaskNode* node = list_.AddRoot(std::move(record));
    endInsertRows();
    return node;
}

TaskNode* TaskTreeModel::AddChild(TaskNode* parent, TTree record, bool checkable) {
    const int row = static_cast<int>(parent->children().size());
    // The parent's index is taken before the insert, while the rows below it are unchanged.
    beginInsertRows(IndexOf(parent), row, row);
    TaskNode* node = list_.AddChild(parent, std::move(record), checkable);
    endInsertRows();
    return node;
}

TaskNode* TaskTreeModel::AddHeader(TaskNode* task, const char* caption) {
    // A header with the same caption is removed first, so adding a header again replaces it rather
    // than doubling it.
    if (TaskNode* old = list_.FindHeader(task, caption)) Remove(old);
    const int row = static_cast<int>(task->children().size());
    beginInsertRows(IndexOf(task), row, row);
    TaskNode* node = list_.AddHeader(task, caption);
    endInsertRows();
    return node;
}

void TaskTreeModel::Remove(TaskNode* node) {
    const QModelIndex index = IndexOf(node);
    // A node that is not in the list is ignored.
    if (!index.isValid()) return;
    beginRemoveRows(index.parent(), index.row(), index.row());
    list_.Remove(node);
    endRemoveRows();
}

void TaskTreeModel::Clear() {
    // A reset rather than row removals: views drop all indexes they hold.
    beginResetModel();
    list_.Clear();
    endResetModel();
}

void TaskTreeModel::ChangeAll(const std::function<void()>& change) {
    // Whatever change does to the list reaches views and listeners as a single modelReset.
    beginResetModel();
    change();
    endResetModel();
}

void TaskTreeModel::SetAllRootsChecked(bool checked) {
    for (const auto& root : list_.roots()) {
        // Rows that are not checkable keep their state.
        if (root->checkable) root->checked = checked;
    }
    RefreshAll();
}

void TaskTreeModel::RefreshAll() {
    // rowCount() counts top-level rows only. Example: 3 roots give the range (0,0) to (2,5).
    const int rows = rowCount();
    if (rows == 0) return;
    // A range of more than one cell makes the view repaint its whole
    // viewport, child rows included.
    emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
}

void TaskTreeModel::RefreshRows(const std::vector<TaskNode*>& rows) {
    // Past a few rows one repaint of the whole list costs less than the
    // view's bookkeeping for each row.
    constexpr std::size_t kRowsOneByOne = 16;
    // Example: 17 rows cause one RefreshAll, while 16 rows emit one dataChanged each.
    if (rows.size() > kRowsOneByOne) {
        RefreshAll();
        return;
    }
    for (const TaskNode* node : rows) {
        const QModelIndex first = IndexOf(node, 0);
        // Rows no longer in the list give an invalid index and are skipped.
        if (first.isValid()) emit dataChanged(first, first.siblingAtColumn(ColumnCount - 1));
    }
}

void TaskTreeModel::SetRowPictures(std::vector<QIcon> normal, std::vector<QIcon> state) {
    normalPictures_ = std::move(normal);
    statePictures_ = std::move(state);
    // Every row is repainted so the new pictures show.
    RefreshAll();
}

}  // namespace tessary
