/*
 * Drives the task list's tree view. It keeps detail rows (level 2 and below) spanning the whole
 * row and out of the selection, and accepts local files dropped on itself or on overlay widgets
 * through an event filter. A double click toggles a check box, and afterPaint is signalled after
 * each paint. Spans are set on inserted rows, descending into their children, and again for every
 * row after a model reset. The drag handlers accept a drag only when it carries at least one local
 * path, and a drop emits pathsDropped with those paths.
 */
#include "app/ui/task_tree_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace tessary {

// Counts parents up to the root. Example: a header under a task is level 1, and a detail line
// under that header is level 2.
int RowLevel(const QModelIndex& index) {
    int level = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++level;
    return level;
}

TaskTreeView::TaskTreeView(QWidget* parent) : QTreeView(parent) {
    // Rows are never dragged; files from outside may be dropped.
    setDragEnabled(false);
    setAcceptDrops(true);
    // In a scroll area drag events reach the viewport, so it must accept drops too.
    viewport()->setAcceptDrops(true);
    // No indicator is drawn, because a drop is not placed between rows.
    setDropIndicatorShown(false);
}

void TaskTreeView::reset() {
    QTreeView::reset();
    // The view forgets its spans with the model's reset: set them again.
    if (model()) SpanDetailRows({}, 0, model()->rowCount() - 1);
}

void TaskTreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTreeView::rowsInserted(parent, start, end);
    // The base class runs first so the new rows exist in the view before their spans are set.
    SpanDetailRows(parent, start, end);
}

void TaskTreeView::SpanDetailRows(const QModelIndex& parent, int start, int end) {
    for (int row = start; row <= end; ++row) {
        const QModelIndex index = model()->index(row, 0, parent);
        if (!index.isValid()) continue;
        // Rows at levels 0 and 1 keep their columns. The row number is relative to the parent.
        if (RowLevel(index) >= 2) setFirstColumnSpanned(row, parent, true);
        // Rows inserted with their children (a rebuilt list) span those too.
        const int children = model()->rowCount(index);
        // The recursion goes as deep as the tree.
        if (children > 0) SpanDetailRows(index, 0, children - 1);
    }
}

QStringList LocalPathsOf(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& address : data->urls()) {
        // Addresses that are not local files, or whose local path is empty, are left out.
        if (address.isLocalFile() && !address.toLocalFile().isEmpty()) paths << address.toLocalFile();
    }
    return paths;
}

void TaskTreeView::AcceptDropsOn(QWidget* overlay) {
    overlay->setAcceptDrops(true);
    // The overlay's drag events then reach eventFilter below.
    overlay->installEventFilter(this);
}

void TaskTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (LocalPathsOf(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // A copy action: the dropped files stay where they are.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TaskTreeView::dragMoveEvent(QDragMoveEvent* event) {
    // Each move is checked too, so a drag without local paths stays refused over the list.
    if (LocalPathsOf(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TaskTreeView::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalPathsOf(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit pathsDropped(paths);
}

bool TaskTreeView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        default:
            // Only drag events are taken over; returning true above keeps the overlay from
            // handling them itself.
            return QTreeView::eventFilter(watched, event);
    }
}

void TaskTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // Emitted after the base class has painted.
    emit afterPaint();
}

QItemSelectionModel::SelectionFlags TaskTreeView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    // A detail row (below level 1) never takes the focus
    // or the selection by a click or a key; the row that had it keeps it.
    if (index.isValid() && RowLevel(index) >= 2 && event) return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(index, event);
}

void TaskTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click toggles the row's check box.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        const QModelIndex first = index.siblingAtColumn(0);
        // Only rows the model marks user-checkable are toggled; any other row falls through to the
        // base class.
        if (first.flags() & Qt::ItemIsUserCheckable) {
            const bool checked = first.data(Qt::CheckStateRole).toInt() != Qt::Unchecked;
            // Going through setData emits rowChecked. A partially checked box turns to Unchecked.
            model()->setData(first, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
    }
    QTreeView::mouseDoubleClickEvent(event);
}

}  // namespace tessary
