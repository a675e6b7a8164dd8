#include "app/ui/main_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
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
    connect(taskListView, &TaskTreeView::pathsDropped, this, qOverload<const QStringList&>(&MainWindow::AddDesktopPaths));
}

void MainWindow::AddDesktopPaths(const QStringList& paths) {
    QByteArrayList names;
    for (const QString& path : paths) names << QFile::encodeName(path);
    AddDesktopPaths(names);
}

void MainWindow::AddDesktopPaths(const QByteArrayList& paths) {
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
    const QByteArrayList paths = std::exchange(desktopPaths_, {});
    // Files in a row go together, as one "Add Files"; each folder as "Add
    // Folder"; in the order given; all of them one add, with one box for
    // the files not added.
    const AddBatchScope batch(*this);
    std::vector<std::string> files;
    for (const QByteArray& path : paths) {
        std::error_code error;
        const std::filesystem::path name(path.toStdString());
        if (std::filesystem::is_directory(name, error)) {
            AddFiles(std::exchange(files, {}));
            AddFolder(QFileInfo(QFile::decodeName(path)).absoluteFilePath());
        } else {
            files.push_back(std::filesystem::absolute(name, error).lexically_normal().string());
        }
    }
    AddFiles(files);
}

}  // namespace tessary
