#include "app/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "app/command_states.h"
#include "app/folder_scan.h"
#include "app/ui/main_window_private.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "convert/ui/progress_dialog.h"
#include "core/settings.h"
#include "core/task_edits.h"
#include "core/time_text.h"
#include "platform/ui/file_dialogs.h"

// The task list: adding files and folders, the selection, the enabled
// states of the commands, removing, clearing and checking rows.

namespace tessary {
namespace {

const char kOpenFilesFilter[] =
    "YouTube Video *.flv (*.flv);;"
    "All Audio Media  *.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;"
    "*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS "
    "(*.MP3 *.AAC *.WAV *.WMA *.CDA *.FLAC *.M4A *.MID *.MKA *.MP2 *.MPA *.MPC *.APE *.OFR *.OGG *.RA *.WV "
    "*.TTA *.AC3 *.DTS);;"
    "All Video Media (*.flv *.f4v *.mp4 *.m4v *.mov *.avi *.wmv *.asf *.mkv *.webm *.mpg *.mpeg *.m1v *.m2v "
    "*.vob *.ts *.mts *.m2ts *.3gp *.3g2 *.rm *.rmvb *.ogv *.ogm *.dv *.divx *.xvid *.swf);;"
    "All Files (*)";

// Between the files of a folder, pending window events run once per slice
// of work instead of after every file: the window still answers within a
// fraction of a second, and repainting the list is no longer most of the
// work of adding a file. A slice lasts a few times what the last round of
// events took (a slow display repaints slowly), within these bounds.
constexpr qint64 kFolderSliceMinMs = 40;
constexpr qint64 kFolderSliceMaxMs = 150;
constexpr qint64 kFolderSlicePerEventTime = 3;

}  // namespace

bool MainWindow::AddTaskFromFile(const QString& path) { return AddTaskFromFile(path.toStdString()); }

// The path's bytes as they are: a name that is no UTF-8 (from an older
// system) found by "Add Folder" must not be changed on its way to the probe.
// The row shows at once; its file is read in the background and the row
// fills in (or goes, with the reason in the add's box) when that is done.
bool MainWindow::AddTaskFromFile(const std::string& p) {
    Panel_empty->hide();
    TTree record = NewTaskRecord(p, ReadingFacts());
    record.DurationText = record.SizeText = std::string();
    record.Status = TaskStatus::Reading;
    TaskNode* node = model_->AddRoot(std::move(record));
    StartReading(*node);
    SelectRows({node});
    return true;
}
void MainWindow::OnAddFilesCommand() { OnAddClicked(); }

void MainWindow::OnAddClicked() {
    OpenFilesRequest request;
    request.title = QStringLiteral("Open");
    // Every type "Add Folder" takes comes first, so that no common file is
    // hidden when the dialog opens.
    request.filter = QStringLiteral("All media files (") + Q(FolderScanPatterns()) + QStringLiteral(");;") +
                     QString::fromLatin1(kOpenFilesFilter);
    request.folder = Q(Settings().LastAddFolder());
    const QStringList files = FileDialogs().OpenFiles(this, request);
    if (!files.isEmpty()) Settings().SetLastAddFolder(QFileInfo(files.first()).absolutePath().toStdString());
    AddFiles(files);
}

void MainWindow::AddFiles(const QStringList& files) {
    std::vector<std::string> names;
    for (const QString& file : files) names.push_back(QFile::encodeName(file).toStdString());
    AddFiles(names);
}

void MainWindow::AddFiles(const std::vector<std::string>& files) {
    if (files.empty()) return;
    const AddBatchScope batch(*this);
    BusyFlag = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The last file's selection is shown and previewed.
        if (i + 1 == files.size()) BusyFlag = false;
        AddTaskFromFile(files[i]);
    }
    BusyFlag = false;
    taskListView->setFocus();
}

void MainWindow::OnAddFolderCommand() {
    QString folder =
        FileDialogs().ChooseFolder(this, QStringLiteral("Please Select Folder..."), Q(Settings().LastAddFolder()));
    if (folder.isEmpty()) return;
    Settings().SetLastAddFolder(folder.toStdString());
    AddFolder(folder);
}

