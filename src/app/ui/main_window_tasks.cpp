#include "app/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/command_states.h"
#include "app/folder_scan.h"
#include "app/ui/main_window_private.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "convert/ui/TForm_Convert.h"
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

bool TForm1::OpenInProbe(const std::string& path) {
    if (probe_->IsOpen() && probe_->Path() == path) return true;
    ++probeOpenCount_;
    return probe_->Open(path);
}

bool TForm1::AddTaskFromFile(const QString& path) { return AddTaskFromFile(path.toStdString()); }

// The path's bytes as they are: a name that is no UTF-8 (from an older
// system) found by "Add Folder" must not be changed on its way to the probe.
bool TForm1::AddTaskFromFile(const std::string& p) {
    const QString path = QString::fromStdString(p);
    if (!OpenInProbe(p)) {
        hiddenLog_ << path + QStringLiteral(": ") + Q(probe_->ErrorText());
        probe_->Close();
        return false;
    }
    Panel_empty->hide();
    TTree record = NewTaskRecord(p, probe_->Facts());
    Label7->setText(Q(FormatMicroseconds(std::max<std::int64_t>(record.Duration, 0))));
    TaskNode* node = model_->AddRoot(std::move(record));
    SelectRows({node});
    ApplyProfileToSelection(DefaultProfile);
    probe_->Close();
    return true;
}

void TForm1::N1231Click() { YCLButton_addClick(); }

void TForm1::YCLButton_addClick() {
    OpenFilesRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QString::fromLatin1(kOpenFilesFilter);
    AddFiles(FileDialogs().OpenFiles(this, request));
}

void TForm1::AddFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BusyFlag = true;
    YCLButton_add->setEnabled(false);
    YCLButton_add1->setEnabled(false);
    for (int i = 0; i < files.size(); ++i) {
        // The last file's selection is shown and previewed.
        if (i == files.size() - 1) BusyFlag = false;
        QApplication::processEvents();
        AddTaskFromFile(files[i]);
    }
    BusyFlag = false;
    YCLButton_add->setEnabled(true);
    YCLButton_add1->setEnabled(true);
    QApplication::restoreOverrideCursor();
    Tree1->setFocus();
}

void TForm1::N34531Click() {
    QString folder = FileDialogs().ChooseFolder(this, QStringLiteral("Please Select Folder..."), QString());
    if (folder.isEmpty()) return;
    AddFolder(folder);
}

void TForm1::AddFolder(const QString& folder) {
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BusyFlag = true;
    deferParameterBoxes_ = true;
    deferredParameterView_.reset();
    // Pending events run between files, and they may change the list: the
    // last row is remembered by its TaskId, not by its address.
    std::optional<std::int32_t> lastTaskId;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    qint64 sliceMs = kFolderSliceMinMs;
    for (const std::string& path : MediaFilesOfFolder(folder.toStdString())) {
        if (sinceEvents.elapsed() >= sliceMs) {
            QElapsedTimer events;
            events.start();
            QApplication::processEvents();
            sliceMs = std::clamp(kFolderSlicePerEventTime * events.elapsed(), kFolderSliceMinMs, kFolderSliceMaxMs);
            sinceEvents.restart();
        }
        try {
            if (AddTaskFromFile(path)) lastTaskId = list_.roots().back()->record.TaskId;
        } catch (...) {
            probe_->Close();
        }
    }
    deferParameterBoxes_ = false;
    if (deferredParameterView_) FillParameterBoxes(*std::exchange(deferredParameterView_, std::nullopt));
    TaskNode* last = lastTaskId ? list_.FindByTaskId(*lastTaskId) : nullptr;
    BusyFlag = false;
    QApplication::restoreOverrideCursor();
    Tree1->setFocus();
    if (last) SelectRows({last});
    Tree1Change();
    QApplication::processEvents();
}

void TForm1::SelectRows(const std::vector<TaskNode*>& rows) {
    QItemSelection selection;
    for (TaskNode* node : rows) {
        const QModelIndex first = model_->IndexOf(node, 0);
        selection.select(first, first.siblingAtColumn(TaskTreeModel::ColumnCount - 1));
    }
    QItemSelectionModel* model = Tree1->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty()) model->setCurrentIndex(model_->IndexOf(rows.back(), 0), QItemSelectionModel::NoUpdate);
    OnSelectionChanged();
}

void TForm1::OnSelectionChanged() {
    // The rows' own selection flags follow the control, always; the
    // handling of the change is what BusyFlag holds back.
    list_.ClearSelection();
    for (const QModelIndex& index : Tree1->selectionModel()->selectedRows(0)) {
        if (TaskNode* node = model_->NodeAt(index)) node->selected = true;
    }
    Tree1Change();
}

void TForm1::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Tree1FocusChanging: a detail row gives the focus back.
    if (current.isValid() && RowLevel(current) >= 2 && previous.isValid() && RowLevel(previous) < 2) {
        Tree1->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::NoUpdate);
    }
}

void TForm1::Tree1Change() {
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (path != PreviewPath) {
        if (OpenInProbe(path)) {
            Label7->setText(Q(FormatMicroseconds(std::max<std::int64_t>(probe_->Facts().durationUs, 0))));
        } else {
            probe_->Close();
        }
        PreviewPath = path;
        PreviewFileChosen();
    }
    QApplication::restoreOverrideCursor();
    Panel1->show();
    if (task->record.ProfileIndex == -1 || !catalogue_.IsValidIndex(task->record.ProfileIndex)) {
        ClearParameterBoxes();
    } else {
        ShowTaskParameters(task->record);
    }
    BusyFlag = false;
}

