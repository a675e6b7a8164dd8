#include <gtest/gtest.h>

#include <vector>

#include "app/folder_scan.h"
#include "app/splash_fade.h"

namespace tessary {
namespace {

// Runs the fade as the timers would and returns the opacities applied.
std::vector<int> RunFade(SplashFade& fade, int* holds) {
    std::vector<int> applied;
    *holds = 0;
    fade.OnShow();
    for (int guard = 0; guard < 1000 && !fade.closeRequested(); ++guard) {
        if (fade.stepTimerOn()) {
            applied.push_back(fade.OnStepTick());
        } else if (fade.holdTimerOn()) {
            ++*holds;
            fade.OnHoldTick();
        }
    }
    return applied;
}

TEST(SplashFade, RisesHoldsTwiceAndFallsUntilItCloses) {
    SplashFade fade;
    int holds = 0;
    const std::vector<int> applied = RunFade(fade, &holds);
    ASSERT_TRUE(fade.closeRequested());
    // 0, 15, ..., 255; the overshoot to 270 is caught before it is shown.
    for (int i = 0; i <= 17; ++i) EXPECT_EQ(applied[static_cast<std::size_t>(i)], i * 15);
    // The overshoot starts the hold twice before the fall begins.
    EXPECT_EQ(holds, 2);
    EXPECT_EQ(applied[18], 255);
    EXPECT_EQ(applied[19], 255);
    EXPECT_EQ(applied[20], 245);
    EXPECT_EQ(applied.back(), 5);
    EXPECT_EQ(applied.size(), 20u + 25u);
}

TEST(SplashFade, PressDuringFadeInShowsAtOnceAndReleaseStartsTheFadeOut) {
    SplashFade fade;
    fade.OnShow();
    fade.OnStepTick();
    fade.OnStepTick();
    fade.OnMouseButton();  // press
    EXPECT_EQ(fade.immediateOpacity(), 255);
    EXPECT_TRUE(fade.holdTimerOn());
    EXPECT_FALSE(fade.stepTimerOn());
    fade.OnMouseButton();  // release
    EXPECT_TRUE(fade.fadingOut());
    EXPECT_TRUE(fade.stepTimerOn());
    EXPECT_FALSE(fade.holdTimerOn());
    EXPECT_EQ(fade.OnStepTick(), 255);
    EXPECT_EQ(fade.OnStepTick(), 245);
}

TEST(FolderScan, ExtensionTest) {
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"a.avi", true},   {"A.AVI", true},   {"c.M", true},       {"clip.mkv", true},
        {"b.txt", false},  {"noext", false},  {"x.dvr-ms", true},  {"song.flac", true},
        {"x.tar.gz", false}, {"movie.ts", true}, {"photo.jpg", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AcceptedByFolderScan(c.name), c.accepted) << c.name;
}

}  // namespace
}  // namespace tessary
