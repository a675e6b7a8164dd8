#include "convert/run/progress_logic.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// The dialog's state decides; its button and the tray entry only show it,
// with these exact words.
TEST(ProgressLogic, ButtonAndTrayCaptionsFollowTheState) {
    const struct {
        RunDialogState state;
        const char* button;
        const char* tray;
    } cases[] = {
        {RunDialogState::BeforeStart, "Start", "Pause"},
        {RunDialogState::Converting, "Pause", "Pause"},
        {RunDialogState::Paused, "Resume", "Resume"},
        {RunDialogState::Finished, "Finish", "Pause"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(RunButtonCaption(c.state), c.button);
        EXPECT_STREQ(TrayPauseCaption(c.state), c.tray);
    }
}

TEST(ProgressLogic, GaugesAndTrayPicture) {
    // Four tasks, the third (index 2) half done.
    const auto figures = ComputeProgress(5000000, 10000000, 2, 4);
    EXPECT_TRUE(figures.known);
    EXPECT_EQ(figures.current, 50);
    EXPECT_EQ(figures.total, 62);  // 12.5 + 50 rounds half to even
    EXPECT_EQ(figures.trayPicture, 6);

    EXPECT_FALSE(ComputeProgress(5, 0, 0, 1).known);
    EXPECT_FALSE(ComputeProgress(5, -1, 0, 1).known);
    const auto last = ComputeProgress(10000000, 10000000, 0, 1);
    EXPECT_EQ(last.total, 100);
    EXPECT_EQ(last.trayPicture, 10);
}

TEST(ProgressLogic, ShortTextStaysWhole) {
    EXPECT_EQ(ShortenedDisplayText(0, 3, "/v/a_(new).mp4"), "Current Clip [1/3]: /v/a_(new).mp4");
    // A label narrower than 63 characters: folders give way first, until the
    // text fits; the file name stays whole.
    const auto fits43 = [](const std::string& text) { return text.size() <= 43; };
    EXPECT_EQ(ShortenedDisplayText(0, 1, "/home/user/Videos/out/clip_(new).mp4", fits43),
              "Current Clip [1/1]: /home/../clip_(new).mp4");
    // When dropping folders is not enough, the text is cut with "..".
    const auto fits25 = [](const std::string& text) { return text.size() <= 25; };
    const std::string cut = ShortenedDisplayText(0, 1, "/v/a_very_long_file_name_(new).mp4", fits25);
    EXPECT_LE(cut.size(), 25u);
    EXPECT_EQ(cut.substr(cut.size() - 2), "..");
}

TEST(ProgressLogic, LongPathDropsInnermostFoldersFirst) {
    const std::string path = "/home/someone/Videos/Converted/holiday/clip_(new).mp4";
    const std::string text = ShortenedDisplayText(0, 1, path);
    EXPECT_LE(text.size(), 63u);
    // The innermost folders give way to one "..", the start and the file stay.
    EXPECT_EQ(text, "Current Clip [1/1]: /home/someone/Videos/../clip_(new).mp4");
    const std::string deeper = ShortenedDisplayText(9, 12, "/media/disk/Videos/Converted/2026/holiday/clip_(new).mp4");
    EXPECT_EQ(deeper, "Current Clip [10/12]: /media/disk/Videos/../clip_(new).mp4");
}

TEST(ProgressLogic, TextIsCutOnlyWhenFoldersAreNotEnough) {
    const std::string name(80, 'x');
    const std::string text = ShortenedDisplayText(1, 2, "/out/" + name + ".mp4");
    EXPECT_EQ(text.size(), 65u);
    EXPECT_EQ(text.substr(63), "..");
    EXPECT_EQ(text.substr(0, 27), "Current Clip [2/2]: /xxxxxx");
}

TEST(ProgressLogic, OddNamesStayOnOneLineAndKeepWholeLetters) {
    // A line break in a name shows as a sign for it, not as a break; other
    // control characters as the sign of a character that cannot be shown.
    EXPECT_EQ(ShortenedDisplayText(0, 1, "/o/line\nbreak\t_(new).mp4"),
              "Current Clip [1/1]: /o/line\xe2\x86\xb5" "break\xef\xbf\xbd_(new).mp4");
    // Two-byte letters reaching over the length limit: the cut falls between
    // two letters, never inside one (the folder gives way first).
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\xc3\xa9";
    const std::string text = ShortenedDisplayText(0, 1, "/out/a" + name + ".mp4");
    EXPECT_EQ(text, "Current Clip [1/1]: /a" + name.substr(0, 40) + "..");
    const auto fits = [](const std::string& candidate) { return candidate.size() <= 40; };
    const std::string narrow = ShortenedDisplayText(0, 1, "/out/a" + name + ".mp4", fits);
    EXPECT_EQ(narrow, "Current Clip [1/1]: /a" + name.substr(0, 16) + "..");
}

TEST(ProgressLogic, ClockAndRemainingTime) {
    EXPECT_EQ(ClockText(0), "00:00:00");
    EXPECT_EQ(ClockText(3723000000LL), "01:02:03");
    EXPECT_EQ(ClockText(90LL * 3600000000LL), "90:00:00");
    EXPECT_EQ(RemainingTime(100, 0, 5000000, 0), -1);  // nothing done yet: unknown
    EXPECT_EQ(RemainingTime(100, 25, 10000000, 0), 30000000);
    EXPECT_EQ(RemainingTime(100, 100, 10000000, 7), 7);  // full: last value stays
}

TEST(ProgressLogic, Animation) {
    EXPECT_EQ(AnimationText(1), "Converting.");
    EXPECT_EQ(AnimationText(3), "Converting...");
    EXPECT_EQ(AnimationText(4), "Converting");
    EXPECT_EQ(NextDots(4), 1);
    EXPECT_EQ(NextAnimationValue(99), 1);
    EXPECT_EQ(NextAnimationValue(5), 6);
    EXPECT_TRUE(AnimationRuns(""));
    EXPECT_TRUE(AnimationRuns("Converting.."));
    EXPECT_FALSE(AnimationRuns("12 %"));
}

TEST(ProgressLogic, PreviewFitting) {
    // 320 x 240 into 278 x 210: full width, one pixel above and below.
    const auto rect = FitPreview(320, 240, 278, 210);
    EXPECT_TRUE(rect.draw);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 1);
    EXPECT_EQ(rect.right, 278);
    EXPECT_EQ(rect.bottom, 209);
    // A tall picture takes the full height.
    const auto tall = FitPreview(240, 320, 278, 210);
    EXPECT_EQ(tall.top, 0);
    EXPECT_EQ(tall.bottom, 210);
    EXPECT_EQ(tall.left, 60);
    EXPECT_EQ(tall.right, 218);
    EXPECT_FALSE(FitPreview(0, 240, 278, 210).draw);
}

}  // namespace
}  // namespace tessary
