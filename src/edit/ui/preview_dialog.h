#pragma once

#include <QDialog>
#include <QRect>
#include <string>

#include "platform/bitmap.h"
#include "platform/media/probe.h"

class QCheckBox;
class QPushButton;
class QTimer;

namespace tessary {

class TPictureBox;

// What the crop and effects dialogs share: the file's picture with a
// selection in sourceBox on the left, the result in Image on the right, a
// preview that plays every second frame of the file ("Preview", previewTimer),
// "Default", OK and Cancel, and a probe of their own that holds the file
// while the dialog shows. Each dialog refreshes the result in its own way.
class TPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ~TPreviewDialog() override;

    // Controls.
    TPictureBox* sourceBox = nullptr;
    TPictureBox* Image = nullptr;
    QCheckBox* PREVIEW_CHECK = nullptr;
    QPushButton* defaultButton = nullptr;  // "Default"
    QPushButton* Button_OK = nullptr;
    QPushButton* button_cancel = nullptr;
    QTimer* previewTimer = nullptr;

    // Handlers.
    virtual void Refresh() = 0;
    virtual void SourceBoxResizing();
    void OnPreviewTimer();
    void PREVIEW_CHECKClick();
    void button_cancelClick();

    // Set while the dialog itself writes its fields: their change handlers
    // do nothing then.
    bool BusyFlag = false;

protected:
    // The dialog with its two boxes at boxesTop. The dialog adds "Preview"
    // and the bottom row of buttons where they come in its focus order.
    TPreviewDialog(const char* objectName, const char* caption, QSize size, int boxesTop, QWidget* parent);
    void AddPreviewCheck(const QRect& geometry);
    // "Default", OK and Cancel.
    void AddBottomButtons(int top);

    // Opens the file and decodes its first picture into frame, and the next
    // one: false when the file shows no two pictures (the probe is closed
    // again then).
    bool OpenPreview(const std::string& previewPath, BgrBitmap& frame);
    // Plays the preview when "Preview" is checked; refreshes once in any case.
    void StartPreview();
    // The frame each preview tick decodes into.
    virtual BgrBitmap& PreviewFrame() = 0;
    // Whether a tick shows its frame on the left before it knows that the
    // next one decodes (the crop dialog), or only then (the effects dialog).
    virtual bool ShowsTickFrameAtOnce() const = 0;
    // The edit is dropped: the dialog was cancelled.
    virtual void ForgetResult() = 0;
    void done(int result) override;

    Probe probe_;
    bool refreshBusy_ = false;
};

// A button of these dialogs: Enter in a field never presses it.
QPushButton* PreviewDialogButton(QWidget* owner, const char* name, const QString& text, const QRect& geometry);

}  // namespace tessary
