#pragma once

#include <QDialog>
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmap.h"

class QCheckBox;
class QPushButton;
class QTimer;

namespace tessary {

class DialogReader;
class TPictureBox;

// What the crop and effects dialogs share: the file's picture with a
// selection in sourceBox on the left, the result in Image on the right, a
// preview that plays every second frame of the file ("Preview", previewTimer),
// "Default", OK and Cancel, and a reader of their own that holds the file
// while the dialog shows. Each dialog refreshes the result in its own way.
//
// The file is opened and decoded on the reader's thread, never on the
// dialog's: the dialog shows at once with only Cancel enabled and fills in
// when the first picture comes. A file that shows no two pictures closes
// the dialog; one that gives no sign of life for the read deadline is named
// as a file that does not answer, and the dialog closes (while opening) or
// its preview stops (while playing). Cancel gives a read up at once.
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

    // Whether the file is being opened, or a preview tick decoded.
    bool Reading() const { return opening_ || tickPending_; }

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

    // Starts opening the file: its first picture goes to PreviewFrame(),
    // the next one is decoded, and then ShowOpened() runs. When the file
    // shows no two pictures the dialog closes without a word.
    void OpenPreview(const std::string& previewPath);
    // The file is open and its first picture in PreviewFrame(): the dialog
    // shows it and its own fields, and calls StartPreview().
    virtual void ShowOpened() = 0;
    // Plays the preview when "Preview" is checked; refreshes once in any case.
    void StartPreview();
    // The frame the first picture and each preview tick go into.
    virtual BgrBitmap& PreviewFrame() = 0;
    // Whether a tick shows its frame on the left before it knows that the
    // next one decodes (the crop dialog), or only then (the effects dialog).
    virtual bool ShowsTickFrameAtOnce() const = 0;
    // The edit is dropped: the dialog was cancelled.
    virtual void ForgetResult() = 0;
    void done(int result) override;

    bool refreshBusy_ = false;

private:
    struct Opened;
    struct Tick;
    void OnOpened(Opened& opened);
    void OnTick(Tick& tick);
    // The read in progress gave no sign of life for the read deadline.
    void OnStalled();
    // Every control but Cancel is enabled only once the file is open.
    void EnableControls(bool enabled);
    void GiveUpReading();

    std::unique_ptr<DialogReader> reader_;
    std::string previewPath_;
    std::uint64_t readGeneration_ = 0;  // results of reads before the last open are dropped
    bool opening_ = false;
    bool tickPending_ = false;
    bool previewOpen_ = false;  // the file is open and yields pictures
};

// A button of these dialogs: Enter in a field never presses it.
QPushButton* PreviewDialogButton(QWidget* owner, const char* name, const QString& text, const QRect& geometry);

}  // namespace tessary
