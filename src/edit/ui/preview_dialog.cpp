#include "edit/ui/preview_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "edit/ui/picture_box.h"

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
    probe_.Close();
}

bool TPreviewDialog::OpenPreview(const std::string& previewPath, BgrBitmap& frame) {
    // Bounded: the dialog's pending paint, before the picture is read.
    QApplication::processEvents();
    const bool opened = probe_.Open(previewPath) && probe_.Facts().hasVideo() && probe_.DecodeNextFrame() &&
                        probe_.CopyPicture(frame) && probe_.DecodeNextFrame();
    // Both boxes show stored pixels of this file (the result keeps their
    // shape): each draws them at the file's displayed shape.
    const MediaFacts& facts = probe_.Facts();
    const double pixelAspect = opened && facts.sampleAspectNum > 0 && facts.sampleAspectDen > 0
                                   ? facts.sampleAspectNum / static_cast<double>(facts.sampleAspectDen)
                                   : 1.0;
    sourceBox->SetPixelAspect(pixelAspect);
    Image->SetPixelAspect(pixelAspect);
    if (!opened) {
        previewTimer->stop();
        probe_.Close();
    }
    return opened;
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
    if (refreshBusy_) return;
    BgrBitmap& frame = PreviewFrame();
    probe_.DecodeNextFrame();
    probe_.CopyPicture(frame);
    if (ShowsTickFrameAtOnce()) sourceBox->SetPicture(frame);
    if (probe_.DecodeNextFrame()) {
        if (!ShowsTickFrameAtOnce()) sourceBox->SetPicture(frame);
        Refresh();
        return;
    }
    // The end of the file: start again from the beginning.
    for (int attempt = 0; attempt < kPreviewRetries; ++attempt) {
        // Bounded: kPreviewRetries rounds of pending events; a Close among
        // them stops the timer, which ends the loop below.
        QApplication::processEvents();
        if (!previewTimer->isActive()) return;
        if (probe_.EndOfStream()) probe_.SeekToStart();
        if (probe_.DecodeNextFrame()) {
            if (ShowsTickFrameAtOnce()) sourceBox->update();
            return;
        }
    }
    // Nothing more comes out of this file: the preview stops instead of
    // trying for ever.
    PREVIEW_CHECK->setChecked(false);
}

void TPreviewDialog::PREVIEW_CHECKClick() {
    if (PREVIEW_CHECK->isChecked()) {
        if (probe_.IsOpen()) previewTimer->start();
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
    previewTimer->stop();
    probe_.Close();
    if (result != QDialog::Accepted) ForgetResult();
    QDialog::done(result);
}

}  // namespace tessary
