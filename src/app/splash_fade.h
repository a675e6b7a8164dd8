#pragma once

namespace tessary {

// The splash picture's fade: an opacity counter that rises by 15 every step
// until it passes 255, holds, then falls by 10 every step until it drops
// below 0, when the splash closes. The window runs the two timers this
// state switches on and off.
class SplashFade {
public:
    void OnShow();
    // A step-timer tick. Returns the opacity (0..255) to apply.
    int OnStepTick();
    void OnHoldTick();
    // A mouse press or release on the picture: fade in at once, or cut the
    // hold short.
    void OnMouseButton();

    int opacity() const { return opacity_; }
    bool fadingOut() const { return fadingOut_; }
    bool stepTimerOn() const { return stepOn_; }
    bool holdTimerOn() const { return holdOn_; }
    bool closeRequested() const { return close_; }
    // Opacity to apply at once after OnMouseButton (-1: none).
    int immediateOpacity() const { return immediate_; }

private:
    int opacity_ = 0;
    bool fadingOut_ = false;
    bool stepOn_ = false;
    bool holdOn_ = false;
    bool close_ = false;
    int immediate_ = -1;
};

}  // namespace tessary
