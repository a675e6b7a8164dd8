// The main window's editing tools: crop, effects and the media information.

#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include "app/ui/main_window.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "edit/film_clip.h"
#include "edit/tool_edits.h"
#include "edit/ui/crop_dialog.h"
#include "edit/ui/effects_dialog.h"
#include "edit/ui/info_dialog.h"
#include "platform/ui/message_box.h"
#include "profiles/catalogue.h"

namespace tessary {

// A dialog passed as null leaves its commands unavailable and unconnected. The states are worked
// out again at the end, so that the commands just made available take their enabled state from the
// list.
void MainWindow::AttachEditDialogs(CropDialog* crop, EffectsDialog* effect, InfoDialog* info) {
    cropDialog = crop;
    effectsDialog = effect;
    infoDialog = info;
    if (cropDialog) {
        for (QObject* command : {static_cast<QObject*>(Button_Crop), static_cast<QObject*>(cropAction),
                                 static_cast<QObject*>(addCropEntry)}) {
            SetFeatureAvailable(command, true);
        }
        connect(Button_Crop, &QPushButton::clicked, this, &MainWindow::Button_CropClick);
        connect(cropAction, &QAction::triggered, this, &MainWindow::Button_CropClick);
        connect(addCropEntry, &QAction::triggered, this, &MainWindow::Button_CropClick);
    }
    if (effectsDialog) {
        for (QObject* command : {static_cast<QObject*>(button_effect), static_cast<QObject*>(effectsAction),
                                 static_cast<QObject*>(addEffectEntry)}) {
            SetFeatureAvailable(command, true);
        }
        connect(button_effect, &QPushButton::clicked, this, &MainWindow::button_effectClick);
        // The menu entries go through OnEffectsCommand, which first checks the button's enabled
        // state; the button calls the handler directly.
        connect(effectsAction, &QAction::triggered, this, &MainWindow::OnEffectsCommand);
        connect(addEffectEntry, &QAction::triggered, this, &MainWindow::OnEffectsCommand);
    }
    if (infoDialog) {
        for (QObject* command : {static_cast<QObject*>(informationAction), static_cast<QObject*>(informationEntry)}) {
            SetFeatureAvailable(command, true);
        }
        connect(informationAction, &QAction::triggered, this, &MainWindow::OnInformationCommand);
        connect(informationEntry, &QAction::triggered, this, &MainWindow::OnInformationCommand);
    }
    OnTaskListPainted();
}

// Gives the top-level row of the first selected row, so a member or detail row edits its whole
// task; it gives nullptr when nothing is selected.
TaskNode* MainWindow::ToolTask() {
    TaskNode* first = list_.FirstSelected();
    if (!first) return nullptr;
    return first->TopLevel();
}

std::string MainWindow::ToolSourcePath(const TaskNode& task) const {
    // The file chosen for preview, while it belongs to the one selected
    // entry; with several entries selected, the file of the task that OK
    // writes.
    if (!PreviewPath.empty() && list_.Selected().size() == 1) return PreviewPath;
    if (task.record.IsMergeGroup) {
        // A group previews its first member with a picture.
        for (const auto& child : task.children()) {
            // A group with no member that has video falls through to the group's own SourcePath.
            if (child->record.HasVideo) return child->record.SourcePath;
        }
    }
    return task.record.SourcePath;
}

// Adds a header under the task, with one detail row for each text. The task is expanded before the
// header is selected so that the header is visible. The model is then refreshed as a whole and the
// commands' states recomputed.
void MainWindow::AddAnnotationRows(TaskNode* task, const char* caption, const std::vector<std::string>& rows) {
    TaskNode* header = model_->AddHeader(task, caption);
    for (const std::string& text : rows) {
        TTree detail;
        detail.Caption = text;
        model_->AddChild(header, std::move(detail), false);
    }
    taskListView->expand(model_->IndexOf(task));
    SelectRows({header});
    taskListView->expand(model_->IndexOf(header));
    RepaintTaskList();
}

void MainWindow::StopPlayerForTool() {
    // As the player panel's Stop button does.
    OnStopClicked();
}

void MainWindow::Button_CropClick() {
    if (!cropDialog) return;
    TaskNode* task = ToolTask();
    // A merge group is refused here as well as in the context menu, since a crop applies to a
    // single file's picture.
    if (!task || task->record.IsMergeGroup) return;
    StopPlayerForTool();
    const std::optional<CropEdit> edit = cropDialog->Execute(task->record, ToolSourcePath(*task));
    if (!edit) return;
    WriteCropFields(task->record, *edit);
    // The crop fields are written either way; annotation rows are added only when the edit keeps
    // the picture.
    if (edit->KeepsPicture()) AddAnnotationRows(task, kHeaderCrop, CropRowTexts(task->record));
}

void MainWindow::OnEffectsCommand() {
    if (!button_effect->isEnabled()) return;
    button_effectClick();
}

void MainWindow::button_effectClick() {
    if (!effectsDialog) return;
    // The probe is closed on each way out of this method: when the film clip cannot be opened,
    // when no task is selected, and after the dialog.
    if (!OpenFilmClip(*probe_)) {
        probe_->Close();
        ShowMessage(this, MessageKind::Warning, QString::fromLatin1(kRequiredFilesMissing));
        return;
    }
    TaskNode* task = ToolTask();
    if (!task) {
        probe_->Close();
        return;
    }
    // The film texture comes from the main probe while the dialog shows.
    ProbeFilmTexture film(*probe_);
    // film lives in this stack frame, so effects_ must be given nullptr again before the method
    // returns.
    effects_.SetFilm(&film);
    const std::optional<EffectEdit> edit = effectsDialog->Execute(task->record, ToolSourcePath(*task));
    effects_.SetFilm(nullptr);
    probe_->Close();
    if (!edit) return;
    WriteEffectFields(task->record, *edit);
    AddAnnotationRows(task, kHeaderEffect, EffectRowTexts(task->record));
}

void MainWindow::OnInformationCommand() {
    if (!infoDialog) return;
    std::string path = PreviewPath;
    // The preview path is used only while exactly one row is selected; otherwise the file comes
    // from the first selected row.
    if (path.empty() || list_.Selected().size() != 1) {
        TaskNode* row = list_.FirstSelected();
        if (!row) return;
        // A member names its own file; any other row its task's.
        TaskNode* owner = row->kind() == RowKind::Member ? row : row->TopLevel();
        // A group row names its first member's file. An empty group keeps its own path, and an
        // empty path opens no dialog.
        if (owner->record.IsMergeGroup && !owner->children().empty()) owner = owner->children().front().get();
        path = owner->record.SourcePath;
    }
    if (path.empty()) return;
    infoDialog->Execute(path);
}

}  // namespace tessary
