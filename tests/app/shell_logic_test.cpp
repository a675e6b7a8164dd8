/*
 * Drives the splash fade's state machine by hand, and checks the folder scan helpers against fixed
 * names and a real temporary folder. RunFade stands in for the two timers. After OnShow it calls
 * OnStepTick while the step timer is on, or else OnHoldTick while the hold timer is on, until the
 * fade asks to close, so the tests see each opacity the fade hands back. The folder scan tests
 * cover which names the extension test accepts, the open dialog's pattern text built from the same
 * extension list, and the name order with numbers compared by value. They also check that a folder
 * listing comes back in that order whatever order the file system gives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/folder_scan.h"
#include "app/splash_fade.h"
#include "test_dir.h"

namespace tessary {
namespace {

// Runs the fade as the timers would and returns the opacities applied.
std::vector<int> RunFade(SplashFade& fade, int* holds) {
    // Each applied opacity is appended in tick order; the hold count is reset first so a caller's
    // old value never carries over.
    std::vector<int> applied;
    *holds = 0;
    fade.OnShow();
    // The guard of 1000 iterations ends the loop if the fade never asks to close, so a stuck state
    // machine fails the assertions instead of hanging the test.
    for (int guard = 0; guard < 1000 && !fade.closeRequested(); ++guard) {
        // The step timer is checked first, so if both timers were on only the step tick runs in
        // that iteration.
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
    // After the eighteen rising values come two at 255, then 25 values falling by 10 from 245 down
    // to 5, so the list holds 18 + 2 + 25 = 45 opacities.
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
    // A press part-way through the rise jumps straight to full opacity and swaps the step timer
    // for the hold timer.
    fade.OnMouseButton();  // press
    EXPECT_EQ(fade.immediateOpacity(), 255);
    EXPECT_TRUE(fade.holdTimerOn());
    EXPECT_FALSE(fade.stepTimerOn());
    fade.OnMouseButton();  // release
    EXPECT_TRUE(fade.fadingOut());
    EXPECT_TRUE(fade.stepTimerOn());
    EXPECT_FALSE(fade.holdTimerOn());
    // The fade-out starts from 255 and drops by 10 per tick, as in the full run.
    EXPECT_EQ(fade.OnStepTick(), 255);
    EXPECT_EQ(fade.OnStepTick(), 245);
}

// A name with no dot and x.tar.gz are both refused, while A.AVI, c.M and a.MTS show that the case
// of the extension does not matter.
TEST(FolderScan, ExtensionTest) {
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"a.avi", true},   {"A.AVI", true},   {"c.M", true},       {"clip.mkv", true},
        {"b.txt", false},  {"noext", false},  {"x.dvr-ms", true},  {"song.flac", true},
        {"x.tar.gz", false}, {"movie.ts", true}, {"photo.jpg", false},
        // What phones, cameras, broadcast and the web write today.
        {"a.webm", true},  {"a.ogv", true},   {"a.opus", true},    {"a.oga", true},
        {"a.m4v", true},   {"a.f4v", true},   {"a.MTS", true},     {"a.m2ts", true},
        {"a.3g2", true},   {"a.aiff", true},  {"a.caf", true},     {"a.mxf", true},
        {"a.mkv", true},   {"a.mka", true},   {"a.wma", true},     {"a.wmv", true},
        {"a.m4a", true},   {"a.aac", true},   {"a.ac3", true},     {"a.amr", true},
        {"a.ape", true},   {"a.wv", true},    {"a.tta", true},     {"a.mpg", true},
        {"a.vob", true},   {"a.divx", true},  {"a.rm", true},      {"a.rmvb", true},
        {"a.aif", true},   {"a.m2v", true},   {"a.dv", true},      {"a.spx", true},
        {"a.mod", true},   {"a.eac3", true},  {"a.w64", true},     {"a.3gpp", true},
        // Still refused: pictures, documents, subtitles, playlists.
        {"a.png", false},  {"a.pdf", false},  {"a.srt", false},    {"a.m3u", false},
        {"a.zip", false},  {"a.exe", false},
    };
    // The name is streamed with each failure so the failing case shows in the output.
    for (const Case& c : cases) EXPECT_EQ(AcceptedByFolderScan(c.name), c.accepted) << c.name;
}

TEST(FolderScan, TheOpenDialogPatternsNameEveryExtensionInBothCases) {
    const std::vector<std::string> extensions = FolderScanExtensions();
    // Every old entry is still there, once.
    for (const char* old : {".avi", ".avm", ".avs", ".mpg", ".dat", ".wm", ".dvr-ms", ".rmvb", ".flv", ".ifo",
                            ".nsv", ".cda", ".mid", ".mpc", ".ofr", ".ra", ".dts"}) {
        // Counting, not just finding, catches an extension listed twice.
        EXPECT_EQ(std::count(extensions.begin(), extensions.end(), std::string(old)), 1) << old;
    }
    EXPECT_EQ(std::count(extensions.begin(), extensions.end(), std::string(".mp2")), 1);
    // Spaces added at both ends let each pattern be searched as a whole space-bounded word, so
    // *.mp4 cannot match inside a longer pattern.
    const std::string patterns = " " + FolderScanPatterns() + " ";
    for (const char* pattern : {"*.mp4", "*.MP4", "*.mkv", "*.MKV", "*.mov", "*.MOV", "*.webm", "*.WEBM",
                                "*.dvr-ms", "*.DVR-MS", "*.m2ts", "*.M2TS", "*.flac", "*.FLAC"}) {
        EXPECT_NE(patterns.find(std::string(" ") + pattern + " "), std::string::npos) << pattern;
    }
    // Each extension passes the folder test, and nothing else is in the text.
    for (const std::string& extension : extensions) EXPECT_TRUE(AcceptedByFolderScan("x" + extension)) << extension;
    EXPECT_EQ(patterns.find('|'), std::string::npos);
    // Two asterisks per extension, one for the lower-case and one for the upper-case pattern;
    // std::count returns a signed difference type, hence the cast.
    EXPECT_EQ(std::count(patterns.begin(), patterns.end(), '*'), static_cast<long>(2 * extensions.size()));
}

TEST(FolderScan, NamesInNameOrderWithNumbersByValue) {
    // Each list is in the order a listing by name gives.
    const std::vector<std::vector<std::string>> orders = {
        {"clip_1.mp4", "clip_2.mp4", "clip_9.mp4", "clip_10.mp4", "clip_11.mp4", "clip_100.mp4"},
        {"a.mp4", "B.mp4", "c.mp4", "D.mp4"},
        {"Episode 2 part 3.mkv", "Episode 2 part 12.mkv", "Episode 10 part 1.mkv"},
        {"track 1.mp3", "track 01a.mp3", "track 2.mp3"},
        {"x007.wav", "x7.wav", "x07b.wav", "x8.wav"},
        {"12345678901234567890.mp4", "123456789012345678901.mp4"},
        {"IMG.mp4", "img.mp4", "img2.mp4"},
    };
    // The lists pin the tie rules: x007 before x7 before x07b shows that equal numbers are decided
    // by the text after them first and by leading zeros only after that; IMG before img puts the
    // upper-case name first among names equal but for case; and the 21-digit name comes after the
    // 20-digit one.
    for (const auto& order : orders) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Each list is checked as a strict order: no name is less than itself, and for every
            // earlier and later pair the relation holds one way only.
            EXPECT_FALSE(NameOrderLess(order[i], order[i])) << order[i];
            for (std::size_t j = i + 1; j < order.size(); ++j) {
                EXPECT_TRUE(NameOrderLess(order[i], order[j])) << order[i] << " < " << order[j];
                EXPECT_FALSE(NameOrderLess(order[j], order[i])) << order[j] << " < " << order[i];
            }
        }
    }
}

TEST(FolderScan, AFolderIsListedByNameNotAsTheFileSystemListsIt) {
    TempDir folder;
    // Made in an order that is neither the name order nor its reverse; on
    // ext4 the listing comes in hash order whatever the making order.
    std::vector<std::string> names;
    // Twenty-one of the numbers 1 to 30, in a scrambled order.
    for (int n : {7, 23, 1, 16, 2, 30, 11, 5, 19, 3, 27, 10, 8, 14, 21, 4, 12, 9, 25, 6, 20}) {
        names.push_back("clip_" + std::to_string(n) + ".mp4");
    }
    for (const std::string& name : names) folder.Write(name, "x");
    folder.Write("Clip_0.WEBM", "x");
    // The text file, the hidden file and the folder with a media name must all be left out of the
    // listing.
    folder.Write("notes.txt", "x");
    folder.Write(".hidden_0.mp4", "x");
    std::filesystem::create_directory(folder / "clip_99.mp4");

    std::vector<std::string> listed;
    for (const std::string& path : MediaFilesOfFolder(folder.path().string())) {
        // Each returned entry is a full path inside the scanned folder, not a bare name.
        EXPECT_EQ(std::filesystem::path(path).parent_path(), folder.path());
        listed.push_back(std::filesystem::path(path).filename().string());
    }
    std::vector<std::string> expected = {"Clip_0.WEBM"};
    // Walking 1 to 30 and keeping only the made names gives the expected numeric order, after
    // Clip_0.WEBM, whose upper-case extension is still accepted.
    for (int n = 1; n <= 30; ++n) {
        const std::string name = "clip_" + std::to_string(n) + ".mp4";
        if (std::find(names.begin(), names.end(), name) != names.end()) expected.push_back(name);
    }
    EXPECT_EQ(listed, expected);
    // A folder that does not exist yields an empty list.
    EXPECT_TRUE(MediaFilesOfFolder((folder / "missing").string()).empty());
}

}  // namespace
}  // namespace tessary
