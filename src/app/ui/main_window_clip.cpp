// The clip tool: opening the clip dialog on the selected task and writing
// its edit into the task and the list.

#include <QAction>
#include <QPushButton>
#include <QTreeView>

#include "app/ui/main_window.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "edit/clip_track.h"
#include "edit/ui/clip_dialog.h"

namespace tessary {

void MainWindow::AttachClipDialog(ClipDialog* dialog) {
    clipDialog = dialog;
    if (!clipDialog) return;
    for (QObject* command : {static_cast<QObject*>(button_clip), static_cast<QObject*>(clipAction),
                             static_cast<QObject*>(addClipEntry)}) {
        SetFeatureAvailable(command, true);
    }
    connect(button_clip, &QPushButton::clicked, this, &MainWindow::button_clipClick);
    connect(clipAction, &QAction::triggered, this, &MainWindow::OnClipCommand);
    connect(addClipEntry, &QAction::triggered, this, &MainWindow::OnClipCommand);
    OnTaskListPainted();
}

void MainWindow::OnClipCommand() {
    // The menu entries act only while the button does.
    if (button_clip->isEnabled()) button_clipClick();
}

void MainWindow::button_clipClick() {
    if (!clipDialog) return;
    TaskNode* first = list_.FirstSelected();
    if (!first) return;
    TaskNode* task = first->TopLevel();
    if (task->record.IsMergeGroup) return;
    ClipRequest request;
    request.path = task->record.SourcePath;
    request.hasClip = task->record.HasClip;
    request.clipStartUs = task->record.ClipStart;
    request.clipEndUs = task->record.ClipEnd;
    const std::int32_t taskId = task->record.TaskId;
    OnStopClicked();
    const std::optional<ClipEdit> edit = clipDialog->Edit(request);
    OnTaskListPainted();
    if (!edit) return;
    // The dialog was modal, but the row is looked up again by its identity.
    task = list_.FindByTaskId(taskId);
    if (!task) return;
    if (WriteClipToTask(task->record, edit->startUs, edit->endUs)) {
        TaskNode* header = model_->AddHeader(task, kHeaderClip);
        SelectRows({header});
        for (const std::string& text : ClipDetailTexts(edit->startUs, edit->endUs)) {
            TTree detail;
            detail.Caption = text;
            model_->AddChild(header, std::move(detail), false);
        }
        taskListView->expand(model_->IndexOf(header));
    }
    model_->RefreshAll();
    taskListView->viewport()->update();
}

}  // namespace tessary
