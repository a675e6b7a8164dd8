/*
 * Tests ClipTrack, which maps a clip's start and end in microseconds onto two markers on a track
 * whose left end is pixel 22 and whose end marker rests 399 pixels further on. Reset spreads the
 * whole file over 399 steps of the rounded step. Load and the Type and Take calls turn times into
 * marker places. The Drag calls move markers by pixels while keeping them on the track and at
 * least 7 pixels apart. WriteClipToTask stores the chosen range in a task record, and
 * ClipDetailTexts describes it.
 */
#include <gtest/gtest.h>

#include "edit/clip_track.h"

namespace tessary {
namespace {

// The duration must be set before Reset, since Reset derives the step and the whole-file markers
// from it.
ClipTrack Track(std::int64_t durationUs) {
    ClipTrack track;
    track.durationUs = durationUs;
    track.Reset();
    return track;
}

TEST(ClipTrack, WholeFileIs399StepsOfTheRoundedStep) {
    struct Case {
        std::int64_t duration;
        std::int64_t step;
    } cases[] = {{10000000, 25063}, {399, 1}, {598, 1}, {199, 0}, {150, 0}, {200, 1}, {60000000, 150376}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        const ClipTrack track = Track(c.duration);
        EXPECT_EQ(track.Step(), c.step);
        EXPECT_EQ(track.startUs, 0);
        EXPECT_EQ(track.endUs, 399 * c.step);
        EXPECT_EQ(track.startLeft, 22);
        EXPECT_EQ(track.endLeft, 421);
        // In every case the bar starts 6 pixels right of the start marker.
        EXPECT_EQ(track.BarLeft(), 28);
        EXPECT_EQ(track.BarWidth(), 395);
    }
}

TEST(ClipTrack, OkWithoutTouchingStoresTheWholeFileAndUnder200MicrosecondsStoresNothing) {
    TTree task;
    task.AudioBitrate = 128000;
    task.VideoBitrate = 1200000;
    ClipTrack track = Track(10000000);
    // With the markers left where Reset put them, the whole range is written. The estimated size
    // comes from its length in seconds and the two bitrates.
    EXPECT_TRUE(WriteClipToTask(task, track.startUs, track.endUs));
    EXPECT_TRUE(task.HasClip);
    EXPECT_EQ(task.ClipStart, 0);
    EXPECT_EQ(task.ClipEnd, 399 * 25063);
    EXPECT_EQ(task.EstimatedSizeText, EstimatedSizeText(399 * 25063 / 1e6, 128000, 1200000));
    const auto rows = ClipDetailTexts(task.ClipStart, task.ClipEnd);
    EXPECT_EQ(rows[0], "StartTime = 00:00:00.000");
    // 10000137 us shows as 10.000 because the milliseconds are cut.
    EXPECT_EQ(rows[1], "EndTime   = 00:00:10.000");
    EXPECT_EQ(rows[2], "TotalTime = 00:00:10.000");

    TTree tiny;
    tiny.EstimatedSizeText = "1.00 MB";
    // A 150 us file has step 0, so start and end are both 0. The write is refused, and the task's
    // flag and size text stay as they were.
    ClipTrack small = Track(150);
    EXPECT_FALSE(WriteClipToTask(tiny, small.startUs, small.endUs));
    EXPECT_FALSE(tiny.HasClip);
    EXPECT_EQ(tiny.EstimatedSizeText, "1.00 MB");
}

TEST(ClipTrack, StoredClipPlacesTheMarkersAndKeepsTheEndClearOfTheStart) {
    ClipTrack track;
    track.durationUs = 10000000;
    // Load places each marker from its time with the unrounded step 1e7 / 399, rounding to the
    // nearest pixel.
    track.Load(2500000, 7500000);
    EXPECT_EQ(track.startUs, 2500000);
    EXPECT_EQ(track.endUs, 7500000);
    EXPECT_EQ(track.startLeft, 22 + 100);  // Round(2.5e6 / (1e7 / 399)) = Round(99.75)
    EXPECT_EQ(track.endLeft, 22 + 299);    // Round(299.25)
    // An end within 6 pixels of the start is drawn 6 further right.
    track.Load(5000000, 5050000);
    EXPECT_EQ(track.startLeft, 22 + 200);  // Round(199.5) = 200 (halves to even)
    EXPECT_EQ(track.endLeft, 28 + 201);    // Round(201.495) + 22 would be within 6 of the start
}

TEST(ClipTrack, DraggingKeepsTheMarkersSevenPixelsApartAndOnTheTrack) {
    ClipTrack track = Track(10000000);
    track.DragStart(-30);  // cannot go left of the track
    EXPECT_EQ(track.startLeft, 22);
    track.DragStart(100);
    EXPECT_EQ(track.startLeft, 122);
    // A dragged marker's time is its pixel offset from 22 times the rounded step.
    EXPECT_EQ(track.startUs, 100 * 25063);
    track.DragStart(400);  // onto the end marker: stops 7 pixels before it
    EXPECT_EQ(track.startLeft, 421 - 7);
    EXPECT_EQ(track.startUs, (421 - 7 - 22) * 25063);
    track.DragEnd(30);  // cannot go right of the track
    EXPECT_EQ(track.endLeft, 414 + 7);
    track.DragEnd(-50);  // cannot pass the start marker + 7
    EXPECT_EQ(track.endLeft, 414 + 7);
    track.DragStart(-200);
    // From 414, moving 200 to the left gives 214. The end then cannot go below 214 + 7.
    EXPECT_EQ(track.startLeft, 214);
    track.DragEnd(-300);
    EXPECT_EQ(track.endLeft, 214 + 7);
    EXPECT_EQ(track.endUs, (214 + 7 - 22) * 25063);
    // The bar starts at 214 + 6 and is only 2 pixels wide once the markers are 7 apart.
    EXPECT_EQ(track.BarLeft(), 220);
    EXPECT_EQ(track.BarWidth(), 2);
}

TEST(ClipTrack, TypedTimesAreRefusedAtOrPastTheOtherEnd) {
    ClipTrack track = Track(10000000);
    // A typed time must lie from 0 up to, but not at, the other marker's time. A refused time
    // leaves the marker where it was.
    EXPECT_TRUE(track.TypeStart(2000000));
    EXPECT_EQ(track.startLeft, 22 + 80);  // Round(79.8)
    EXPECT_FALSE(track.TypeStart(-1));
    EXPECT_FALSE(track.TypeStart(track.endUs));
    EXPECT_EQ(track.startUs, 2000000);
    EXPECT_FALSE(track.TypeEnd(2000000));
    EXPECT_FALSE(track.TypeEnd(-1));
    EXPECT_TRUE(track.TypeEnd(3000000));
    EXPECT_EQ(track.endLeft, 22 + 120);  // Round(119.7)
    EXPECT_EQ(track.endUs, 3000000);
}

TEST(ClipTrack, TakingThePlayingPosition) {
    ClipTrack track = Track(10000000);
    // 5000000 x 399 / 1e7 = 199.5, which rounds to the even 200.
    EXPECT_TRUE(track.TakeEnd(5000000));
    EXPECT_EQ(track.endLeft, 28 + 200);  // 28, not 22, for a taken end
    // A taken start at or after the end, and a taken end at or before the start, are refused.
    EXPECT_FALSE(track.TakeStart(5000000));
    EXPECT_TRUE(track.TakeStart(1000000));
    EXPECT_EQ(track.startLeft, 22 + 40);  // Round(39.9)
    EXPECT_FALSE(track.TakeEnd(1000000));
    // Near the file's end the taken end's marker follows the formula past
    // the end marker's home place, as the bar's end does.
    EXPECT_TRUE(track.TakeEnd(9900000));
    EXPECT_EQ(track.endLeft, 28 + 395);  // Round(395.01)
    EXPECT_EQ(track.BarWidth(), 28 + 395 - track.startLeft - 5);
    EXPECT_TRUE(track.TakeEnd(10000000));
    // The whole duration gives 399 steps from 28, so the end marker stands at 427, past its home
    // at 421.
    EXPECT_EQ(track.endLeft, 28 + 399);
}

TEST(ClipTrack, PlayTheSelectionIsOffWhileTheMarkersStandAtTheEnds) {
    ClipTrack track = Track(10000000);
    // Both play-selection answers are false while the markers stand where Reset put them. They are
    // false again once the start is dragged back to 22.
    EXPECT_FALSE(track.PlaySelectionAfterStartMove());
    EXPECT_FALSE(track.PlaySelectionAfterEndMove());
    track.DragStart(10);
    EXPECT_TRUE(track.PlaySelectionAfterStartMove());
    track.DragStart(-10);
    EXPECT_FALSE(track.PlaySelectionAfterStartMove());
    track.DragEnd(-1);
    EXPECT_TRUE(track.PlaySelectionAfterEndMove());
}

}  // namespace
}  // namespace tessary
