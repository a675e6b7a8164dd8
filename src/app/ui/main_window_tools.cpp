// The main window's editing tools: crop, effects and the media information.

#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include "app/ui/main_window.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "edit/film_clip.h"
#include "edit/tool_edits.h"
#include "edit/ui/TForm_crop.h"
#include "edit/ui/TForm_effect.h"
#include "edit/ui/TForm_info.h"
#include "platform/ui/message_box.h"
#include "profiles/catalogue.h"

namespace tessary {

void TForm1::AttachEditDialogs(TForm_crop* crop, TForm_effect* effect, TForm_info* info) {
    Form_crop = crop;
    Form_effect = effect;
    Form_info = info;
    if (Form_crop) {
        for (QObject* command : {static_cast<QObject*>(Button_Crop), static_cast<QObject*>(Crop1),
                                 static_cast<QObject*>(AddCrop1)}) {
            SetFeatureAvailable(command, true);
        }
        connect(Button_Crop, &QPushButton::clicked, this, &TForm1::Button_CropClick);
        connect(Crop1, &QAction::triggered, this, &TForm1::Button_CropClick);
        connect(AddCrop1, &QAction::triggered, this, &TForm1::Button_CropClick);
    }
    if (Form_effect) {
        for (QObject* command : {static_cast<QObject*>(button_effect), static_cast<QObject*>(Effects1),
                                 static_cast<QObject*>(Effect1)}) {
            SetFeatureAvailable(command, true);
        }
        connect(button_effect, &QPushButton::clicked, this, &TForm1::button_effectClick);
        connect(Effects1, &QAction::triggered, this, &TForm1::Effects1Click);
        connect(Effect1, &QAction::triggered, this, &TForm1::Effects1Click);
    }
    if (Form_info) {
        for (QObject* command : {static_cast<QObject*>(Information1), static_cast<QObject*>(INFO1)}) {
            SetFeatureAvailable(command, true);
        }
        connect(Information1, &QAction::triggered, this, &TForm1::Information1Click);
        connect(INFO1, &QAction::triggered, this, &TForm1::Information1Click);
    }
    Tree1AfterPaint();
}

TaskNode* TForm1::ToolTask() {
    TaskNode* first = list_.FirstSelected();
    if (!first) return nullptr;
    return first->TopLevel();
}

std::string TForm1::ToolSourcePath(const TaskNode& task) const {
    // The file chosen for preview, while it belongs to the one selected
    // entry; with several entries selected, the file of the task that OK
    // writes.
    if (!PreviewPath.empty() && list_.Selected().size() == 1) return PreviewPath;
    return task.record.SourcePath;
}

void TForm1::AddAnnotationRows(TaskNode* task, const char* caption, const std::vector<std::string>& rows) {
    TaskNode* header = model_->AddHeader(task, caption);
    for (const std::string& text : rows) {
        TTree detail;
        detail.Caption = text;
        model_->AddChild(header, std::move(detail), false);
    }
    Tree1->expand(model_->IndexOf(task));
    SelectRows({header});
    Tree1->expand(model_->IndexOf(header));
    RepaintTaskList();
}

void TForm1::StopPlayerForTool() {
    // As the player panel's Stop button does.
    YCLButton_stopClick();
}

void TForm1::Button_CropClick() {
    if (!Form_crop) return;
    TaskNode* task = ToolTask();
    if (!task || task->record.IsMergeGroup) return;
    StopPlayerForTool();
    const std::optional<CropEdit> edit = Form_crop->Execute(task->record, ToolSourcePath(*task));
    if (!edit) return;
    WriteCropFields(task->record, *edit);
    if (edit->KeepsPicture()) AddAnnotationRows(task, kHeaderCrop, CropRowTexts(task->record));
}

void TForm1::Effects1Click() {
    if (!button_effect->isEnabled()) return;
    button_effectClick();
}

void TForm1::button_effectClick() {
    if (!Form_effect) return;
    if (!OpenFilmClip(*probe_)) {
        probe_->Close();
        ShowMessage(this, MessageKind::Warning, QString::fromLatin1(kRequiredFilesMissing));
        return;
    }
    TaskNode* task = ToolTask();
    if (!task || task->record.IsMergeGroup) {
        probe_->Close();
        return;
    }
    // The film texture comes from the main probe while the dialog shows.
    ProbeFilmTexture film(*probe_);
    effects_.SetFilm(&film);
    const std::optional<EffectEdit> edit = Form_effect->Execute(task->record, ToolSourcePath(*task));
    effects_.SetFilm(nullptr);
    probe_->Close();
    if (!edit) return;
    WriteEffectFields(task->record, *edit);
    AddAnnotationRows(task, kHeaderEffect, EffectRowTexts(task->record));
}

void TForm1::Information1Click() {
    if (!Form_info) return;
    std::string path = PreviewPath;
    if (path.empty() || list_.Selected().size() != 1) {
        TaskNode* row = list_.FirstSelected();
        if (!row) return;
        // A member names its own file; any other row its task's.
        TaskNode* owner = row->kind() == RowKind::Member ? row : row->TopLevel();
        if (owner->record.IsMergeGroup && !owner->children().empty()) owner = owner->children().front().get();
        path = owner->record.SourcePath;
    }
    if (path.empty()) return;
    Form_info->Execute(*probe_, path);
}

}  // namespace tessary
