#pragma once

#include <QStringList>
#include <QTreeView>

class QMimeData;

namespace tessary {

// The task list control: a tree with check boxes that reports when it has
// been painted (the window then works out which commands are enabled) and
// keeps detail rows from taking the focus by a click.
class TaskTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TaskTreeView(QWidget* parent = nullptr);

    void reset() override;

    // Files and folders dragged from the file manager may also be dropped on
    // a widget laid over the list (the empty-list picture).
    void AcceptDropsOn(QWidget* overlay);

signals:
    void afterPaint();
    // Local files and folders were dropped on the list, in the drag's order.
    void pathsDropped(const QStringList& paths);

protected:
    // Detail rows (the clip times, crop edges and effect values under a
    // header) span the whole row: their text is longer than the file name
    // column.
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SpanDetailRows(const QModelIndex& parent, int start, int end);
};

// The local files and folders a drag carries (addresses of other kinds are
// left out).
QStringList LocalPathsOf(const QMimeData* data);

// Depth of an index: 0 for a top-level row.
int RowLevel(const QModelIndex& index);

}  // namespace tessary
