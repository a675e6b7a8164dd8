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

// How long the slider's release waits for its seek to land before it goes on
// (resuming playback when the drag paused it).
inline constexpr int kSeekSettleLimitMs = 1000;

}  // namespace tessary
