#include "prefs/ui/update_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <climits>
#include <fstream>
#include <system_error>

#include "core/settings.h"
#include "platform/program_folder.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "platform/file_replace.h"
#include "prefs/signature.h"
#include "prefs/upgrade_install.h"
#include "prefs/ui/http_fetch.h"
#include "prefs/update_logic.h"

namespace tessary {
namespace {

const QString kNoNetwork = QStringLiteral("Can not updating, please check your network connection!");
const QString kDownloadError = QStringLiteral("Downloading error! Please try again later.");

}  // namespace

UpdateDialog::UpdateDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(QStringLiteral("Updating"));
    setModal(true);
    setFixedSize(380, 130);
    statusLabel = new QLabel(QStringLiteral("Updating ..."), this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setGeometry(16, 14, 250, 22);
    countLabel = new QLabel(QStringLiteral("[1/1]"), this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    countLabel->setGeometry(290, 14, 74, 22);
    countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    downloadGauge = new QProgressBar(this);
    downloadGauge->setObjectName(QStringLiteral("downloadGauge"));
    downloadGauge->setGeometry(16, 44, 348, 24);
    downloadGauge->setRange(0, 100);
    downloadGauge->setValue(0);
    downloadGauge->setFormat(QStringLiteral("0 %"));
    downloadGauge->setTextVisible(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(284, 88, 80, 28);
    connect(cancelButton, &QPushButton::clicked, this, [this] { OnCancelClicked(); });

    ProgramName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    StartUpgrader = [] {
        // By its name in the program folder, never through a search path.
        const QString folder = QString::fromStdString(ProgramFolder());
        return QProcess::startDetached(folder + QStringLiteral("Upgrade"), {}, folder);
    };
    EndProgram = [] { QCoreApplication::quit(); };
    Today = [] { return TodayText(); };
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::SetDownloads(std::string description, std::string signature) {
    text_ = std::move(description);
    signature_ = std::move(signature);
    description_ = ParseUpdateDescription(text_);
    places_.clear();
}

void UpdateDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    countLabel->setText(QStringLiteral("[1/%1]").arg(description_.addresses.size()));
    SetBar(0, 0);
    downloadGauge->setFormat(QStringLiteral("0 %"));
    cancel_ = false;
    const int showing = ++showing_;
    QPointer<UpdateDialog> self(this);
    QTimer::singleShot(kStartDelayMs, this, [self, showing] {
        if (self && self->isVisible() && self->showing_ == showing && !self->cancel_) self->StartDownload();
    });
}

void UpdateDialog::SetBar(qint64 value, qint64 length) {
    barValue_ = value;
    barLength_ = length;
    // The bar counts in int: long files are counted in coarser steps.
    int shift = 0;
    while ((length >> shift) > INT_MAX) ++shift;
    downloadGauge->setRange(0, static_cast<int>(length >> shift));
    downloadGauge->setValue(static_cast<int>(value >> shift));
}

void UpdateDialog::Fail(const QString& message) {
    ShowMessage(this, MessageKind::Error, message);
    QDialog::done(QDialog::Rejected);
}

void UpdateDialog::Discard() { DiscardUpdate(ProgramFolder(), Settings().UpdatePrefix()); }

void UpdateDialog::StartDownload() {
    if (running_) return;
    running_ = true;
    cancel_ = false;
    fetched_.clear();
    // The whole list is checked before anything is fetched: every file goes
    // to a place of its own inside the program folder, and the description
    // gives each file's size and digest.
    const TargetList targets = ListTargets(ProgramFolder(), description_, Settings().UpdatePrefix(), true);
    places_ = targets.places;
    if (!targets.problem.empty() || places_.empty() || description_.files.size() != places_.size()) {
        running_ = false;
        Fail(kDownloadError);
        return;
    }
    // Kept beside Update.dat from the start, so that whatever this download
    // stages can be found and removed again, also after a crash.
    if (!ReplaceFileContent(InProgramFolder(kStagedDescription), text_) ||
        !ReplaceFileContent(InProgramFolder(kStagedSignature), signature_)) {
        running_ = false;
        Discard();
        Fail(kDownloadError);
        return;
    }
    http_ = std::make_unique<HttpFetch>(ProgramName.toUtf8());
    http_->Cancelled = [this] { return cancel_; };
    bool complete = true;
    for (int i = 0; i < static_cast<int>(places_.size()); ++i) {
        if (!DownloadOne(i)) {
            complete = false;
            break;
        }
    }
    running_ = false;
    if (!complete) {
        Discard();
        return;
    }

    downloadGauge->setFormat(QStringLiteral("100 %"));
    ShowMessage(this, MessageKind::Information,
                QStringLiteral("Downloading finished, the software will restart to complete update."));
    if (!ReplaceFileContent(InProgramFolder(kUpdateList), UpdateDatText(ProgramName.toStdString(), fetched_))) {
        Discard();
        Fail(kDownloadError);
        return;
    }
    Settings settings;
    settings.SetDateCount(0);
    settings.SetDate(Today());
    if (!StartUpgrader()) {
        // Without the upgrader nothing would put the files in place: the
        // program stays.
        Discard();
        Fail(QStringLiteral("Can not start the upgrader, please reinstall!"));
        return;
    }
    QDialog::done(QDialog::Accepted);
    EndProgram();
}

bool UpdateDialog::DownloadOne(int index) {
    const auto at = static_cast<std::size_t>(index);
    const int count = static_cast<int>(places_.size());
    const QUrl url(QString::fromStdString(description_.addresses[at]));
    const FileFacts& facts = description_.files[at];

    const qint64 length = http_->ContentLength(url);
    if (cancel_) return false;
    if (length < 0) {
        Fail(kNoNetwork);
        return false;
    }
    // The description says how long the file is: any other length is not
    // the described file.
    if (static_cast<std::uint64_t>(length) != facts.size) {
        Fail(kDownloadError);
        return false;
    }
    SetBar(0, length);
    countLabel->setText(QStringLiteral("[%1/%2]").arg(index + 1).arg(count));

    const std::filesystem::path staged = StagingPath(places_[at]);
    std::error_code error;
    std::filesystem::create_directories(staged.parent_path(), error);
    qint64 written = 0;
    bool writeFailed = false;
    Sha256Stream sha;
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        if (!out) writeFailed = true;
        if (!writeFailed) {
            const HttpFetch::ReadEnd end = http_->Read(url, length, [&](const QByteArray& piece) {
                written += piece.size();
                if (written > length) {
                    writeFailed = true;
                    return false;
                }
                out.write(piece.constData(), piece.size());
                if (!out) {
                    writeFailed = true;
                    return false;
                }
                sha.Add(piece.constData(), static_cast<std::size_t>(piece.size()));
                SetBar(barValue_ + piece.size(), length);
                const double percent = length > 0 ? static_cast<double>(barValue_) / length * 100 : 100;
                downloadGauge->setFormat(QStringLiteral("%1 %").arg(RoundHalfEven(percent)));
                // The window stays alive, and "Cancel" is noticed, between pieces.
                // Bounded: one round of pending events per piece of the download.
                QCoreApplication::processEvents();
                return !cancel_;
            });
            if (end == HttpFetch::ReadEnd::Failed) writeFailed = true;
        }
        out.close();
        if (!out) writeFailed = true;
    }
    if (cancel_) return false;
    // The file counts only when it is the very file the description names.
    if (writeFailed || written != length || sha.Finish() != facts.sha256) {
        Fail(kDownloadError);
        return false;
    }
    fetched_.push_back(places_[at]);
    return true;
}

void UpdateDialog::OnCancelClicked() {
    // With nothing of the current file read there is nothing to lose.
    if (barValue_ == 0 ||
        ShowMessage(this, MessageKind::Warning, QStringLiteral("In updating process, are you sure to exit?"),
                    MessageButtons::OkCancel) == MessageAnswer::Ok) {
        cancel_ = true;
        QDialog::done(QDialog::Rejected);
    }
}

// Escape and the window's close button ask like "Cancel".
void UpdateDialog::reject() { OnCancelClicked(); }

}  // namespace tessary
