// The main window's part of merging: opening the merge dialog, rebuilding the
// task list from it, and the timer that starts the join stage of a run.

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/ui/main_window.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "convert/merge/merge_lists.h"
#include "convert/ui/TForm_Convert.h"
#include "convert/ui/TForm_Merge.h"
#include "core/time_text.h"
#include "profiles/quick_parameters.h"
#include "profiles/ui/pictures.h"

namespace tessary {

void TForm1::BuildMerge() {
    Timer_merge = new QTimer(this);
    Timer_merge->setObjectName(QStringLiteral("Timer_merge"));
    Timer_merge->setInterval(500);
    connect(Timer_merge, &QTimer::timeout, this, &TForm1::Timer_mergeTimer);

    Form_Merge = new TForm_Merge(this);
    Form_Merge->SetPictures(ProgramPicture(QStringLiteral("rows/normal_0.png")),
                            ProgramPicture(QStringLiteral("rows/state_2.png")));
    connect(button_merge, &QPushButton::clicked, this, &TForm1::button_mergeClick);
    connect(Merge1, &QAction::triggered, this, &TForm1::Merge1Click);
    SetFeatureAvailable(button_merge, true);
    SetFeatureAvailable(Merge1, true);
}

void TForm1::Merge1Click() {
    if (button_merge->isEnabled()) button_mergeClick();
}

TTree TForm1::NewFileRecord(const std::string& path) {
    TTree record;
    record.SourcePath = path;
    record.Caption = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    record.Duration = -1;
    record.SourceWidth = record.SourceHeight = -1;
    std::int64_t bytes = QFileInfo(QString::fromStdString(path)).size();
    if (OpenInProbe(path)) {
        const MediaFacts& facts = probe_->Facts();
        record.Duration = facts.durationUs >= 0 ? facts.durationUs : -1;
        if (facts.fileSizeBytes >= 0) bytes = facts.fileSizeBytes;
        record.HasAudio = facts.hasAudio();
        record.HasVideo = facts.hasVideo();
        record.SourceWidth = facts.hasVideo() ? facts.width : -1;
        record.SourceHeight = facts.hasVideo() ? facts.height : -1;
    }
    probe_->Close();
    record.DurationText = DurationColumnText(record.Duration);
    record.SizeText = SizeColumnText(bytes);
    record.ProfileName = record.EstimatedSizeText = record.StatusText = kStatusNone;
    record.ProfileIndex = -1;
    record.AudioVolume = -1;
    record.OutputPath = record.SourcePath;
    return record;
}

void TForm1::button_mergeClick() {
    SelectRows({});
    MergeLists& lists = Form_Merge->Lists();
    if (!lists.Fill(list_)) return;
    Form_Merge->ShowLists();
    if (Form_Merge->exec() != QDialog::Accepted) return;

    BusyFlag = true;
    MergeRebuildServices services;
    services.newFileRecord = [this](const std::string& path) { return NewFileRecord(path); };
    services.applyDefaultProfile = [this] {
        ApplyProfile(list_, catalogue_, DefaultProfile, [this](TaskNode& row) { ShowTaskParameters(row.record); });
    };
    model_->ChangeAll([&] { RebuildTaskList(list_, lists, services); });
    for (const auto& root : list_.roots()) {
        if (root->record.IsMergeGroup) Tree1->setExpanded(model_->IndexOf(root.get()), true);
    }
    SelectRows(list_.Selected());
    BusyFlag = false;
    if (!list_.empty()) Panel_empty->hide();
    RepaintTaskList();
    Tree1Change();
}

void TForm1::StartMergeJoinTimer() { Timer_merge->start(); }

void TForm1::Timer_mergeTimer() {
    if (!Form_Convert) {
        Timer_merge->stop();
        return;
    }
    if (Form_Convert->StartJoinStage() != TForm_Convert::JoinStage::Busy) Timer_merge->stop();
}

}  // namespace tessary
