#include "edit/ui/preview_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "edit/ui/picture_box.h"
#include "edit/ui/dialog_reader.h"
#include "platform/media/probe.h"
#include "platform/media/read_guard.h"
#include "platform/ui/message_box.h"

namespace tessary {
namespace {

constexpr int kBoxWidth = 280;
constexpr int kBoxHeight = 209;
// How many failed decodes in a row the preview tries (seeking to the start
// at the end of the file) before it gives up on a file that yields nothing.
constexpr int kPreviewRetries = 8;

TPictureBox* Box(QWidget* owner, const char* name, int left, int top) {
    auto* box = new TPictureBox(owner);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(left, top, kBoxWidth, kBoxHeight);
    box->ClearPicture();
    return box;
}

}  // namespace

QPushButton* PreviewDialogButton(QWidget* owner, const char* name, const QString& text, const QRect& geometry) {
    auto* button = new QPushButton(text, owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

TPreviewDialog::TPreviewDialog(const char* objectName, const char* caption, QSize size, int boxesTop,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(QString::fromLatin1(caption));
    // No border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size);

    sourceBox = Box(this, "sourceBox", 15, boxesTop);
    sourceBox->SetSelectionEnabled(true);
    Image = Box(this, "Image", 320, boxesTop);

    previewTimer = new QTimer(this);
    previewTimer->setObjectName(QStringLiteral("previewTimer"));
    previewTimer->setInterval(50);

    connect(sourceBox, &TPictureBox::selectionResizing, this, [this] { SourceBoxResizing(); });
    connect(previewTimer, &QTimer::timeout, this, &TPreviewDialog::OnPreviewTimer);
}

void TPreviewDialog::AddPreviewCheck(const QRect& geometry) {
    PREVIEW_CHECK = new QCheckBox(QStringLiteral("Preview"), this);
    PREVIEW_CHECK->setObjectName(QStringLiteral("PREVIEW_CHECK"));
    PREVIEW_CHECK->setGeometry(geometry);
    PREVIEW_CHECK->setChecked(true);
    connect(PREVIEW_CHECK, &QCheckBox::toggled, this, &TPreviewDialog::PREVIEW_CHECKClick);
}

void TPreviewDialog::AddBottomButtons(int top) {
    defaultButton = PreviewDialogButton(this, "defaultButton", QStringLiteral("Default"), QRect(15, top, 90, 27));
    Button_OK = PreviewDialogButton(this, "Button_OK", QStringLiteral("OK"), QRect(410, top, 90, 27));
    button_cancel = PreviewDialogButton(this, "button_cancel", QStringLiteral("Cancel"), QRect(510, top, 90, 27));
    connect(button_cancel, &QPushButton::clicked, this, &TPreviewDialog::button_cancelClick);
}

TPreviewDialog::~TPreviewDialog() {
    previewTimer->stop();
    reader_.reset();
}

// What opening the file came to, read on the reader's thread.
struct TPreviewDialog::Opened {
    bool ok = false;  // two pictures decoded, the first in picture
    BgrBitmap picture;
    int sampleAspectNum = 1;
    int sampleAspectDen = 1;
};

// What one preview tick came to, read on the reader's thread.
struct TPreviewDialog::Tick {
    bool copied = false;       // picture holds the picture the tick decoded
    BgrBitmap picture;
    bool nextDecoded = false;  // and the one after it decoded too
    bool restarted = false;    // at the end: the file started again from its beginning
};

void TPreviewDialog::OpenPreview(const std::string& previewPath) {
    // A reader of an earlier showing, stuck or not, is given up.
    const std::uint64_t generation = ++readGeneration_;
    reader_ = std::make_unique<DialogReader>(this, [this, generation] {
        if (generation == readGeneration_) OnStalled();
    });
    previewPath_ = previewPath;
    opening_ = true;
    tickPending_ = false;
    previewOpen_ = false;
    previewTimer->stop();
    sourceBox->ClearPicture();
    Image->ClearPicture();
    EnableControls(false);
    reader_->Post([this, generation, previewPath](Probe& probe, ReadGuard& guard) -> std::function<void()> {
        auto opened = std::make_shared<Opened>();
        opened->ok = probe.Open(previewPath, &guard) && probe.Facts().hasVideo() && probe.DecodeNextFrame() &&
                     probe.CopyPicture(opened->picture) && probe.DecodeNextFrame();
        const MediaFacts& facts = probe.Facts();
        if (opened->ok && facts.sampleAspectNum > 0 && facts.sampleAspectDen > 0) {
            opened->sampleAspectNum = facts.sampleAspectNum;
            opened->sampleAspectDen = facts.sampleAspectDen;
        }
        if (!opened->ok) probe.Close();
        return [this, generation, opened] {
            if (generation == readGeneration_) OnOpened(*opened);
        };
    });
}

void TPreviewDialog::OnOpened(Opened& opened) {
    // Both boxes show stored pixels of this file (the result keeps their
    // shape): each draws them at the file's displayed shape.
    const double pixelAspect = opened.sampleAspectNum / static_cast<double>(opened.sampleAspectDen);
    sourceBox->SetPixelAspect(pixelAspect);
    Image->SetPixelAspect(pixelAspect);
    if (!opened.ok) {
        opening_ = false;
        reject();
        return;
    }
    previewOpen_ = true;
    PreviewFrame() = std::move(opened.picture);
    EnableControls(true);
    ShowOpened();
    // Only now: showing takes a round of pending events (the refresh's).
    opening_ = false;
}

void TPreviewDialog::StartPreview() {
    // The result shows at once, not only with the first tick.
    if (PREVIEW_CHECK->isChecked()) previewTimer->start();
    else previewTimer->stop();
    Refresh();
}

void TPreviewDialog::SourceBoxResizing() {
    // Bounded: one round of pending events (the resize's paints); nothing waited for.
    QApplication::processEvents();
    if (!previewTimer->isActive()) Refresh();
}

void TPreviewDialog::OnPreviewTimer() {
    if (refreshBusy_ || tickPending_ || !previewOpen_ || !reader_) return;
    tickPending_ = true;
    const std::uint64_t generation = readGeneration_;
    reader_->Post([this, generation](Probe& probe, ReadGuard& guard) -> std::function<void()> {
        auto tick = std::make_shared<Tick>();
        probe.DecodeNextFrame();
        tick->copied = probe.CopyPicture(tick->picture);
        tick->nextDecoded = probe.DecodeNextFrame();
        // The end of the file: start again from the beginning.
        for (int attempt = 0; !tick->nextDecoded && attempt < kPreviewRetries && !guard.Cancelled(); ++attempt) {
            if (probe.EndOfStream()) probe.SeekToStart();
            if (probe.DecodeNextFrame()) {
                tick->restarted = true;
                break;
            }
        }
        return [this, generation, tick] {
            if (generation == readGeneration_) OnTick(*tick);
        };
    });
}

void TPreviewDialog::OnTick(Tick& tick) {
    if (refreshBusy_) {
        // A refresh is taking its round of pending events: the tick shows
        // after it, not inside it.
        QMetaObject::invokeMethod(
            this, [this, generation = readGeneration_, keep = std::make_shared<Tick>(std::move(tick))] {
                if (generation == readGeneration_) OnTick(*keep);
            },
            Qt::QueuedConnection);
        return;
    }
    tickPending_ = false;
    BgrBitmap& frame = PreviewFrame();
    if (tick.copied) frame = std::move(tick.picture);
    if (ShowsTickFrameAtOnce()) sourceBox->SetPicture(frame);
    if (tick.nextDecoded) {
        if (!ShowsTickFrameAtOnce()) sourceBox->SetPicture(frame);
        Refresh();
        return;
    }
    if (!previewTimer->isActive()) return;
    if (tick.restarted) {
        if (ShowsTickFrameAtOnce()) sourceBox->update();
        return;
    }
    // Nothing more comes out of this file: the preview stops instead of
    // trying for ever.
    PREVIEW_CHECK->setChecked(false);
}

void TPreviewDialog::OnStalled() {
    const bool wasOpening = opening_;
    GiveUpReading();
    ShowMessage(this, MessageKind::Warning, DoesNotAnswerText(previewPath_));
    if (wasOpening) reject();
    else PREVIEW_CHECK->setChecked(false);
}

void TPreviewDialog::GiveUpReading() {
    previewTimer->stop();
    reader_.reset();
    ++readGeneration_;
    opening_ = false;
    tickPending_ = false;
    previewOpen_ = false;
}

void TPreviewDialog::EnableControls(bool enabled) {
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != button_cancel) control->setEnabled(enabled);
    }
}

void TPreviewDialog::PREVIEW_CHECKClick() {
    if (PREVIEW_CHECK->isChecked()) {
        if (previewOpen_) previewTimer->start();
    } else {
        previewTimer->stop();
    }
}

void TPreviewDialog::button_cancelClick() {
    previewTimer->stop();
    ForgetResult();
    reject();
}

void TPreviewDialog::done(int result) {
    GiveUpReading();
    if (result != QDialog::Accepted) ForgetResult();
    QDialog::done(result);
}

}  // namespace tessary