void TForm1::Tree1Click() {
    const bool any = list_.FirstSelected() != nullptr;
    SetCommandEnabled(YCLButton_remove, any);
    SetCommandEnabled(Remove2, any);
    SetCommandEnabled(YCLButton_profile, any);
    if (any) SetCommandEnabled(button_merge, true);
    else SetCommandEnabled(button_clip, false);
}

void TForm1::DisablePlayerControls() {
    for (QWidget* control : {static_cast<QWidget*>(YCLButton_play), static_cast<QWidget*>(YCLButton_pause),
                             static_cast<QWidget*>(YCLButton_stop), static_cast<QWidget*>(YCLButton_shot),
                             static_cast<QWidget*>(bsSkinSlider2), static_cast<QWidget*>(SOUND_VOL)}) {
        control->setEnabled(false);
    }
}

void TForm1::Tree1AfterPaint() {
    // While the progress dialog shows, the run owns the commands' states.
    if (Form_Convert && Form_Convert->isVisible()) return;
    const CommandStates s = EvaluateCommandStates(list_);
    for (QAction* entry : {Clear1, SelectAll1, CheckAll1, UncheckAll1, Clear2, CheckAll2, UncheckAll2}) {
        SetCommandEnabled(entry, s.listCommands);
    }
    if (!s.anySelected) {
        DisablePlayerControls();
        player_->Stop();
        PreviewPath.clear();
        bsSkinSlider2->setValue(0);
        SetPlayedBar(1);
    }
    SetCommandEnabled(YCLButton_remove, s.remove);
    SetCommandEnabled(YCLButton_profile, s.remove);
    SetCommandEnabled(Information1, s.remove);
    SetCommandEnabled(Remove2, s.remove);
    SetCommandEnabled(casdf1, s.remove);
    SetCommandEnabled(button_effect, s.effect);
    SetCommandEnabled(Effects1, s.effect);
    SetCommandEnabled(Button_Crop, s.crop);
    SetCommandEnabled(Crop1, s.crop);
    SetCommandEnabled(button_clip, s.clip);
    SetCommandEnabled(Clip1, s.clip);
    if (s.merge) {
        SetCommandEnabled(button_merge, *s.merge);
        SetCommandEnabled(Merge1, *s.merge);
    }
    SetCommandEnabled(YCLButton_RUN, s.start);
    SetCommandEnabled(StartConversion1, s.start);
}

void TForm1::Tree1GetPopupMenu(const QPoint& position) {
    TaskNode* node = model_->NodeAt(Tree1->indexAt(position));
    const bool row = node != nullptr;
    for (QAction* entry : {ChangeProfile1, Effect1, AddClip1, AddCrop1, Remove1, INFO1}) {
        SetCommandEnabled(entry, row);
    }
    for (QAction* entry : {Clear2, CheckAll2, UncheckAll2}) SetCommandEnabled(entry, true);
    if (node && node->record.IsMergeGroup) {
        for (QAction* entry : {AddClip1, AddCrop1, INFO1}) entry->setEnabled(false);
    }
    if (node && !node->record.HasVideo) {
        Effect1->setEnabled(false);
        AddCrop1->setEnabled(false);
    }
    PopupMenu1->popup(Tree1->viewport()->mapToGlobal(position));
}

void TForm1::Remove2Click() {
    if (YCLButton_remove->isEnabled()) YCLButton_removeClick();
}

void TForm1::YCLButton_removeClick() {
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
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) model_->Remove(*it);
    BusyFlag = false;
    // The last row in display order takes the selection.
    Tree1->selectionModel()->clearSelection();
    if (!list_.empty()) {
        QModelIndex last = model_->IndexOf(list_.roots().back().get());
        while (Tree1->isExpanded(last) && model_->rowCount(last) > 0) last = model_->index(model_->rowCount(last) - 1, 0, last);
        while (RowLevel(last) >= 2) last = last.parent();
        SelectRows({model_->NodeAt(last)});
    } else {
        OnSelectionChanged();
    }
    Label8->setText(QStringLiteral("00:00:00.000"));
    Label7->setText(QStringLiteral("00:00:00.000"));
    Tree1->viewport()->update();
    if (!list_.FirstSelected()) {
        for (QObject* command : {static_cast<QObject*>(YCLButton_remove), static_cast<QObject*>(Remove2),
                                 static_cast<QObject*>(YCLButton_profile), static_cast<QObject*>(button_effect),
                                 static_cast<QObject*>(button_clip)}) {
            SetCommandEnabled(command, false);
        }
        BusyFlag = true;
        ClearParameterBoxes();
        BusyFlag = false;
    }
    if (list_.empty()) {
        SetCommandEnabled(button_merge, false);
        SetCommandEnabled(Merge1, false);
    }
}

void TForm1::Clear1Click() {
    model_->Clear();
    player_->Stop();
    OnSelectionChanged();
    bsSkinSlider2->setValue(0);
    DisablePlayerControls();
    Panel_empty->show();
    Panel_empty->raise();
}

void TForm1::SelectAll1Click() {
    Tree1->selectAll();
    OnSelectionChanged();
}

void TForm1::CheckAll1Click() { model_->SetAllRootsChecked(true); }

void TForm1::UncheckAll1Click() { model_->SetAllRootsChecked(false); }

}  // namespace tessary
