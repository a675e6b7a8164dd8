#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "edit/tool_edits.h"
#include "platform/bitmap.h"
#include "platform/media/probe.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace tessary {

class FrameEffects;
class TPictureBox;
struct TTree;

// The effects tool ("Effect"): the file's picture with a selection for the
// region on the left, the picture with the effects in the region on the
// right, twelve tabs of effect values. Created once and reused; it works on
// the program's effect state (scratch lines and the film texture, which the
// caller opens before and closes after) and hands its edit back on OK.
class TForm_effect : public QDialog {
    Q_OBJECT
public:
    explicit TForm_effect(FrameEffects& effects, QWidget* parent = nullptr);
    ~TForm_effect() override;

    // Shows the dialog modally on the file at previewPath for task (whose
    // values and stored region it starts from). The edit on OK; nothing on
    // Cancel or when the file shows no two pictures (the dialog then closes
    // at once).
    std::optional<EffectEdit> Execute(const TTree& task, const std::string& previewPath);

    // Controls. The tabs, their fields, sliders and "Restore" buttons are
    // listed in tab order (Brightness, Contrast, Saturation, Mosaic, Blur,
    // Sharpen, Emboss, Noise, Old Film, Red, Green, Blue) and also reachable
    // by their own names.
    TPictureBox* Image32;
    TPictureBox* Image;
    QPushButton* bsSkinButton6;  // "Restore" under the left box
    QCheckBox* PREVIEW_CHECK;
    QTabWidget* bsSkinPageControl1;
    std::array<QSpinBox*, 12> fields{};
    std::array<QSlider*, 12> sliders{};
    std::array<QPushButton*, 12> restoreButtons{};
    std::array<QLabel*, 12> labels{};
    QPushButton* bsSkinButton14;  // "Default"
    QPushButton* Button_OK;
    QPushButton* button_cancel;
    QTimer* Timer1;

    // Handlers.
    bool FormActivate(const TTree& task, const std::string& previewPath);
    void Refresh();
    void SliderChange(int tab);
    void FieldChange(int tab);
    void Image32Resizing();
    void bsSkinButton6Click();
    void RestoreClick(int tab);
    void bsSkinButton14Click();
    void Timer1Timer();
    void PREVIEW_CHECKClick();
    void Button_OKClick();
    void button_cancelClick();

    // The slider of an effect value, whatever its tab.
    QSlider* SliderOf(std::int32_t EffectSettings::*setting) const;
    EffectSettings SliderValues() const;

    // State, for tests.
    const BgrBitmap& currentFrame() const { return current_; }
    const BgrBitmap& shownFrame() const { return shown_; }
    PixelRect lastRegion() const { return lastRegion_; }
    bool wholeFrame() const { return wholeFrame_; }
    bool BusyFlag = false;

protected:
    void done(int result) override;

private:
    FrameEffects& effects_;
    Probe probe_;
    BgrBitmap current_;   // the current frame, shown on the left
    BgrBitmap shown_;     // the current frame with the effects, on the right
    PixelRect lastRegion_;
    bool wholeFrame_ = false;
    bool activated_ = false;
    bool refreshBusy_ = false;
    std::optional<EffectEdit> result_;
};

}  // namespace tessary
