/*
 * Tests the film clip used by the old-film effect. OpenFilmClip opens it through a Probe from the
 * program folder, and ProbeFilmTexture wraps that probe so NextFilmFrame can step through its
 * frames. OldFilmStep then uses the texture with scratch lines to darken a picture.
 */
#include "edit/film_clip.h"

#include <gtest/gtest.h>

#include "platform/media/probe.h"
#include "platform/program_folder.h"

namespace tessary {
namespace {

// Averages every byte of every row, blue, green and red alike; each row holds width x 3 bytes.
double MeanLevel(const BgrBitmap& picture) {
    double sum = 0;
    for (int row = 0; row < picture.height(); ++row) {
        for (int i = 0; i < picture.width() * 3; ++i) sum += picture.MemoryRow(row)[i];
    }
    return sum / (static_cast<double>(picture.width()) * picture.height() * 3);
}

class FilmClipTest : public ::testing::Test {
protected:
    // Points the program folder at the source tree, where the clip is looked up.
    void SetUp() override { SetProgramFolder(TESSARY_SOURCE_DIR); }
    Probe probe;
};

TEST_F(FilmClipTest, ShippedClipIsALightTextureThatLoops) {
    ASSERT_TRUE(OpenFilmClip(probe)) << FilmClipPath() << ": " << probe.ErrorText();
    EXPECT_EQ(probe.Facts().width, 320);
    EXPECT_EQ(probe.Facts().height, 240);
    ProbeFilmTexture film(probe);
    BgrBitmap frame;
    // 75 frames, at least two per step: 100 steps loop it more than twice.
    for (int step = 0; step < 100; ++step) {
        ASSERT_TRUE(NextFilmFrame(film, frame)) << "step " << step;
        ASSERT_EQ(frame.width(), 320);
        ASSERT_EQ(frame.height(), 240);
        const double mean = MeanLevel(frame);
        // The clip is a light texture: every frame's mean lies between 200 and 250.
        ASSERT_GT(mean, 200) << "step " << step;
        ASSERT_LT(mean, 250) << "step " << step;
    }
}

TEST_F(FilmClipTest, OldFilmDarkensThePictureOnlySlightly) {
    ASSERT_TRUE(OpenFilmClip(probe));
    ProbeFilmTexture film(probe);
    FrameEffects effects(3);
    effects.SetFilm(&film);
    // These arguments give three scratch lines, as the check at the end confirms.
    effects.ScratchLines().Rebuild(10, 640, effects.random());
    for (int frame = 0; frame < 40; ++frame) {
        BgrBitmap picture(640, 360);
        for (int row = 0; row < 360; ++row) std::fill_n(picture.MemoryRow(row), 640 * 3, 180);
        OldFilmStep(picture, effects);
        const double mean = MeanLevel(picture);
        // A flat picture at level 180 must stay between 80% and 95% of that level after each step.
        ASSERT_GT(mean, 180 * 0.8) << frame;
        ASSERT_LT(mean, 180 * 0.95) << frame;
    }
    EXPECT_EQ(effects.ScratchLines().size(), 3u);
}

TEST_F(FilmClipTest, MissingClipIsRefused) {
    // A folder that does not exist holds no clip, so opening fails.
    SetProgramFolder(std::filesystem::temp_directory_path() / "tessary-no-such-folder");
    EXPECT_FALSE(OpenFilmClip(probe));
}

}  // namespace
}  // namespace tessary
