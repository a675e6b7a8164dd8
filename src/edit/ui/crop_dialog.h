#pragma once

#include <optional>
#include <string>

#include "edit/tool_edits.h"
#include "edit/ui/preview_dialog.h"

class QSpinBox;

namespace tessary {

class TTrackEdit;
struct TTree;

// The crop tool ("Crop"): the file's picture with a selection on the left,
// the kept part on the right, the four edges in source pixels. Created once
// and reused; it reads the task it is shown for and hands its edit back on
// OK, leaving the writing to the caller.
class CropDialog : public TPreviewDialog {
    Q_OBJECT
public:
    explicit CropDialog(QWidget* parent = nullptr);

    // Shows the dialog modally on the file at previewPath for task (whose
    // stored selection it restores). The edit on OK; nothing on Cancel or
    // when the file shows no two pictures (the dialog then closes as soon as
    // that is known) or does not answer.
    std::optional<CropEdit> Execute(const TTree& task, const std::string& previewPath);

    // Controls (and those of TPreviewDialog).
    TTrackEdit* leftEdit;
    TTrackEdit* rightEdit;
    TTrackEdit* topEdit;
    TTrackEdit* bottomEdit;
    QSpinBox* edit_x;
    QSpinBox* edit_y;

    // Handlers.
    void FormActivate(const TTree& task, const std::string& previewPath);
    void Refresh() override;
    void EditChange(TTrackEdit* edit);
    void SourceBoxResizing() override;
    void OnDefaultClicked();
    void Button_OKClick();

    // State, for tests.
    const BgrBitmap& shownFrame() const { return shown_; }
    PixelRect lastRefresh() const { return lastBox_; }

protected:
    void ShowOpened() override;
    BgrBitmap& PreviewFrame() override { return shown_; }
    bool ShowsTickFrameAtOnce() const override { return true; }
    void ForgetResult() override { result_.reset(); }

private:
    void SetEdgeField(TTrackEdit* edit, int value);

    std::optional<PixelRect> storedSelection_;  // of the task shown, restored once the file is open

    BgrBitmap shown_;       // the frame sourceBox shows
    BgrBitmap cropped_;     // the kept part, shown in Image
    PixelRect lastBox_;     // source edges of the last refresh
    // Edges typed or stepped in the fields: they are the selection until the
    // selection is moved by the mouse or "Default" (the box's pixels are
    // coarser than the source's, so the selection alone cannot hold them).
    std::optional<PixelRect> typedEdges_;
    std::optional<CropEdit> result_;
};

}  // namespace tessary