namespace {

// How long the window waits for work on a file system that may not answer
// (a folder's listing, the kinds of paths handed over) before it goes on
// without it: more than any file system that answers takes, too little to
// be felt as a pause.
constexpr std::chrono::milliseconds kBriefWait(250);

struct WorkUnderWay {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool late = false;  // the window went on: the work's end is handed back queued
};

}  // namespace

bool MainWindow::WaitBriefly(std::function<void()> work, std::function<void()> whenLate) {
    if (!briefWorks_) briefWorks_ = std::make_shared<BriefWorks>();
    auto underWay = std::make_shared<WorkUnderWay>();
    std::thread([underWay, works = briefWorks_, work = std::move(work), whenLate = std::move(whenLate),
                 window = this, generation = briefWorkGeneration_] {
        work();
        {
            std::lock_guard lock(underWay->mutex);
            if (!underWay->late) {
                underWay->done = true;
                underWay->ended.notify_all();
                return;
            }
        }
        // Under the lock: the window cannot go while the end is posted.
        std::lock_guard lock(works->mutex);
        if (works->closed) return;
        QMetaObject::invokeMethod(
            window,
            [window, generation, whenLate] {
                if (generation == window->briefWorkGeneration_) window->WhenListTakesRows(whenLate);
            },
            Qt::QueuedConnection);
    }).detach();
    std::unique_lock lock(underWay->mutex);
    // Bounded by kBriefWait; the work goes on without the window after it.
    if (!underWay->ended.wait_for(lock, kBriefWait, [&] { return underWay->done; })) {
        underWay->late = true;
        return false;
    }
    return true;
}

void MainWindow::AddFolder(const QString& folder) {
    // The folder is listed on a thread of its own: one on a mount that
    // stopped answering must not hold the window. A listing back within a
    // moment (any folder that answers) is added at once, in its place among
    // the paths given; a later one when it comes, unless Clear came first.
    auto files = std::make_shared<std::vector<std::string>>();
    const auto list = [files, list = folderListing_ ? folderListing_ : MediaFilesOfFolder,
                       path = folder.toStdString()] { *files = list(path); };
    if (WaitBriefly(list, [this, files] { AddListedFolder(*files); })) AddListedFolder(*files);
}

void MainWindow::AddListedFolder(const std::vector<std::string>& files) {
    const AddBatchScope batch(*this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BusyFlag = true;
    // Pending events run between files, and they may change the list: the
    // last row is remembered by its TaskId, not by its address.
    std::optional<std::int32_t> lastTaskId;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    qint64 sliceMs = kFolderSliceMinMs;
    for (const std::string& path : files) {
        if (sinceEvents.elapsed() >= sliceMs) {
            QElapsedTimer events;
            events.start();
            // Bounded: one round of pending events per slice, and nothing
            // here opens a file. What they change of the list is safe: the
            // last row is found again by its TaskId.
            QApplication::processEvents();
            sliceMs = std::clamp(kFolderSlicePerEventTime * events.elapsed(), kFolderSliceMinMs, kFolderSliceMaxMs);
            sinceEvents.restart();
        }
        if (AddTaskFromFile(path)) lastTaskId = list_.roots().back()->record.TaskId;
    }
    TaskNode* last = lastTaskId ? list_.FindByTaskId(*lastTaskId) : nullptr;
    BusyFlag = false;
    QApplication::restoreOverrideCursor();
    taskListView->setFocus();
    if (last) SelectRows({last});
    OnTaskListChanged();
}

void MainWindow::SelectRows(const std::vector<TaskNode*>& rows) {
    QItemSelection selection;
    for (TaskNode* node : rows) {
        const QModelIndex first = model_->IndexOf(node, 0);
        selection.select(first, first.siblingAtColumn(TaskTreeModel::ColumnCount - 1));
    }
    QItemSelectionModel* model = taskListView->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty()) model->setCurrentIndex(model_->IndexOf(rows.back(), 0), QItemSelectionModel::NoUpdate);
    OnSelectionChanged();
}

