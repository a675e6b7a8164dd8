/*
 * Maps times in microseconds onto the clip dialog's marker track and keeps ClipTrack's working
 * times and marker positions in step. Dragging turns a marker's pixel into a time at Step()
 * microseconds per pixel. Typed, taken and loaded times instead place the marker from the time
 * through MarkerLeftForTime. Every change ends in PlaceBar, so the selection bar follows the
 * markers. WriteClipToTask and ClipDetailTexts turn the finished start and end into task fields
 * and display rows.
 */
#include "edit/clip_track.h"

#include <algorithm>

#include "core/time_text.h"
#include "platform/text.h"

namespace tessary {

// Example: a file of 399,000,000 µs gives 1,000,000 µs per pixel; a quotient ending in .5 rounds
// to the even neighbour.
std::int64_t ClipStep(std::int64_t durationUs) {
    return RoundHalfEven(static_cast<double>(durationUs) / kTrackPositions);
}

int MarkerLeftForTime(std::int64_t timeUs, std::int64_t durationUs, int offset) {
    // A zero or negative duration would divide by zero below, so every time then sits at the
    // offset.
    if (durationUs <= 0) return offset;
    const double perPixel = static_cast<double>(durationUs) / kTrackPositions;
    // Example: 2,500,000 µs in a 399,000,000 µs file is 2.5 pixels, which rounds to 2, so the left
    // is 24 with the default offset of 22.
    return static_cast<int>(RoundHalfEven(static_cast<double>(timeUs) / perPixel)) + offset;
}

namespace {
// Typed or taken times may lie outside the file; their markers stay on the
// track.
int OnTrack(int left) { return std::clamp(left, kTrackFirstLeft, kTrackLastLeft); }
}  // namespace

void ClipTrack::PlaceBar() {
    // The bar starts 6 pixels right of the start marker, and barLeft + barWidth comes to endLeft +
    // 1.
    barLeft = startLeft + 6;
    barWidth = endLeft - startLeft - 5;
}

void ClipTrack::Reset() {
    startLeft = kTrackFirstLeft;
    endLeft = kTrackLastLeft;
    // These are set directly; PlaceBar with the markers at 22 and 421 would give width 394.
    barLeft = 28;
    barWidth = 395;
    startUs = 0;
    // The end is 399 whole steps, which can differ from durationUs: 1000 µs gives step 3 and an
    // end of 1197.
    endUs = kTrackPositions * Step();
}

void ClipTrack::Load(std::int64_t clipStartUs, std::int64_t clipEndUs) {
    startUs = clipStartUs;
    endUs = clipEndUs;
    startLeft = OnTrack(MarkerLeftForTime(startUs, durationUs));
    endLeft = MarkerLeftForTime(endUs, durationUs);
    // An end marker within 6 pixels of the start is placed again with offset 28, which draws it 6
    // pixels further right.
    if (endLeft < startLeft + 6) endLeft = MarkerLeftForTime(endUs, durationUs, kTrackFirstLeft + 6);
    // The upper bound never drops below the lower one; a start marker at 421 therefore puts the
    // end at 427, past the track.
    endLeft = std::clamp(endLeft, startLeft + 6, std::max(kTrackLastLeft, startLeft + 6));
    PlaceBar();
}

void ClipTrack::DragStart(int dx) {
    const int newLeft = startLeft + dx;
    // The move is taken only if it stays on the track and the markers were more than 6 apart; the
    // next line then restores a 7-pixel gap.
    if (newLeft > kTrackFirstLeft - 1 && startLeft < endLeft - 6) startLeft = newLeft;
    if (startLeft >= endLeft - 6) startLeft = endLeft - 7;
    // Dragged times fall on the step grid. Example: left 122 with a step of 1,000,000 gives
    // 100,000,000 µs.
    startUs = (startLeft - kTrackFirstLeft) * Step();
    PlaceBar();
}

void ClipTrack::DragEnd(int dx) {
    const int newLeft = endLeft + dx;
    if (newLeft < kTrackLastLeft + 1 && startLeft + 6 < endLeft) endLeft = newLeft;
    if (startLeft + 6 >= endLeft) endLeft = startLeft + 7;
    endUs = (endLeft - kTrackFirstLeft) * Step();
    PlaceBar();
}

bool ClipTrack::TypeStart(std::int64_t timeUs) {
    if (timeUs == -1 || timeUs >= endUs) return false;
    startUs = timeUs;
    // The typed time is kept exactly; only the marker is rounded to a pixel and clamped onto the
    // track.
    startLeft = OnTrack(MarkerLeftForTime(startUs, durationUs));
    PlaceBar();
    return true;
}

bool ClipTrack::TypeEnd(std::int64_t timeUs) {
    if (timeUs == -1 || timeUs <= startUs) return false;
    endUs = timeUs;
    endLeft = OnTrack(MarkerLeftForTime(endUs, durationUs));
    PlaceBar();
    return true;
}

bool ClipTrack::TakeStart(std::int64_t positionUs) {
    // A negative position is accepted here; its marker clamps to the track start.
    if (positionUs >= endUs) return false;
    startUs = positionUs;
    startLeft = OnTrack(MarkerLeftForTime(positionUs, durationUs));
    PlaceBar();
    return true;
}

bool ClipTrack::TakeEnd(std::int64_t positionUs) {
    if (positionUs <= startUs) return false;
    endUs = positionUs;
    // Unlike TypeEnd, this uses offset 28 and no clamp, so the marker sits 6 pixels right of the
    // time's pixel.
    endLeft = MarkerLeftForTime(positionUs, durationUs, kTrackFirstLeft + 6);
    PlaceBar();
    return true;
}

bool ClipTrack::PlaySelectionAfterStartMove() const {
    if (startLeft == kTrackFirstLeft && endLeft == kTrackLastLeft) return false;
    // Both ends at their limits means the whole file, which the line above refuses.
    return startLeft > kTrackFirstLeft;
}

bool ClipTrack::PlaySelectionAfterEndMove() const {
    if (startLeft == kTrackFirstLeft && endLeft == kTrackLastLeft) return false;
    return endLeft <= kTrackLastLeft - 1;
}

bool WriteClipToTask(TTree& task, std::int64_t startUs, std::int64_t endUs) {
    task.ClipStart = startUs;
    task.ClipEnd = endUs;
    // With both times zero, ClipStart and ClipEnd are still cleared, but HasClip and the size text
    // are left as they were.
    if (startUs == 0 && endUs == 0) return false;
    task.HasClip = true;
    // Microseconds become seconds: 30,000,000 µs gives 30.0.
    task.EstimatedSizeText =
        EstimatedSizeText(static_cast<double>(endUs - startUs) / 1000000.0, task.AudioBitrate, task.VideoBitrate);
    return true;
}

std::array<std::string, 3> ClipDetailTexts(std::int64_t startUs, std::int64_t endUs) {
    return {"StartTime = " + FormatMicroseconds(startUs), "EndTime   = " + FormatMicroseconds(endUs),
            "TotalTime = " + FormatMicroseconds(endUs - startUs)};
}

}  // namespace tessary
