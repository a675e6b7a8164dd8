/*
 * Converts between a playing position in microseconds and a seek slider's value, and sizes the
 * played bar; the first two multiply in 64 bits before dividing, so each truncates once, at the
 * end.
 */
#include "preview/seek_arithmetic.h"

#include "platform/text.h"

namespace tessary {

int SliderValueForPosition(std::int64_t positionUs, std::int64_t durationUs, int sliderMaximum) {
    if (durationUs <= 0) return 0;
    return static_cast<int>(static_cast<std::int64_t>(sliderMaximum) * positionUs / durationUs);
}

std::int64_t SeekTargetForSlider(std::int64_t durationUs, int value, int sliderMaximum) {
    if (sliderMaximum <= 0) return 0;
    return durationUs * value / sliderMaximum;
}

int PlayedBarWidth(int value, double factor) {
    return static_cast<int>(RoundHalfEven(value - value * factor));
}

}  // namespace tessary