void MainWindow::OnSelectionChanged() {
    // The rows' own selection flags follow the control, always; the
    // handling of the change is what BusyFlag holds back.
    list_.ClearSelection();
    for (const QModelIndex& index : taskListView->selectionModel()->selectedRows(0)) {
        if (TaskNode* node = model_->NodeAt(index)) node->selected = true;
    }
    OnTaskListChanged();
}

void MainWindow::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // A detail row gives the focus back.
    if (current.isValid() && RowLevel(current) >= 2 && previous.isValid() && RowLevel(previous) < 2) {
        taskListView->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
    }
}

void MainWindow::OnTaskListChanged() {
    if (BusyFlag) return;
    const std::vector<TaskNode*> selected = list_.Selected();
    if (selected.size() > 1) return;
    TaskNode* row = selected.empty() ? nullptr : selected.front();
    if (!row) {
        BusyFlag = true;
        ClearParameterBoxes();
        BusyFlag = false;
        return;
    }
    BusyFlag = true;
    TaskNode* task = row->TopLevel();
    // A member of a merge group previews its own file; any other row its
    // task's file (a group's first member for the group row itself).
    std::string path = row->record.SourcePath;
    if (row->record.IsMergeGroup && !row->children().empty()) path = row->children().front()->record.SourcePath;
    if (!task->record.IsMergeGroup) path = task->record.SourcePath;
    // The facts come from the file's read; a row still being read is
    // previewed once they are there.
    const MediaFacts* facts = KnownFacts(path);
    if (path != PreviewPath && task->record.Status != TaskStatus::Reading) {
        durationLabel->setText(Q(FormatMicroseconds(facts ? std::max<std::int64_t>(facts->durationUs, 0) : 0)));
        PreviewPath = path;
        PreviewFileChosen();
    }
    videoDisplay->show();
    if (task->record.ProfileIndex == -1 || !catalogue_.IsValidIndex(task->record.ProfileIndex)) {
        ClearParameterBoxes();
    } else {
        ShowTaskParameters(task->record);
    }
    BusyFlag = false;
}

void MainWindow::OnTaskListClicked() {
    const bool any = list_.FirstSelected() != nullptr;
    SetCommandEnabled(removeButton, any);
    SetCommandEnabled(removeAction, any);
    SetCommandEnabled(profileButton, any);
    if (any) SetCommandEnabled(button_merge, true);
    else SetCommandEnabled(button_clip, false);
}

void MainWindow::DisablePlayerControls() {
    for (QWidget* control : {static_cast<QWidget*>(playButton), static_cast<QWidget*>(pauseButton),
                             static_cast<QWidget*>(stopButton), static_cast<QWidget*>(snapshotButton),
                             static_cast<QWidget*>(seekSlider), static_cast<QWidget*>(SOUND_VOL)}) {
        control->setEnabled(false);
    }
}

void MainWindow::OnTaskListPainted() {
    // While the progress dialog shows, the run owns the commands' states.
    if (progressDialog && progressDialog->isVisible()) return;
    const CommandStates s = EvaluateCommandStates(list_);
    for (QAction* entry : {clearAction, selectAllAction, checkAllAction, uncheckAllAction, clearEntry, checkAllEntry, uncheckAllEntry}) {
        SetCommandEnabled(entry, s.listCommands);
    }
    if (!s.anySelected) {
        DisablePlayerControls();
        player_->Stop();
        PreviewPath.clear();
        seekSlider->setValue(0);
        SetPlayedBar(1);
    }
    SetCommandEnabled(removeButton, s.remove);
    SetCommandEnabled(profileButton, s.remove);
    SetCommandEnabled(informationAction, s.remove);
    SetCommandEnabled(removeAction, s.remove);
    SetCommandEnabled(addProfileAction, s.remove);
    SetCommandEnabled(button_effect, s.effect);
    SetCommandEnabled(effectsAction, s.effect);
    SetCommandEnabled(Button_Crop, s.crop);
    SetCommandEnabled(cropAction, s.crop);
    SetCommandEnabled(button_clip, s.clip);
    SetCommandEnabled(clipAction, s.clip);
    if (s.merge) {
        SetCommandEnabled(button_merge, *s.merge);
        SetCommandEnabled(mergeAction, *s.merge);
    }
    SetCommandEnabled(startButton, s.start);
    SetCommandEnabled(startConversionAction, s.start);
}

