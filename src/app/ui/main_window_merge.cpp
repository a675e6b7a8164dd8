// The main window's part of merging: opening the merge dialog, rebuilding the
// task list from it, and the timer that starts the join stage of a run.

#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/ui/main_window.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "convert/merge/merge_lists.h"
#include "convert/ui/progress_dialog.h"
#include "convert/ui/merge_dialog.h"
#include "core/task_edits.h"
#include "core/time_text.h"
#include "profiles/quick_parameters.h"
#include "profiles/ui/pictures.h"

namespace tessary {

void MainWindow::BuildMerge() {
    mergeJoinTimer = new QTimer(this);
    mergeJoinTimer->setObjectName(QStringLiteral("mergeJoinTimer"));
    mergeJoinTimer->setInterval(500);
    connect(mergeJoinTimer, &QTimer::timeout, this, &MainWindow::OnMergeJoinTimer);

    mergeDialog = new MergeDialog(this);
    mergeDialog->SetPictures(ProgramPicture(QStringLiteral("rows/normal_0.png")),
                            ProgramPicture(QStringLiteral("rows/state_2.png")));
    connect(button_merge, &QPushButton::clicked, this, &MainWindow::button_mergeClick);
    connect(mergeAction, &QAction::triggered, this, &MainWindow::OnMergeCommand);
    SetFeatureAvailable(button_merge, true);
    SetFeatureAvailable(mergeAction, true);
}

void MainWindow::OnMergeCommand() {
    if (button_merge->isEnabled()) button_mergeClick();
}

void MainWindow::button_mergeClick() {
    SelectRows({});
    MergeLists& lists = mergeDialog->Lists();
    if (!lists.Fill(list_)) return;
    mergeDialog->ShowLists();
    if (mergeDialog->exec() != QDialog::Accepted) return;

    BusyFlag = true;
    MergeRebuildServices services;
    // A member's or a returning file's record takes the facts its file was
    // read with when it was added: nothing is opened here.
    services.newFileRecord = [this](const std::string& path) { return FileRecord(path, KnownFacts(path)); };
    services.applyDefaultProfile = [this] {
        ApplyProfile(list_, catalogue_, DefaultProfile, [this](TaskNode& row) { ShowTaskParameters(row.record); });
    };
    model_->ChangeAll([&] { RebuildTaskList(list_, lists, services); });
    ForgetFactsOfUnlistedFiles();
    for (const auto& root : list_.roots()) {
        if (root->record.IsMergeGroup) taskListView->setExpanded(model_->IndexOf(root.get()), true);
    }
    SelectRows(list_.Selected());
    BusyFlag = false;
    if (!list_.empty()) Panel_empty->hide();
    RepaintTaskList();
    OnTaskListChanged();
}

void MainWindow::StartMergeJoinTimer() { mergeJoinTimer->start(); }

void MainWindow::OnMergeJoinTimer() {
    if (!progressDialog) {
        mergeJoinTimer->stop();
        return;
    }
    if (progressDialog->StartJoinStage() != ProgressDialog::JoinStage::Busy) mergeJoinTimer->stop();
}

}  // namespace tessary
