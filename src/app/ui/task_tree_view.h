#pragma once

#include <QTreeView>

namespace tessary {

// The task list control: a tree with check boxes that reports when it has
// been painted (the window then works out which commands are enabled) and
// keeps detail rows from taking the focus by a click.
class TaskTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TaskTreeView(QWidget* parent = nullptr);

signals:
    void afterPaint();

protected:
    void paintEvent(QPaintEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Depth of an index: 0 for a top-level row.
int RowLevel(const QModelIndex& index);

}  // namespace tessary
