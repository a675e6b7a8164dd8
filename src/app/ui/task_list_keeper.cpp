/*
 * Keeps the window's task list on disk so it can come back after a crash. The constructor tries to
 * take an exclusive flock on a file beside the list, and without it Start does nothing and Active
 * stays false. Start makes the writer, offers back any list a previous program left, then routes
 * the model's change signals to Changed. Changed starts the single-shot pause timer; when it
 * fires, SaveNow snapshots the list, adds the current run's outputs that are not done, and hands
 * it to the writer. The destructor stops the timer and has the writer discard the list.
 */
#include "app/ui/task_list_keeper.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "app/ui/main_window.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "platform/ui/message_box.h"

namespace tessary {

TaskListKeeper::TaskListKeeper(MainWindow& window, std::string path, QObject* parent)
    : QObject(parent), window_(window), path_(std::move(path)) {
    // Changed never restarts a running timer, so a burst of changes is saved kPauseMs after its
    // first change; later changes in the burst do not push the save back.
    pause_.setSingleShot(true);
    pause_.setInterval(kPauseMs);
    connect(&pause_, &QTimer::timeout, this, &TaskListKeeper::SaveNow);
    // An empty path makes no folder and takes no lock: lockFd_ stays -1, so Start returns at once
    // and nothing is kept.
    if (path_.empty()) return;
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    std::error_code ignored;
    // create_directories returns true only when it made a folder, so only a new folder is narrowed
    // to its owner; an existing one keeps its permissions. Errors in both calls are ignored.
    if (std::filesystem::create_directories(folder, ignored)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     ignored);
    }
    const std::string lock = path_ + ".lock";
    // O_CLOEXEC keeps processes this program starts from inheriting the descriptor, and with it
    // the lock.
    lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB fails at once instead of waiting when another process holds the lock. A failed open
    // and a failed lock both end with lockFd_ at -1.
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        std::cerr << "tessary: another Tessary keeps the task list in " << path_
                  << "; this one's list is not kept for a restart after a crash" << std::endl;
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
    }
}

TaskListKeeper::~TaskListKeeper() {
    pause_.stop();
    // The saved list is discarded before the lock beside it is let go.
    if (writer_) writer_->Discard();
    if (lockFd_ >= 0) ::close(lockFd_);
}

void TaskListKeeper::Start() {
    // Runs only once and only with the lock: a second call finds writer_ already set.
    if (lockFd_ < 0 || writer_) return;
    writer_ = std::make_unique<TaskListWriter>(path_);
    // The restore runs before the model's signals are connected, so its reset does not trigger
    // Changed. The writer already exists for the SaveNow at the restore's end.
    OfferRestore();
    TaskTreeModel* model = window_.model();
    connect(model, &QAbstractItemModel::dataChanged, this, &TaskListKeeper::Changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TaskListKeeper::Changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TaskListKeeper::Changed);
    connect(model, &QAbstractItemModel::modelReset, this, &TaskListKeeper::Changed);
}

void TaskListKeeper::OfferRestore() {
    // Missing means there is nothing to offer. Any outcome other than Read counts as damaged, and
    // only Read reaches the question.
    TaskListReading reading = ReadTaskListFile(path_);
    using Outcome = TaskListReading::Outcome;
    if (reading.outcome == Outcome::Missing) return;
    if (reading.outcome != Outcome::Read) {
        const std::string aside = SetAsideDamaged(path_);
        std::error_code ignored;
        // An empty result means the file was not set aside, so it is deleted to keep the next
        // start from meeting it again.
        if (aside.empty()) std::filesystem::remove(path_, ignored);
        const QString text =
            QStringLiteral("The task list kept when Tessary ended unexpectedly cannot be read: %1.\n\n%2\n\n"
                           "Tessary starts with an empty list.")
                .arg(QString::fromStdString(reading.reason),
                     aside.empty() ? QStringLiteral("It was removed.")
                                   : QStringLiteral("It was set aside as %1.").arg(QString::fromStdString(aside)));
        std::cerr << "tessary: " << text.toStdString() << std::endl;
        ShowMessage(&window_, MessageKind::Warning, text);
        return;
    }
    // Whatever a run was writing is removed before anything starts again,
    // whether the list comes back or not.
    for (const std::string& removed : RemoveUnfinishedOutputs(reading.list.unfinishedOutputs)) {
        std::cerr << "tessary: removed " << removed << ", left unfinished when Tessary ended unexpectedly"
                  << std::endl;
    }
    const int tasks = reading.list.TaskCount();
    // With zero tasks the question is never shown (short-circuit), and the file is removed.
    const bool restore =
        tasks > 0 &&
        ShowMessage(&window_, MessageKind::Question,
                    QStringLiteral("Restore the %1 tasks that were in the list when Tessary ended unexpectedly?")
                        .arg(tasks),
                    MessageButtons::YesNo) == MessageAnswer::Yes;
    if (!restore) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        return;
    }
    window_.BusyFlag = true;
    TaskTreeModel* model = window_.model();
    // The whole restore is announced to the view as one model reset.
    model->ChangeAll([&] { RestoreInto(window_.list(), reading.list); });
    // After the reset no row is expanded, so each row that has children is expanded again.
    window_.list().ForEach([&](TaskNode& node) {
        if (!node.children().empty()) window_.taskListView->setExpanded(model->IndexOf(&node), true);
    });
    window_.BusyFlag = false;
    window_.Panel_empty->hide();
    window_.RepaintTaskList();
    window_.OnTaskListChanged();
    window_.ReadRowsLeftReading();
    // The list as restored, without the outputs just removed.
    SaveNow();
}

void TaskListKeeper::Changed() {
    // Only the first change of a burst starts the timer (see the constructor).
    if (!pause_.isActive()) pause_.start();
}

void TaskListKeeper::SaveNow() {
    if (!writer_) return;
    QElapsedTimer taken;
    taken.start();
    SavedTaskList snapshot = SnapshotOf(window_.list());
    // The outputs of the run under way that are not finished yet: created
    // (empty) when the run was queued, half-written while converting.
    if (window_.runState().RunActive) {
        Converter& converter = window_.converter();
        // A converter task whose row cannot be found (nullptr) still counts as unfinished; only a
        // row marked Done is skipped.
        for (int i = 0; i < converter.TaskCount(); ++i) {
            const TaskNode* row = RowOfConverterTask(window_.list(), window_.runState(), i);
            if (row != nullptr && row->record.Status == TaskStatus::Done) continue;
            const std::string output = converter.OutputOptions(i).OutFileName;
            if (!output.empty()) snapshot.unfinishedOutputs.push_back({output, 0, 0});
        }
    }
    writer_->Save(std::move(snapshot));
    // A long list during a run (repainted at every progress step) takes at
    // most a tenth of the window's time in snapshots.
    pause_.setInterval(std::max<int>(kPauseMs, static_cast<int>(taken.elapsed() * 10)));
}

void TaskListKeeper::SaveNowAndWait() {
    if (!writer_) return;
    // The timer is stopped so a pending save does not write again. Flush then waits for the writer
    // to reach the disk.
    pause_.stop();
    SaveNow();
    writer_->Flush();
}

}  // namespace tessary
