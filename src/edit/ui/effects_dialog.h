#pragma once

#include <array>
#include <optional>
#include <string>

#include "edit/tool_edits.h"
#include "edit/ui/preview_dialog.h"

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace tessary {

class FrameEffects;
struct TTree;

// The effects tool ("Effect"): the file's picture with a selection for the
// region on the left, the picture with the effects in the region on the
// right, twelve tabs of effect values. Created once and reused; it works on
// the program's effect state (scratch lines and the film texture, which the
// caller opens before and closes after) and hands its edit back on OK.
class EffectsDialog : public TPreviewDialog {
    Q_OBJECT
public:
    explicit EffectsDialog(FrameEffects& effects, QWidget* parent = nullptr);

    // Shows the dialog modally on the file at previewPath for task (whose
    // values and stored region it starts from). The edit on OK; nothing on
    // Cancel or when the file shows no two pictures (the dialog then closes
    // as soon as that is known) or does not answer.
    std::optional<EffectEdit> Execute(const TTree& task, const std::string& previewPath);

    // Controls. The tabs, their fields, sliders and "Restore" buttons are
    // listed in tab order (Brightness, Contrast, Saturation, Mosaic, Blur,
    // Sharpen, Emboss, Noise, Old Film, Red, Green, Blue) and also reachable
    // by their own names. The boxes, "Preview", "Default", OK and Cancel are
    // those of TPreviewDialog.
    QPushButton* restoreRegionButton;  // "Restore" under the left box
    QTabWidget* effectTabs;
    std::array<QSpinBox*, 12> fields{};
    std::array<QSlider*, 12> sliders{};
    std::array<QPushButton*, 12> restoreButtons{};
    std::array<QLabel*, 12> labels{};

    // Handlers.
    void FormActivate(const TTree& task, const std::string& previewPath);
    void Refresh() override;
    void SliderChange(int tab);
    void FieldChange(int tab);
    void OnRestoreRegionClicked();
    void RestoreClick(int tab);
    void OnDefaultClicked();
    void Button_OKClick();

    // The slider of an effect value, whatever its tab.
    QSlider* SliderOf(std::int32_t EffectSettings::*setting) const;
    EffectSettings SliderValues() const;

    // State, for tests.
    const BgrBitmap& currentFrame() const { return current_; }
    const BgrBitmap& shownFrame() const { return shown_; }
    PixelRect lastRegion() const { return lastRegion_; }
    bool wholeFrame() const { return wholeFrame_; }

protected:
    void ShowOpened() override;
    BgrBitmap& PreviewFrame() override { return current_; }
    bool ShowsTickFrameAtOnce() const override { return false; }
    void ForgetResult() override { result_.reset(); }

private:
    FrameEffects& effects_;
    BgrBitmap current_;   // the current frame, shown on the left
    BgrBitmap shown_;     // the current frame with the effects, on the right
    PixelRect lastRegion_;
    bool wholeFrame_ = false;
    bool activated_ = false;
    // Of the task shown, taken up once the file is open.
    std::optional<PixelRect> storedRegion_;
    EffectSettings storedValues_;
    std::optional<EffectEdit> result_;
};

}  // namespace tessary
