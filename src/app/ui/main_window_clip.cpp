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

void TForm1::AttachClipDialog(TForm_clip* dialog) {
    Form_clip = dialog;
    if (!Form_clip) return;
    for (QObject* command : {static_cast<QObject*>(button_clip), static_cast<QObject*>(Clip1),
                             static_cast<QObject*>(AddClip1)}) {
        SetFeatureAvailable(command, true);
    }
    connect(button_clip, &QPushButton::clicked, this, &TForm1::button_clipClick);
    connect(Clip1, &QAction::triggered, this, &TForm1::Clip1Click);
    connect(AddClip1, &QAction::triggered, this, &TForm1::Clip1Click);
    Tree1AfterPaint();
}

void TForm1::Clip1Click() {
    // The menu entries act only while the button does.
    if (button_clip->isEnabled()) button_clipClick();
}

void TForm1::button_clipClick() {
    if (!Form_clip) return;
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
    YCLButton_stopClick();
    const std::optional<ClipEdit> edit = Form_clip->Edit(request);
    Tree1AfterPaint();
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
        Tree1->expand(model_->IndexOf(header));
    }
    model_->RefreshAll();
    Tree1->viewport()->update();
}

}  // namespace tessary
