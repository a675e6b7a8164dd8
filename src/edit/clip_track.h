#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/task_record.h"

namespace tessary {

// The clip dialog's marker track: two markers whose left positions (dialog
// pixels) stand for times, 399 positions spanning the file. Plain values; the
// dialog draws them.
inline constexpr int kTrackFirstLeft = 22;   // start marker at time 0
inline constexpr int kTrackLastLeft = 421;   // end marker at the whole file
inline constexpr int kTrackPositions = 399;
// The clip dialog's own seek slider and played bar.
inline constexpr int kClipSliderMaximum = 406;
inline constexpr double kClipPlayedBarFactor = 0.075;

// Microseconds per pixel: Round(duration / 399), halves to even.
std::int64_t ClipStep(std::int64_t durationUs);
// Left of a marker for time t: Round(t / (duration / 399)) + offset.
int MarkerLeftForTime(std::int64_t timeUs, std::int64_t durationUs, int offset = kTrackFirstLeft);

struct ClipTrack {
    std::int64_t durationUs = 0;
    std::int64_t startUs = 0;  // working start
    std::int64_t endUs = 0;    // working end
    int startLeft = kTrackFirstLeft;
    int endLeft = kTrackLastLeft;

    std::int64_t Step() const { return ClipStep(durationUs); }
    std::int64_t LengthUs() const { return endUs - startUs; }
    // The selection bar: after a move it lies between the markers; the
    // whole file shows it at 28, 395 wide.
    int barLeft = 28;
    int barWidth = 395;
    int BarLeft() const { return barLeft; }
    int BarWidth() const { return barWidth; }

    // The whole file: markers at the ends, 0 .. 399 x step.
    void Reset();
    // A stored clip: times as given, markers from them; an end marker that
    // would fall within 6 pixels of the start marker is drawn 6 further right.
    void Load(std::int64_t clipStartUs, std::int64_t clipEndUs);

    // Dragging by dx pixels; the markers keep 7 pixels apart and stay on the
    // track. The working time follows the marker.
    void DragStart(int dx);
    void DragEnd(int dx);
    // Typed times: false (nothing changed) when the text was not a time
    // (-1) or would put the start at or after the end (the end at or before
    // the start).
    bool TypeStart(std::int64_t timeUs);
    bool TypeEnd(std::int64_t timeUs);
    // The playing position taken as start (when before the end) or as end
    // (when after the start); false when nothing changed.
    bool TakeStart(std::int64_t positionUs);
    bool TakeEnd(std::int64_t positionUs);

    // Whether "play the selection" is enabled after a start move, an end
    // move: never while the markers stand at both ends.
    bool PlaySelectionAfterStartMove() const;
    bool PlaySelectionAfterEndMove() const;

private:
    void PlaceBar();
};

// What OK writes into the task: ClipStart and ClipEnd always; when either is
// non-zero also HasClip and the estimated size. True when a clip results
// (the "Clip" rows are then due).
bool WriteClipToTask(TTree& task, std::int64_t startUs, std::int64_t endUs);
// The three detail rows under the "Clip" header.
std::array<std::string, 3> ClipDetailTexts(std::int64_t startUs, std::int64_t endUs);

}  // namespace tessary
