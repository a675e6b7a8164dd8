#include "app/ui/task_tree_view.h"

#include <QMouseEvent>

namespace tessary {

int RowLevel(const QModelIndex& index) {
    int level = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++level;
    return level;
}

TaskTreeView::TaskTreeView(QWidget* parent) : QTreeView(parent) {}

void TaskTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    emit afterPaint();
}

QItemSelectionModel::SelectionFlags TaskTreeView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    // Tree1FocusChanging: a detail row (below level 1) never takes the focus
    // or the selection by a click or a key; the row that had it keeps it.
    if (index.isValid() && RowLevel(index) >= 2 && event) return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(index, event);
}

void TaskTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click toggles the row's check box.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        const QModelIndex first = index.siblingAtColumn(0);
        if (first.flags() & Qt::ItemIsUserCheckable) {
            const bool checked = first.data(Qt::CheckStateRole).toInt() != Qt::Unchecked;
            model()->setData(first, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
    }
    QTreeView::mouseDoubleClickEvent(event);
}

}  // namespace tessary
