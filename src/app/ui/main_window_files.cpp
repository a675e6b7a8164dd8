#include "app/ui/main_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <functional>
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
    // Which paths are folders is asked on a thread of its own: a path on a
    // mount that stopped answering must not hold the window. The paths are
    // added when the answers come (at once for file systems that answer),
    // unless Clear came first.
    auto folders = std::make_shared<std::vector<bool>>();
    const auto ask = [folders, paths, isFolder = pathIsFolder_] {
        for (const QByteArray& path : paths) {
            const std::string name = path.toStdString();
            if (isFolder) {
                folders->push_back(isFolder(name));
            } else {
                std::error_code error;
                folders->push_back(std::filesystem::is_directory(name, error));
            }
        }
    };
    const auto add = [this, paths, folders] { AddClassifiedPaths(paths, *folders); };
    if (WaitBriefly(ask, add)) add();
}

void MainWindow::WhenListTakesRows(std::function<void()> add) {
    // As for the paths handed over: a run or a modal dialog holds the list.
    if (run_.RunActive || QApplication::activeModalWidget() || !isEnabled()) {
        QTimer::singleShot(kRetryMs, this, [this, add = std::move(add)]() mutable { WhenListTakesRows(std::move(add)); });
        return;
    }
    add();
}

void MainWindow::AddClassifiedPaths(const QByteArrayList& paths, const std::vector<bool>& folders) {
    // Files in a row go together, as one "Add Files"; each folder as "Add
    // Folder"; in the order given; all of them one add, with one box for
    // the files not added.
    const AddBatchScope batch(*this);
    std::vector<std::string> files;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QByteArray& path = paths[i];
        if (folders[static_cast<std::size_t>(i)]) {
            AddFiles(std::exchange(files, {}));
            AddFolder(QFileInfo(QFile::decodeName(path)).absoluteFilePath());
        } else {
            std::error_code error;
            files.push_back(std::filesystem::absolute(path.toStdString(), error).lexically_normal().string());
        }
    }
    AddFiles(files);
}

}  // namespace tessary
