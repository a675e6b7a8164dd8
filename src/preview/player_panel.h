#pragma once

#include <cstdint>

namespace tessary {

// The arithmetic of a player's seek slider, shared by the main window's
// panel and the clip dialog (which differ in the slider's length and the
// played bar's factor).
inline constexpr int kPanelSliderMaximum = 270;
inline constexpr double kPanelPlayedBarFactor = 0.11;

// Slider value for a playing position: maximum x position div duration
// (64-bit integers); 0 while the duration is not above 0.
int SliderValueForPosition(std::int64_t positionUs, std::int64_t durationUs, int sliderMaximum);
// The time a slider value seeks to: duration x value div maximum.
std::int64_t SeekTargetForSlider(std::int64_t durationUs, int value, int sliderMaximum);
// Width of the played-part bar: Round(v - v x factor), halves to even.
int PlayedBarWidth(int value, double factor);

// How many times, 10 ms apart, the slider's release waits for the position
// label to change before it gives up (about one second).
inline constexpr int kSeekSettleTries = 100;
inline constexpr int kSeekSettleStepMs = 10;

}  // namespace tessary
