#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "edit/tool_edits.h"
#include "platform/bitmap.h"
#include "platform/media/probe.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTimer;

namespace tessary {

class TPictureBox;
class TTrackEdit;
struct TTree;

// The crop tool ("Crop"): the file's picture with a selection on the left,
// the kept part on the right, the four edges in source pixels. Created once
// and reused; it reads the task it is shown for and hands its edit back on
// OK, leaving the writing to the caller.
class TForm_crop : public QDialog {
    Q_OBJECT
public:
    explicit TForm_crop(QWidget* parent = nullptr);
    ~TForm_crop() override;

    // Shows the dialog modally on the file at previewPath for task (whose
    // stored selection it restores). The edit on OK; nothing on Cancel or
    // when the file shows no two pictures (the dialog then closes at once).
    std::optional<CropEdit> Execute(const TTree& task, const std::string& previewPath);

    // Controls.
    TPictureBox* Image32;
    TPictureBox* Image;
    QCheckBox* PREVIEW_CHECK;
    TTrackEdit* edit1;  // left
    TTrackEdit* edit2;  // right
    TTrackEdit* edit3;  // top
    TTrackEdit* edit4;  // bottom
    QSpinBox* edit_x;
    QSpinBox* edit_y;
    QPushButton* bsSkinButton14;  // "Default"
    QPushButton* Button_OK;
    QPushButton* button_cancel;
    QTimer* Timer1;

    // Handlers.
    bool FormActivate(const TTree& task, const std::string& previewPath);
    void Refresh();
    void EditChange(TTrackEdit* edit);
    void Image32Resizing();
    void bsSkinButton14Click();
    void Timer1Timer();
    void PREVIEW_CHECKClick();
    void Button_OKClick();
    void button_cancelClick();

    // State, for tests.
    const BgrBitmap& shownFrame() const { return shown_; }
    PixelRect lastRefresh() const { return lastBox_; }
    bool BusyFlag = false;

protected:
    void done(int result) override;

private:
    void SetEdgeField(TTrackEdit* edit, int value);

    Probe probe_;
    BgrBitmap shown_;       // the frame Image32 shows
    BgrBitmap cropped_;     // the kept part, shown in Image
    PixelRect lastBox_;     // source edges of the last refresh
    // Edges typed or stepped in the fields: they are the selection until the
    // selection is moved by the mouse or "Default" (the box's pixels are
    // coarser than the source's, so the selection alone cannot hold them).
    std::optional<PixelRect> typedEdges_;
    bool refreshBusy_ = false;
    std::optional<CropEdit> result_;
};

}  // namespace tessary