void MainWindow::ShowTaskListMenu(const QPoint& position) {
    TaskNode* node = model_->NodeAt(taskListView->indexAt(position));
    const bool row = node != nullptr;
    for (QAction* entry : {changeProfileEntry, addEffectEntry, addClipEntry, addCropEntry, removeEntry, informationEntry}) {
        SetCommandEnabled(entry, row);
    }
    for (QAction* entry : {clearEntry, checkAllEntry, uncheckAllEntry}) SetCommandEnabled(entry, true);
    if (node && node->record.IsMergeGroup) {
        for (QAction* entry : {addClipEntry, addCropEntry, informationEntry}) entry->setEnabled(false);
    }
    if (node && !node->record.HasVideo) {
        addEffectEntry->setEnabled(false);
        addCropEntry->setEnabled(false);
    }
    taskListMenu->popup(taskListView->viewport()->mapToGlobal(position));
}

void MainWindow::OnRemoveCommand() {
    if (removeButton->isEnabled()) OnRemoveClicked();
}

void MainWindow::OnRemoveClicked() {
    const std::vector<TaskNode*> selected = list_.Selected();
    for (TaskNode* node : selected) {
        switch (node->kind()) {
            case RowKind::Detail:
                node->selected = false;
                break;
            case RowKind::Member:
                // Removing a member from a group of two would leave a group
                // of one: nothing is removed.
                if (node->parent()->children().size() <= 2) return;
                break;
            default:
                // A header's flag goes with the header (TaskList::Remove).
                break;
        }
    }
    player_->Stop();
    // Rows under a selected row go with it.
    std::vector<TaskNode*> doomed;
    for (TaskNode* node : list_.Selected()) {
        bool underSelected = false;
        for (TaskNode* up = node->parent(); up; up = up->parent()) underSelected = underSelected || up->selected;
        if (!underSelected) doomed.push_back(node);
    }
    BusyFlag = true;
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        GiveUpReading(**it);
        model_->Remove(*it);
    }
    BusyFlag = false;
    ForgetFactsOfUnlistedFiles();
    // The last row in display order takes the selection.
    taskListView->selectionModel()->clearSelection();
    if (!list_.empty()) {
        QModelIndex last = model_->IndexOf(list_.roots().back().get());
        while (taskListView->isExpanded(last) && model_->rowCount(last) > 0) last = model_->index(model_->rowCount(last) - 1, 0, last);
        while (RowLevel(last) >= 2) last = last.parent();
        SelectRows({model_->NodeAt(last)});
    } else {
        OnSelectionChanged();
    }
    positionLabel->setText(QStringLiteral("00:00:00.000"));
    durationLabel->setText(QStringLiteral("00:00:00.000"));
    taskListView->viewport()->update();
    if (!list_.FirstSelected()) {
        for (QObject* command : {static_cast<QObject*>(removeButton), static_cast<QObject*>(removeAction),
                                 static_cast<QObject*>(profileButton), static_cast<QObject*>(button_effect),
                                 static_cast<QObject*>(button_clip)}) {
            SetCommandEnabled(command, false);
        }
        BusyFlag = true;
        ClearParameterBoxes();
        BusyFlag = false;
    }
    if (list_.empty()) {
        SetCommandEnabled(button_merge, false);
        SetCommandEnabled(mergeAction, false);
    }
}

void MainWindow::OnClearCommand() {
    GiveUpAllReading();
    ++briefWorkGeneration_;
    model_->Clear();
    ForgetFactsOfUnlistedFiles();
    player_->Stop();
    OnSelectionChanged();
    seekSlider->setValue(0);
    DisablePlayerControls();
    Panel_empty->show();
    Panel_empty->raise();
}

void MainWindow::OnSelectAllCommand() {
    taskListView->selectAll();
    OnSelectionChanged();
}

void MainWindow::OnCheckAllCommand() { model_->SetAllRootsChecked(true); }

void MainWindow::OnUncheckAllCommand() { model_->SetAllRootsChecked(false); }

}  // namespace tessary
