#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tessary {

// What the progress dialog shows, computed from the converter's notifications
// without touching a window.

// "Current Clip [i+1/n]: " + output path, shortened to at most 63 characters
// (plus ".." when cut): the innermost folder names give way to a single ".."
// one after another; only when that is not enough is the text cut.
// With `fits`, the text is also shortened, by the same rule, until fits says
// it fits (the label's width); when dropping folders is not enough, it is cut
// with "..".
std::string ShortenedDisplayText(int taskIndex, int taskCount, const std::string& outFileName,
                                 const std::function<bool(const std::string&)>& fits = {});

// The figures of one progress notification.
struct ProgressFigures {
    bool known = false;      // false when the total is unknown (<= 0)
    int current = 0;         // current gauge, percent
    int total = 0;           // total gauge, percent
    int trayPicture = 0;     // 0..10, tenths of the run
};
ProgressFigures ComputeProgress(std::int64_t currentUs, std::int64_t totalUs, int taskIndex,
                                int taskCount);

// "hh:mm:ss" with hours not wrapped at 24.
std::string ClockText(std::int64_t microseconds);
inline constexpr const char* kUnknownClock = "??:??:??";

// Remaining time from the total gauge: -1 when it cannot be told yet.
// lastRemainingUs is returned unchanged when the gauge is already full.
std::int64_t RemainingTime(int gaugeMaximum, int gaugeValue, std::int64_t elapsedUs,
                           std::int64_t lastRemainingUs);

// The "Converting" animation: the gauge text for dots counter 1..4.
std::string AnimationText(int dots);
inline int NextDots(int dots) { return dots >= 4 ? 1 : dots + 1; }
// The current gauge's value while animating.
inline int NextAnimationValue(int value) { return value >= 99 ? 1 : value + 1; }
// The animation runs until the first percentage has been shown.
bool AnimationRuns(const std::string& currentGaugeText);

// Where the progress dialog's run is; its main button says what a press does
// next.
enum class RunDialogState {
    BeforeStart,  // "Start": queued, the run begins when the dialog shows
    Converting,   // "Pause"
    Paused,       // "Resume"
    Finished,     // "Finish": the run is over, a press closes the dialog
};
const char* RunButtonCaption(RunDialogState state);
// The tray menu's pause entry: what it does next while the run goes on.
inline const char* TrayPauseCaption(RunDialogState state) {
    return state == RunDialogState::Paused ? "Resume" : "Pause";
}

// Where a preview picture is drawn inside the preview area: stretched to the
// full width or height, centred, the margins left as they are.
struct PreviewRect {
    bool draw = false;
    int left = 0, top = 0, right = 0, bottom = 0;
};
PreviewRect FitPreview(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

}  // namespace tessary
