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

    Image32 = Box(this, "Image32", 15, boxesTop);
    Image32->SetSelectionEnabled(true);
    Image = Box(this, "Image", 320, boxesTop);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);

    connect(Image32, &TPictureBox::selectionResizing, this, [this] { Image32Resizing(); });
    connect(Timer1, &QTimer::timeout, this, &TPreviewDialog::Timer1Timer);
}

void TPreviewDialog::AddPreviewCheck(const QRect& geometry) {
    PREVIEW_CHECK = new QCheckBox(QStringLiteral("Preview"), this);
    PREVIEW_CHECK->setObjectName(QStringLiteral("PREVIEW_CHECK"));
    PREVIEW_CHECK->setGeometry(geometry);
    PREVIEW_CHECK->setChecked(true);
    connect(PREVIEW_CHECK, &QCheckBox::toggled, this, &TPreviewDialog::PREVIEW_CHECKClick);
}

void TPreviewDialog::AddBottomButtons(int top) {
    bsSkinButton14 = PreviewDialogButton(this, "bsSkinButton14", QStringLiteral("Default"), QRect(15, top, 90, 27));
    Button_OK = PreviewDialogButton(this, "Button_OK", QStringLiteral("OK"), QRect(410, top, 90, 27));
    button_cancel = PreviewDialogButton(this, "button_cancel", QStringLiteral("Cancel"), QRect(510, top, 90, 27));
    connect(button_cancel, &QPushButton::clicked, this, &TPreviewDialog::button_cancelClick);
}

TPreviewDialog::~TPreviewDialog() {
    Timer1->stop();
    probe_.Close();
}

bool TPreviewDialog::OpenPreview(const std::string& previewPath, BgrBitmap& frame) {
    QApplication::processEvents();
    const bool opened = probe_.Open(previewPath) && probe_.Facts().hasVideo() && probe_.DecodeNextFrame() &&
                        probe_.CopyPicture(frame) && probe_.DecodeNextFrame();
    if (!opened) {
        Timer1->stop();
        probe_.Close();
    }
    return opened;
}

void TPreviewDialog::StartPreview() {
    // The result shows at once, not only with the first tick.
    if (PREVIEW_CHECK->isChecked()) Timer1->start();
    else Timer1->stop();
    Refresh();
}

void TPreviewDialog::Image32Resizing() {
    QApplication::processEvents();
    if (!Timer1->isActive()) Refresh();
}

void TPreviewDialog::Timer1Timer() {
    if (refreshBusy_) return;
    BgrBitmap& frame = PreviewFrame();
    probe_.DecodeNextFrame();
    probe_.CopyPicture(frame);
    if (ShowsTickFrameAtOnce()) Image32->SetPicture(frame);
    if (probe_.DecodeNextFrame()) {
        if (!ShowsTickFrameAtOnce()) Image32->SetPicture(frame);
        Refresh();
        return;
    }
    // The end of the file: start again from the beginning.
    for (int attempt = 0; attempt < kPreviewRetries; ++attempt) {
        QApplication::processEvents();
        if (!Timer1->isActive()) return;
        if (probe_.EndOfStream()) probe_.SeekToStart();
        if (probe_.DecodeNextFrame()) {
            if (ShowsTickFrameAtOnce()) Image32->update();
            return;
        }
    }
    // Nothing more comes out of this file: the preview stops instead of
    // trying for ever.
    PREVIEW_CHECK->setChecked(false);
}

void TPreviewDialog::PREVIEW_CHECKClick() {
    if (PREVIEW_CHECK->isChecked()) {
        if (probe_.IsOpen()) Timer1->start();
    } else {
        Timer1->stop();
    }
}

void TPreviewDialog::button_cancelClick() {
    Timer1->stop();
    ForgetResult();
    reject();
}

void TPreviewDialog::done(int result) {
    Timer1->stop();
    probe_.Close();
    if (result != QDialog::Accepted) ForgetResult();
    QDialog::done(result);
}

}  // namespace tessary
