/*
 * Steps the splash fade. OnShow resets the state, each step tick returns the present opacity
 * before moving it, and a mouse button either jumps to full opacity or ends the hold.
 */
#include "app/splash_fade.h"

namespace tessary {

void SplashFade::OnShow() {
    stepOn_ = true;
    holdOn_ = false;
    opacity_ = 0;
    fadingOut_ = false;
    close_ = false;
}

int SplashFade::OnStepTick() {
    if (opacity_ > 255) {
        opacity_ = 255;
        stepOn_ = false;
        holdOn_ = true;
    }
    // The mask keeps the returned value in 0..255 while the counter runs past either end.
    const int applied = opacity_ & 0xff;
    if (fadingOut_) opacity_ -= 10;
    else opacity_ += 15;
    if (opacity_ < 0) close_ = true;
    return applied;
}

void SplashFade::OnHoldTick() {
    fadingOut_ = true;
    holdOn_ = false;
    stepOn_ = true;
}

void SplashFade::OnMouseButton() {
    immediate_ = -1;
    if (stepOn_ && !fadingOut_) {
        opacity_ = 255;
        stepOn_ = false;
        holdOn_ = true;
        immediate_ = 255;
    } else if (holdOn_) {
        OnHoldTick();
    }
}

}  // namespace tessary
