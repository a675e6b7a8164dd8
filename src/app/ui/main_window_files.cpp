#include "app/ui/main_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <utility>

#include "app/ui/task_tree_view.h"

// Files from the desktop: named on the command line, handed over by a later
// start of the program, dropped on the task list. They take the roads of
// "Add Files" and "Add Folder".

namespace tessary {
namespace {
// How long held-back paths wait before the next try.
constexpr int kRetryMs = 500;
}  // namespace

void MainWindow::AcceptDesktopDrops() {
    taskListView->AcceptDropsOn(Panel_empty);
    connect(taskListView, &TaskTreeView::pathsDropped, this, &MainWindow::AddDesktopPaths);
}

void MainWindow::AddDesktopPaths(const QStringList& paths) {
    desktopPaths_ += paths;
    AddPendingDesktopPaths();
}

void MainWindow::AddPendingDesktopPaths() {
    if (desktopPaths_.isEmpty()) return;
    // A run works through the list and a modal dialog works on the selected
    // row: new rows wait until both are over.
    if (run_.RunActive || QApplication::activeModalWidget() || !isEnabled()) {
        if (!desktopRetryPending_) {
            desktopRetryPending_ = true;
            QTimer::singleShot(kRetryMs, this, [this] {
                desktopRetryPending_ = false;
                AddPendingDesktopPaths();
            });
        }
        return;
    }
    const QStringList paths = std::exchange(desktopPaths_, {});
    // Files in a row go together, as one "Add Files"; each folder as "Add
    // Folder"; in the order given.
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            AddFiles(std::exchange(files, {}));
            AddFolder(info.absoluteFilePath());
        } else {
            files << info.absoluteFilePath();
        }
    }
    AddFiles(files);
}

}  // namespace tessary
