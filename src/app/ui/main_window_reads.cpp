#include "app/ui/main_window.h"

#include <QFile>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <set>

#include "app/ui/main_window_private.h"
#include "app/ui/task_tree_model.h"
#include "core/task_edits.h"
#include "core/time_text.h"
#include "platform/media/read_guard.h"
#include "platform/ui/message_box.h"
#include "profiles/quick_parameters.h"

// Reading added files: each file's facts are read on the pool's threads,
// never on the window's; a row shows at once and fills in when they come.
// A file that cannot be read, or does not answer, leaves the list again and
// is named in its add's box.

namespace tessary {
namespace {

// Two reads at a time: one file that hangs does not hold up the others.
constexpr int kReadThreads = 2;

}  // namespace

MainWindow::AddBatchScope::AddBatchScope(MainWindow& w) : window(w) {
    if (window.batchDepth_++ == 0) {
        window.currentBatch_ = window.nextBatch_++;
        window.batches_[window.currentBatch_];
    }
}

MainWindow::AddBatchScope::~AddBatchScope() {
    if (--window.batchDepth_ != 0) return;
    const std::uint64_t batch = std::exchange(window.currentBatch_, 0);
    window.batches_[batch].closed = true;
    window.SettleBatch(batch);
}

MediaFacts MainWindow::ReadingFacts() {
    // Nothing known yet, and nothing to ask the file system for.
    MediaFacts facts;
    facts.fileSizeBytes = 0;
    return facts;
}

void MainWindow::StartReading(const TaskNode& row) {
    if (!readPool_) {
        readPool_ = std::make_unique<ProbePool>(kReadThreads, ReadDeadline(), [this](ProbeOutcome outcome) {
            QMetaObject::invokeMethod(this, [this, outcome = std::move(outcome)] { OnFileRead(outcome); },
                                      Qt::QueuedConnection);
        });
    }
    // An add outside any batch (a single call) is a batch of its own.
    const bool own = currentBatch_ == 0;
    std::optional<AddBatchScope> scope;
    if (own) scope.emplace(*this);
    AddBatch& batch = batches_[currentBatch_];
    PendingRead read;
    read.taskId = row.record.TaskId;
    read.batch = currentBatch_;
    read.order = batch.given++;
    ++batch.open;
    reading_[readPool_->Submit(row.record.SourcePath)] = read;
}

void MainWindow::ReadRowsLeftReading() {
    const AddBatchScope batch(*this);
    for (const auto& root : list_.roots()) {
        if (root->record.Status == TaskStatus::Reading) StartReading(*root);
    }
}

void MainWindow::OnFileRead(const ProbeOutcome& outcome) {
    const auto found = reading_.find(outcome.id);
    if (found == reading_.end()) return;
    const PendingRead read = found->second;
    reading_.erase(found);
    TaskNode* row = list_.FindByTaskId(read.taskId);
    const QString path = QFile::decodeName(QByteArray::fromStdString(outcome.path));
    if (outcome.ok) {
        factsByPath_[outcome.path] = outcome.facts;
        if (row) {
            FillSourceFacts(row->record, outcome.facts);
            row->record.Status = TaskStatus::NoProfile;
            if (row->record.ProfileIndex >= 0) {
                // A profile chosen while the file was read stays; its
                // estimate now has the length.
                row->record.Status = TaskStatus::Ready;
                row->record.EstimatedSizeText = EstimatedSizeText(row->record);
            } else if (catalogue_.IsValidIndex(DefaultProfile) &&
                       ApplyProfileToTask(row->record, catalogue_.Profile(DefaultProfile), DefaultProfile)) {
                // The default profile, as a row added with its facts takes it.
                tessary::ShowTaskParameters(row->record, catalogue_, ParameterFill::Show);
            }
            model_->RefreshRows({row});
            if (row->selected) {
                // The selected row is shown and previewed now that its facts are there.
                PreviewPath.clear();
                OnTaskListChanged();
                EnableProfileSettings();
            }
            // The commands' states once for a burst of reads, not per row:
            // working them out goes over the whole list.
            if (!commandStatesDue_) {
                commandStatesDue_ = true;
                QTimer::singleShot(0, this, [this] {
                    commandStatesDue_ = false;
                    OnTaskListPainted();
                });
            }
        }
    } else {
        hiddenLog_ << path + QStringLiteral(": ") + QString::fromStdString(outcome.detail.empty() ? outcome.reason
                                                                                                 : outcome.detail);
        // Only the newest lines are kept: a long use of the window adds many.
        constexpr qsizetype kHiddenLogLines = 1000;
        if (hiddenLog_.size() > kHiddenLogLines) hiddenLog_.removeFirst();
        batches_[read.batch].refused.emplace_back(read.order, path + QStringLiteral(": ") + Q(outcome.reason));
        if (row) {
            const bool wasSelected = row->selected;
            BusyFlag = true;
            model_->Remove(row);
            BusyFlag = false;
            if (list_.empty()) {
                Panel_empty->show();
                Panel_empty->raise();
            }
            if (wasSelected && !list_.empty()) SelectRows({list_.roots().back().get()});
            else OnSelectionChanged();
        }
    }
    --batches_[read.batch].open;
    SettleBatch(read.batch);
}

void MainWindow::GiveUpReading(const TaskNode& row) {
    for (auto it = reading_.begin(); it != reading_.end(); ++it) {
        if (it->second.taskId != row.record.TaskId) continue;
        if (readPool_) readPool_->Cancel(it->first);
        const std::uint64_t batch = it->second.batch;
        reading_.erase(it);
        --batches_[batch].open;
        SettleBatch(batch);
        return;
    }
}

void MainWindow::GiveUpAllReading() {
    if (readPool_) readPool_->CancelAll();
    std::vector<std::uint64_t> touched;
    for (const auto& [id, read] : reading_) {
        --batches_[read.batch].open;
        touched.push_back(read.batch);
    }
    reading_.clear();
    for (std::uint64_t batch : touched) SettleBatch(batch);
}

void MainWindow::SettleBatch(std::uint64_t id) {
    const auto found = batches_.find(id);
    if (found == batches_.end() || !found->second.closed || found->second.open > 0) return;
    std::vector<std::pair<int, QString>> refused = std::move(found->second.refused);
    batches_.erase(found);
    if (refused.empty()) return;
    // The files in the order they were given, whatever order their reads ended in.
    std::stable_sort(refused.begin(), refused.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QString text = refused.size() == 1 ? QStringLiteral("This file was not added:\n")
                                       : QStringLiteral("These files were not added:\n");
    for (const auto& [order, line] : refused) text += QStringLiteral("\n") + line;
    ShowMessage(this, MessageKind::Warning, text);
}

const MediaFacts* MainWindow::KnownFacts(const std::string& path) const {
    const auto found = factsByPath_.find(path);
    return found != factsByPath_.end() ? &found->second : nullptr;
}

void MainWindow::ForgetFactsOfUnlistedFiles() {
    if (factsByPath_.empty()) return;
    std::set<std::string> listed;
    for (const TaskNode* row : list_.AllRows()) listed.insert(row->record.SourcePath);
    std::erase_if(factsByPath_, [&](const auto& entry) { return listed.count(entry.first) == 0; });
}

}  // namespace tessary
