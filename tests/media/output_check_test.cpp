// The read-back check of finished outputs: whole files of the common
// containers pass, cut, damaged and stream-less ones fail with a reason in
// words; an input cut short with its index intact gives a warning that names
// where its pictures end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "platform/media/output_check.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using media_test::AudioSource;
using media_test::MakeMedia;
using media_test::Quote;
using media_test::VideoSource;
using tessary::CheckOutput;
using tessary::ExpectedOutput;

// Durations are counted in microseconds: 2,000,000 µs is the 2 s every clip in the first test is
// made with.
constexpr std::int64_t kTwoSeconds = 2000000;

// One fixture file. Width and height reach ffmpeg only when video is true, because Make passes
// them to VideoSource only then; the 160x120 default serves every recipe that does not give its
// own size.
struct Recipe {
    const char* name;      // file name, its extension picks the container
    const char* codecs;    // ffmpeg's options for the streams
    bool video;
    bool audio;
    int width = 160;
    int height = 120;
};

// The containers the catalogue writes, with the codecs it puts in them, at
// the sizes users' files have (3GP's H.263 takes only its own sizes).
const std::vector<Recipe> kRecipes = {
    {"h264.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac", true, true, 180, 320},
    {"xvid.avi", "-c:v mpeg4 -vtag xvid -c:a libmp3lame", true, true},
    {"flv1.flv", "-c:v flv -c:a libmp3lame -ar 22050", true, true, 426, 240},
    {"wmv2.wmv", "-c:v wmv2 -c:a wmav2", true, true},
    {"h263.3gp", "-c:v h263 -c:a aac -ar 8000 -ac 1", true, true, 176, 144},
    {"h264.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libvorbis", true, true},
    {"mpeg2.ts", "-c:v mpeg2video -c:a mp2", true, true},
    {"mpeg1.mpg", "-c:v mpeg1video -c:a mp2", true, true},
    {"theora.ogg", "-c:v libtheora -c:a libvorbis", true, true},
    {"sound.mp3", "-c:a libmp3lame", false, true},
    {"sound.m4a", "-c:a aac", false, true},
    {"sound.aac", "-c:a aac", false, true},
    {"sound.wav", "-c:a pcm_s16le", false, true},
    {"sound.wma", "-c:a wmav2", false, true},
    {"sound.ogg", "-c:a libvorbis", false, true},
};

// Joins a lavfi input for each stream the recipe has, each lasting the given seconds, then the
// recipe's codec options. MakeMedia appends the path, so the extension chooses the container. For
// example, "sound.wav" at 2 s becomes the sine input with duration=2 followed by "-c:a pcm_s16le".
bool Make(const fs::path& path, const Recipe& recipe, double seconds) {
    std::string inputs;
    std::string maps;
    if (recipe.video) inputs += VideoSource(recipe.width, recipe.height, seconds) + " ";
    if (recipe.audio) inputs += AudioSource(seconds) + " ";
    return MakeMedia(path, inputs + recipe.codecs);
}

