/*
 * Runs a modal progress dialog that downloads a list of update files, checks each against a
 * signature fetched from the same address plus ".sig", and then hands over to a separate upgrader
 * program. SetDownloads must be called before the dialog is shown. Showing the dialog schedules
 * StartDownload after a delay, and StartDownload runs DownloadOne for each address in order,
 * stopping at the first failure or cancel. Once every file is in, it writes Update.dat listing the
 * fetched targets, updates the settings' date, starts the upgrader through StartUpgrader and quits
 * through EndProgram. "Cancel" sets cancel_, which the fetcher polls and the piece handler checks
 * between pieces.
 */
#include "prefs/ui/TForm_Update.h"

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
#include "prefs/signature.h"
#include "prefs/ui/http_fetch.h"
#include "prefs/update_logic.h"

namespace tessary {
namespace {

const QString kNoNetwork = QStringLiteral("Can not updating, please check your network connection!");
const QString kDownloadError = QStringLiteral("Downloading error! Please try again later.");

// Errors are dropped, so a missing file and a failed delete look the same to the caller.
void RemoveQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

TForm_Update::TForm_Update(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_Update"));
    setWindowTitle(QStringLiteral("Updating"));
    setModal(true);
    setFixedSize(380, 130);
    Label2 = new QLabel(QStringLiteral("Updating ..."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 14, 250, 22);
    Label1 = new QLabel(QStringLiteral("[1/1]"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(290, 14, 74, 22);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(16, 44, 348, 24);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setFormat(QStringLiteral("0 %"));
    Gauge1->setTextVisible(true);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(284, 88, 80, 28);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // The executable's file name without its folder; it is the HTTP user agent and goes into
    // Update.dat.
    ProgramName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The upgrader runs detached, with the program folder as its working folder; false from
    // startDetached makes StartDownload fail.
    StartUpgrader = [] {
        // By its name in the program folder, never through a search path.
        const QString folder = QString::fromStdString(ProgramFolder());
        return QProcess::startDetached(folder + QStringLiteral("Upgrade"), {}, folder);
    };
    EndProgram = [] { QCoreApplication::quit(); };
    Today = [] { return TodayText(); };
}

TForm_Update::~TForm_Update() = default;

void TForm_Update::SetDownloads(std::vector<std::string> addresses, std::vector<std::string> targets) {
    addresses_ = std::move(addresses);
    targets_ = std::move(targets);
    // targets_ is made exactly as long as addresses_: missing targets become empty strings and
    // extra ones are dropped, so DownloadOne can index both with one index.
    targets_.resize(addresses_.size());
}

void TForm_Update::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Label1->setText(QStringLiteral("[1/%1]").arg(addresses_.size()));
    SetBar(0, 0);
    Gauge1->setFormat(QStringLiteral("0 %"));
    cancel_ = false;
    // Each show gets a new number, so a timer left from an earlier show does nothing; the QPointer
    // turns null if the dialog is destroyed before the timer fires.
    const int showing = ++showing_;
    QPointer<TForm_Update> self(this);
    QTimer::singleShot(kStartDelayMs, this, [self, showing] {
        if (self && self->isVisible() && self->showing_ == showing && !self->cancel_) self->StartDownload();
    });
}

void TForm_Update::SetBar(qint64 value, qint64 length) {
    barValue_ = value;
    barLength_ = length;
    // The bar counts in int: long files are counted in coarser steps.
    int shift = 0;
    while ((length >> shift) > INT_MAX) ++shift;
    // Worked: a length of 5,000,000,000 is over INT_MAX, shift 1 gives 2.5e9, still over, and
    // shift 2 gives 1.25e9, so the range is 0 to 1,250,000,000 and the value is quartered too.
    Gauge1->setRange(0, static_cast<int>(length >> shift));
    Gauge1->setValue(static_cast<int>(value >> shift));
}

void TForm_Update::Fail(const QString& message) {
    ShowMessage(this, MessageKind::Error, message);
    QDialog::done(QDialog::Rejected);
}

void TForm_Update::StartDownload() {
    // The download loop lets events run, so this stops a second start while one is still at work.
    if (running_) return;
    running_ = true;
    cancel_ = false;
    fetched_.clear();
    // A new fetcher for each run; Cancelled lets its nested event loops poll cancel_.
    http_ = std::make_unique<HttpFetch>(ProgramName.toUtf8());
    http_->Cancelled = [this] { return cancel_; };
    // DownloadOne has already shown any error and closed the dialog, or the user cancelled, so a
    // failed file just ends the loop.
    bool complete = true;
    for (int i = 0; i < static_cast<int>(addresses_.size()); ++i) {
        if (!DownloadOne(i)) {
            complete = false;
            break;
        }
    }
    running_ = false;
    if (!complete) return;

    Gauge1->setFormat(QStringLiteral("100 %"));
    ShowMessage(this, MessageKind::Information,
                QStringLiteral("Downloading finished, the software will restart to complete update."));
    // The list is rewritten from scratch with every fetched target in download order; if the flush
    // fails there is an error and no upgrader.
    const std::filesystem::path list = InProgramFolder("Update.dat");
    {
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        out << UpdateDatText(ProgramName.toStdString(), fetched_);
        if (!out.flush()) {
            Fail(kDownloadError);
            return;
        }
    }
    // These settings are written before the upgrader starts, so they stay even when it fails to
    // start.
    Settings settings;
    settings.SetDateCount(0);
    settings.SetDate(Today());
    if (!StartUpgrader()) {
        // Without the upgrader nothing would put the files in place: the
        // program stays.
        RemoveQuietly(list);
        Fail(QStringLiteral("Can not start the upgrader, please reinstall!"));
        return;
    }
    // The result is recorded as Accepted before the program is asked to quit.
    QDialog::done(QDialog::Accepted);
    EndProgram();
}

bool TForm_Update::DownloadOne(int index) {
    const int count = static_cast<int>(addresses_.size());
    const std::string& address = addresses_[static_cast<std::size_t>(index)];
    const QUrl url(QString::fromStdString(address));

    // A negative length means no usable answer (not a web address, not status 200, no
    // Content-Length, no answer in time, or cancel).
    const qint64 length = http_->ContentLength(url);
    // After a cancel the dialog is already closed, so no message is shown.
    if (cancel_) return false;
    if (length < 0) {
        Fail(kNoNetwork);
        return false;
    }
    SetBar(0, length);
    // One-based position, e.g. the second of three files shows "[2/3]".
    Label1->setText(QStringLiteral("[%1/%2]").arg(index + 1).arg(count));

    const Settings settings;
    const std::optional<std::filesystem::path> target =
        DownloadTarget(ProgramFolder(), address, targets_[static_cast<std::size_t>(index)], settings.UpdatePrefix());
    // An empty target fails this file with the download error.
    if (!target) {
        Fail(kDownloadError);
        return false;
    }
    // The bytes go to the staging path, not to the target. Failing to create the folders is
    // noticed when the stream below fails to open.
    const std::filesystem::path staged = StagingPath(*target);
    std::error_code error;
    std::filesystem::create_directories(staged.parent_path(), error);
    qint64 written = 0;
    bool writeFailed = false;
    {
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        if (!out) writeFailed = true;
        if (!writeFailed) {
            const HttpFetch::ReadEnd end = http_->Read(
                url,
                [&](const QByteArray& piece) {
                    // Each piece is written, counted and added to the bar. Returning false stops
                    // the read on a write error, a cancel, or more bytes than announced.
                    out.write(piece.constData(), piece.size());
                    if (!out) {
                        writeFailed = true;
                        return false;
                    }
                    written += piece.size();
                    SetBar(barValue_ + piece.size(), length);
                    // Worked: 750 bytes of 1000 gives 75.0; a zero length shows 100.
                    const double percent = length > 0 ? static_cast<double>(barValue_) / length * 100 : 100;
                    Gauge1->setFormat(QStringLiteral("%1 %").arg(RoundHalfEven(percent)));
                    // The window stays alive, and "Cancel" is noticed, between pieces.
                    QCoreApplication::processEvents();
                    // e.g. 1001 bytes against a length of 1000 stops the read, and the length
                    // check below then fails it.
                    return !cancel_ && written <= length;
                });
            if (end == HttpFetch::ReadEnd::Failed) writeFailed = true;
        }
        out.close();
    }
    // A cancel is checked before the errors, so cancelling never shows an error message.
    if (cancel_) {
        // An interrupted file is of no use to anyone.
        RemoveQuietly(staged);
        return false;
    }
    // The length must match exactly; short and overlong files are both removed.
    if (writeFailed || written != length) {
        RemoveQuietly(staged);
        Fail(kDownloadError);
        return false;
    }

    // The file counts only with a valid signature from beside it.
    const std::optional<QByteArray> signature =
        http_->Fetch(QUrl(QString::fromStdString(address + ".sig")), static_cast<qint64>(kSignatureBytes));
    if (cancel_) {
        RemoveQuietly(staged);
        return false;
    }
    const std::string signatureBytes = signature ? signature->toStdString() : std::string();
    // A missing signature and a wrong one are treated alike: the staged file is removed and the
    // download error is shown.
    if (!signature || !VerifyFileSignature(staged, signatureBytes, settings.UpdateKey())) {
        RemoveQuietly(staged);
        Fail(kDownloadError);
        return false;
    }
    {
        // The verified signature is stored at SignaturePath(staged); if it can't be written, the
        // staged file goes too.
        std::ofstream out(SignaturePath(staged), std::ios::binary | std::ios::trunc);
        out << signatureBytes;
        if (!out.flush()) {
            RemoveQuietly(staged);
            Fail(kDownloadError);
            return false;
        }
    }
    // Only verified files join fetched_, which becomes the list in Update.dat.
    fetched_.push_back(*target);
    return true;
}

void TForm_Update::Button1Click() {
    // With nothing of the current file read there is nothing to lose.
    if (barValue_ == 0 ||
        ShowMessage(this, MessageKind::Warning, QStringLiteral("In updating process, are you sure to exit?"),
                    MessageButtons::OkCancel) == MessageAnswer::Ok) {
        // cancel_ is set before closing, so running loops see it at their next poll or piece.
        cancel_ = true;
        QDialog::done(QDialog::Rejected);
    }
}

// Escape and the window's close button ask like "Cancel".
void TForm_Update::reject() { Button1Click(); }

}  // namespace tessary