// The first bytes of source, as a download or a full disk leaves a file.
void CutFile(const fs::path& source, const fs::path& cut, double share) {
    // The size times the share is cast to whole bytes, so a 10001-byte file at 0.5 keeps 5000
    // bytes.
    const auto size = fs::file_size(source);
    const std::string command = "head -c " + std::to_string(static_cast<long long>(size * share)) + " " +
                                Quote(source.string()) + " > " + Quote(cut.string());
    // In a void helper, a failed ASSERT ends only this function, not the calling test.
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// gtest builds a new fixture for each test, so each test gets its own TempDir and the names reused
// across tests do not meet.
class OutputCheckTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(OutputCheckTest, WholeOutputsOfEveryContainerPassAndCutOnesFail) {
    for (const Recipe& recipe : kRecipes) {
        SCOPED_TRACE(recipe.name);
        const fs::path whole = dir / recipe.name;
        // A recipe that ffmpeg cannot make stops the whole test here, before any later recipe is
        // tried.
        ASSERT_TRUE(Make(whole, recipe, 2.0));
        ExpectedOutput expected;
        expected.video = recipe.video;
        expected.audio = recipe.audio;
        // The expected length is the same 2 s the clip was made with.
        expected.durationUs = kTwoSeconds;
        if (recipe.video) {
            // 25/1 matches VideoSource's default rate of 25. Sound-only recipes leave the rate
            // unset.
            expected.frameRateNum = 25;
            expected.frameRateDen = 1;
        }
        const auto passed = CheckOutput(whole.string(), expected);
        EXPECT_TRUE(passed.ok) << passed.reason;
        // A margin of 200,000 µs is five 40 ms pictures at 25 per second, either side of 2 s.
        EXPECT_NEAR(static_cast<double>(passed.endUs), kTwoSeconds, 200000.0);

        // Cut to its first half: whatever the container keeps in its header,
        // the check finds the end where the packets stop, or refuses the
        // file; never passes it.
        const fs::path cut = dir / (std::string("cut_") + recipe.name);
        // Keeping half of the bytes removes about the second half of the packets, and for most
        // containers also whatever index sits at the end.
        CutFile(whole, cut, 0.5);
        const auto failed = CheckOutput(cut.string(), expected);
        EXPECT_FALSE(failed.ok);
        EXPECT_FALSE(failed.reason.empty());
        // The end time is checked only when the reason names one; a file refused outright carries
        // no time. A half-size file of 2 s must end before 1.6 s, and the reason must quote the
        // expected length as 00:00:02.
        if (failed.endUs >= 0 && failed.reason.find("ends at") != std::string::npos) {
            EXPECT_LT(failed.endUs, 1600000) << failed.reason;
            EXPECT_NE(failed.reason.find(" of 00:00:02"), std::string::npos) << failed.reason;
        }
    }
}

TEST_F(OutputCheckTest, CutOutputsNameWhereTheyEnd) {
    // Containers that can be read up to a cut: the reason gives the time.
    for (const char* name : {"sound.mp3", "mpeg2.ts", "h264.mkv", "flv1.flv", "sound.wav"}) {
        SCOPED_TRACE(name);
        const Recipe* recipe = nullptr;
        // A linear search by name. If the name is not in kRecipes, recipe stays null and the
        // ASSERT_NE below stops the test.
        for (const Recipe& r : kRecipes) {
            if (std::string(r.name) == name) recipe = &r;
        }
        ASSERT_NE(recipe, nullptr);
        const fs::path whole = dir / name;
        // Four seconds cut in half ends near 2 s, well inside the "00:00:0" prefix checked below,
        // which covers any end under 10 s.
        ASSERT_TRUE(Make(whole, *recipe, 4.0));
        const fs::path cut = dir / (std::string("cut_") + name);
        CutFile(whole, cut, 0.5);
        // The fields are video, audio, a length of 4 s, and a 25/1 rate. Sound-only recipes pass
        // the rate too.
        ExpectedOutput expected{recipe->video, recipe->audio, 4000000, 25, 1};
        const auto result = CheckOutput(cut.string(), expected);
        EXPECT_FALSE(result.ok);
        // rfind with position 0 returns 0 only when the reason begins with the text, so this is a
        // prefix check.
        EXPECT_EQ(result.reason.rfind("the output ends at 00:00:0", 0), 0u) << result.reason;
        EXPECT_NE(result.reason.find(" of 00:00:04"), std::string::npos) << result.reason;
    }
}

TEST_F(OutputCheckTest, AMissingStreamFails) {
    const fs::path pictures = dir / "pictures.mp4";
    ASSERT_TRUE(MakeMedia(pictures, VideoSource(240, 320, 1.0) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p"));
    // The file has only pictures but is checked against an expectation of both streams, so the
    // sound stream is the one reported missing.
    const auto noSound = CheckOutput(pictures.string(), ExpectedOutput{true, true, 1000000, 25, 1});
    EXPECT_FALSE(noSound.ok);
    EXPECT_EQ(noSound.reason, "the output has no sound stream");

    const fs::path sound = dir / "sound.m4a";
    ASSERT_TRUE(MakeMedia(sound, AudioSource(1.0) + " -c:a aac"));
    // The 0/0 rate is passed as for sound. The check still asks for pictures because video is
    // true.
    const auto noPictures = CheckOutput(sound.string(), ExpectedOutput{true, true, 1000000, 0, 0});
    EXPECT_FALSE(noPictures.ok);
    EXPECT_EQ(noPictures.reason, "the output has no picture stream");
    // Sound alone was all a sound profile asked for.
    EXPECT_TRUE(CheckOutput(sound.string(), ExpectedOutput{false, true, 1000000, 0, 0}).ok);
}

TEST_F(OutputCheckTest, ALongerOrUnreadableOutputFails) {
    const fs::path sound = dir / "sound.mp3";
    // Three seconds of sound against an expected 1 s must fail as too long.
    ASSERT_TRUE(MakeMedia(sound, AudioSource(3.0) + " -c:a libmp3lame"));
    const auto longer = CheckOutput(sound.string(), ExpectedOutput{false, true, 1000000, 0, 0});
    EXPECT_FALSE(longer.ok);
    EXPECT_NE(longer.reason.find("longer than the converted 00:00:01"), std::string::npos) << longer.reason;

    const fs::path text = dir / "notes.mp4";
    // Plain text written under an .mp4 name, so the name alone does not make it media.
    std::ofstream(text) << "not a media file\n";
    const auto unreadable = CheckOutput(text.string(), ExpectedOutput{true, false, 1000000, 0, 0});
    EXPECT_FALSE(unreadable.ok);
    EXPECT_EQ(unreadable.reason.rfind("the output cannot be opened: ", 0), 0u) << unreadable.reason;
    // A path that does not exist, checked with a default expectation; only the failure is
    // asserted, not its reason.
    EXPECT_FALSE(CheckOutput((dir / "missing.mp4").string(), ExpectedOutput{}).ok);
}

// Bytes of a fixed noise written over part of a file.
void Damage(const fs::path& path, double at, int bytes) {
    const auto size = fs::file_size(path);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(static_cast<double>(size) * at));
    // The fixed seed gives the same noise on every run. Unsigned arithmetic wraps, and the top
    // byte of each step is written.
    unsigned noise = 12345;
    for (int i = 0; i < bytes; ++i) {
        noise = noise * 1103515245u + 12345u;
        file.put(static_cast<char>(noise >> 24));
    }
}

TEST_F(OutputCheckTest, ADamagedLastSecondFailsWithTheDecodersMessage) {
    struct Case {
        const char* name;
        std::string recipe;
        ExpectedOutput expected;
        double at;
    };
    const std::vector<Case> cases = {
        {"sound.mp3", AudioSource(2.0) + " -c:a libmp3lame", ExpectedOutput{false, true, kTwoSeconds, 0, 0}, 0.9},
        {"pictures.mp4", VideoSource(160, 120, 2.0) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p",
         ExpectedOutput{true, false, kTwoSeconds, 25, 1}, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        ASSERT_TRUE(MakeMedia(path, c.recipe));
        // The undamaged file must pass first, so the failure after Damage comes from the
        // overwritten bytes.
        ASSERT_TRUE(CheckOutput(path.string(), c.expected).ok);
        Damage(path, c.at, 3000);
        const auto result = CheckOutput(path.string(), c.expected);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason.rfind("the output cannot be decoded at 00:00:01", 0), 0u) << result.reason;
        // The reason must carry the decoder's own "Invalid data" text after the time.
        EXPECT_NE(result.reason.find("Invalid data"), std::string::npos) << result.reason;
    }
}

TEST_F(OutputCheckTest, AnOutputWhoseIndexOutlivesItsDataFails) {
    // The index at the front and the data cut: the container promises the
    // whole length, the packets of the second half are not there.
    const fs::path whole = dir / "front_index.mp4";
    // +faststart puts the index at the front, so cutting the tail keeps an index that states the
    // full 4 s.
    ASSERT_TRUE(MakeMedia(whole, VideoSource(320, 180, 4.0) + " " + AudioSource(4.0) +
                                     " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -movflags +faststart"));
    ASSERT_TRUE(CheckOutput(whole.string(), ExpectedOutput{true, true, 4000000, 25, 1}).ok);
    const fs::path cut = dir / "front_index_cut.mp4";
    CutFile(whole, cut, 0.5);
    const auto result = CheckOutput(cut.string(), ExpectedOutput{true, true, 4000000, 25, 1});
    EXPECT_FALSE(result.ok);
    // Only a time in the reason is required here, not a particular wording.
    EXPECT_NE(result.reason.find("00:00:0"), std::string::npos) << result.reason;
}

TEST_F(OutputCheckTest, AnInputCutWithItsIndexIntactWarnsWhereItsPicturesEnd) {
    const fs::path whole = dir / "phone.mp4";
    // Ten pictures a second with -g 10 gives a key picture every second, so decoding a cut file
    // can reach close to where its data stops.
    ASSERT_TRUE(MakeMedia(whole, VideoSource(180, 320, 20.0, 10) + " " + AudioSource(20.0) +
                                     " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -c:a aac"
                                     " -movflags +faststart"));
    const std::int64_t wholeEnd = tessary::DecodedPicturesEndUs(whole.string());
    // A margin of 100,001 µs is just over one 100 ms picture at 10 per second.
    EXPECT_NEAR(static_cast<double>(wholeEnd), 20000000.0, 100001.0);
    // The arguments are the stated length, the decoded end and a 10/1 rate. A whole file gives an
    // empty warning.
    EXPECT_EQ(tessary::InputEndWarning(20000000, wholeEnd, 10, 1), "");

    const fs::path cut = dir / "phone_cut.mp4";
    CutFile(whole, cut, 0.5);
    const std::int64_t cutEnd = tessary::DecodedPicturesEndUs(cut.string());
    // Half of the bytes of a 20 s file should leave pictures ending somewhere between 5 s and 15
    // s.
    EXPECT_GT(cutEnd, 5000000);
    EXPECT_LT(cutEnd, 15000000);
    const std::string warning = tessary::InputEndWarning(20000000, cutEnd, 10, 1);
    EXPECT_EQ(warning.rfind("the input's pictures end at 00:00:", 0), 0u) << warning;
    // The warning must quote the decoded end in CheckTimeText's format, then the stated length.
    EXPECT_NE(warning.find(tessary::CheckTimeText(cutEnd) + " of a stated 00:00:20"), std::string::npos) << warning;

    // A missing file gives -1 rather than a time.
    EXPECT_EQ(tessary::DecodedPicturesEndUs((dir / "missing.mp4").string()), -1);
}

TEST(OutputCheckTexts, TimesAndWarnings) {
    struct Case {
        std::int64_t us;
        const char* text;
    };
    // Whole seconds print without a fraction (192 s gives 00:03:12). Tenths are cut, not rounded:
    // 9.95 s gives 09.9. Anything under a tenth shows as 00:00:00, such as 99,999 µs. A negative
    // value also prints as zero.
    for (const Case& c : {Case{0, "00:00:00"}, Case{192000000, "00:03:12"}, Case{9950000, "00:00:09.9"},
                          Case{3600000000LL + 61000000, "01:01:01"}, Case{99999, "00:00:00"},
                          Case{-5, "00:00:00"}}) {
        EXPECT_EQ(tessary::CheckTimeText(c.us), c.text) << c.us;
    }
    // The two-argument form warns about a gap of 10.1 s between the stated and decoded ends.
    EXPECT_EQ(tessary::InputEndWarning(20000000, 9900000), "the input's pictures end at 00:00:09.9 of a stated 00:00:20");
    // Within one picture and the rounding: no warning.
    EXPECT_EQ(tessary::InputEndWarning(20000000, 19900000, 25, 1), "");
    // Unknown times: nothing to say.
    EXPECT_EQ(tessary::InputEndWarning(-1, 9900000), "");
    EXPECT_EQ(tessary::InputEndWarning(20000000, -1), "");
}

}  // namespace
