// tessary-convert --merge: members of different picture sizes, frame rates and
// sample rates, one without sound and one without picture, joined into one
// file whose sound stays in step with the members.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_dir.h"

namespace {

using convert_test::Lines;
using convert_test::Number;
using convert_test::ProgramResult;
using convert_test::Text;
namespace fs = std::filesystem;

// Builds one Product entry for the format.dat profile list. Only the extension, the shown name and
// the video encoder vary; every other field is fixed at 320x240, 25 fps, 400 kbps video and 96
// kbps aac at 44100 Hz stereo. The same encoder name goes into both VideoEnclist and the
// VideoEncoder default, so the profile's choice and its default always agree.
std::string Profile(const std::string& extension, const std::string& name, const std::string& videoEncoder) {
    return "<Product Id=\"1\" Extension=\"" + extension +
           "\" Kind=\"\" Icon=\"ICON\" Category=\"1\">\n"
           "\t<Name>" + name + "</Name>\n\t<Group>x</Group>\n\t<Description>test</Description>\n"
           "\t<SizeList>320*240</SizeList>\n\t<FrameRateList>25 fps</FrameRateList>\n"
           "\t<VideoBitrateList>400 kbps</VideoBitrateList>\n\t<AudioBitrateList>96 kbps</AudioBitrateList>\n"
           "\t<SampleRateList>44100 Hz</SampleRateList>\n\t<ChannelList>2 Channels Stereo</ChannelList>\n"
           "\t<AudioEnclist>aac</AudioEnclist>\n\t<VideoEnclist>" + videoEncoder + "</VideoEnclist>\n"
           "\t<Defaults>\n\t<Width>320</Width>\n\t<x/>\n\t<Height>240</Height>\n"
           "\t<VideoBitrate>400000</VideoBitrate>\n\t<FrameRate>25000</FrameRate>\n"
           "\t<SampleRate>44100</SampleRate>\n\t<AudioBitrate>96000</AudioBitrate>\n"
           "\t<Channels>2</Channels>\n\t<Interpolation>0</Interpolation>\n"
           "\t<ResizeStyle>0</ResizeStyle>\n\t<Zoom>0</Zoom>\n\t<AudioEncoder>aac</AudioEncoder>\n"
           "\t<VideoEncoder>" + videoEncoder + "</VideoEncoder>\n\t</Defaults>\n</Product>\n";
}

// Each test gets its own temporary folder holding a copy of the program, a format.dat with exactly
// two profiles ("Test MP4" and "Test MKV"), and empty src and out folders. Members are made in src
// with Make and joined with Merge, and results are read back through ffprobe or ffmpeg.
class MergeCli : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override {
        // The program copy and the format.dat written next sit side by side in the test folder,
        // which is also the working folder handed to every run below.
        fs::copy_file(fs::path(TESSARY_PROGRAM_DIR) / "tessary-convert", dir / "tessary-convert");
        // The list closes with a Product marked End="true" after the two real entries; both
        // entries use x264, so only the container differs between them.
        dir.Write("format.dat", "<Products>\n" + Profile(".mp4", "Test MP4", "x264") +
                                    Profile(".mkv", "Test MKV", "x264") +
                                    "<Product End=\"true\"></Product>\n</Products>\n");
        // out starts empty, so the tests that check fs::is_empty on it see only what the program
        // wrote.
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "src");
    }

    // Hands the ffmpeg recipe to MakeMedia with the member's path under src; the bool result is
    // what each test ASSERTs on, so a member that could not be made stops the test before any
    // merge.
    bool Make(const std::string& name, const std::vector<std::string>& arguments) {
        return convert_test::MakeMedia(dir / "src" / name, arguments, dir.path());
    }
    // Members are passed as full src paths in the order given, after --merge and the group name,
    // so the list order is the join order the tests check against.
    ProgramResult Merge(const std::string& profile, const std::string& name, const std::vector<std::string>& files) {
        std::vector<std::string> arguments{"--output", (dir / "out").string(), "--profile", profile, "--merge", name};
        for (const auto& file : files) arguments.push_back((dir / "src" / file).string());
        return convert_test::RunProgram((dir / "tessary-convert").string(), arguments, dir.path());
    }

    // The sound from `from` for `seconds` as 8000 Hz mono samples.
    std::vector<std::int16_t> Sound(const fs::path& file, double from, double seconds) {
        // Every call writes the same scratch file and overwrites it (-y). The ffmpeg exit code is
        // not checked, so a failed extraction shows up as an empty or stale sample vector rather
        // than an error.
        const fs::path raw = dir / "sound.raw";
        convert_test::RunProgram("ffmpeg",
                                 {"-nostdin", "-v", "error", "-y", "-ss", std::to_string(from), "-t",
                                  std::to_string(seconds), "-i", file.string(), "-vn", "-ac", "1", "-ar", "8000",
                                  "-f", "s16le", raw.string()},
                                 dir.path());
        const std::string bytes = convert_test::ReadWhole(raw);
        // An odd trailing byte is dropped by the division, so the copy below never reads past the
        // string.
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    // The pitch of a tone from its zero crossings; 0 for silence.
    static double Pitch(const std::vector<std::int16_t>& samples) {
        double energy = 0;
        int crossings = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            energy += static_cast<double>(samples[i]) * samples[i];
            if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
        }
        // The empty check comes first so the RMS never divides by zero; an RMS under 200 counts as
        // silence, which is what the silent-member checks expect as exactly 0.
        if (samples.empty() || std::sqrt(energy / static_cast<double>(samples.size())) < 200) return 0;
        return crossings / 2.0 / (static_cast<double>(samples.size()) / 8000.0);
    }
};

// Four members that differ in picture size, frame rate, sample rate and channel count, including
// one without picture and one without sound. Their join must use the profile's codecs, last about
// four seconds, and carry each member's tone inside that member's own second.
TEST_F(MergeCli, MembersOfEveryShapeStayInStep) {
    // In merge order: sound only (1000 Hz), 320x240 at 25 fps with 440 Hz at
    // 44100 Hz, 640x360 at 30 fps without sound, 176x144 at 15 fps with
    // 2000 Hz at 22050 Hz mono. One second each.
    ASSERT_TRUE(Make("a_sound.m4a", {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=1",
                                     "-c:a", "aac"}));
    // This member's sound is 44100 Hz stereo, against 48000 Hz for the first, so the join has to
    // reconcile sample rates as well as picture sizes.
    ASSERT_TRUE(Make("b_small.mp4",
                     {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264", "-preset", "ultrafast",
                      "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    // No sound input at all, so the join must fill this second with silence to keep the fourth
    // member's tone at 3 s.
    ASSERT_TRUE(Make("c_silent.mp4", {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=30:duration=1", "-c:v",
                                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
    // Mono mp2 in AVI at 22050 Hz; -ac 1 applies to the output, so the member really has one
    // channel.
    ASSERT_TRUE(Make("d_tiny.avi",
                     {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=15:duration=1", "-f", "lavfi", "-i",
                      "sine=frequency=2000:sample_rate=22050:duration=1", "-ac", "1", "-c:v", "mpeg4", "-c:a",
                      "mp2"}));

    // The list order here is the order the expected pitches below follow: 1000, 440, silence,
    // 2000.
    const ProgramResult result =
        Merge("Test MP4", "Joined", {"a_sound.m4a", "b_small.mp4", "c_silent.mp4", "d_tiny.avi"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = Lines(result.out);
    // A merge prints exactly one output path, not one per member.
    ASSERT_EQ(lines.size(), 1u) << result.out;
    const fs::path joined = lines.front();
    // The output is named from the group name plus "_(new)" and the profile's extension, inside
    // --output.
    EXPECT_EQ(joined, dir / "out" / "Joined_(new).mp4");
    // The parts are gone again.
    EXPECT_TRUE(!fs::exists(dir / "Merge") || fs::is_empty(dir / "Merge"));

    const auto facts = convert_test::Probe(joined, dir.path());
    EXPECT_EQ(Text(facts, "v.codec_name"), "h264");
    // The width is the profile's 320, although members were 320, 640 and 176 wide.
    EXPECT_EQ(Number(facts, "v.width"), 320);
    EXPECT_EQ(Text(facts, "a.codec_name"), "aac");
    // Four one-second members; the sound-only member still adds a full second to the joined file.
    EXPECT_NEAR(Number(facts, "format.duration"), 4.0, 0.4);

    // Each member's sound at its own place.
    const double expected[] = {1000, 440, 0, 2000};
    // Each window starts 0.3 s into a member's second and lasts 0.4 s, so it stays clear of the
    // joins at whole seconds. For member 3 that is 3.3 to 3.7 s.
    for (int member = 0; member < 4; ++member) {
        const double pitch = Pitch(Sound(joined, member + 0.3, 0.4));
        if (expected[member] == 0) {
            EXPECT_EQ(pitch, 0) << "member " << member << " should be silent";
        } else {
            // A 5% band: 2000 Hz passes between 1900 and 2100.
            EXPECT_NEAR(pitch, expected[member], expected[member] * 0.05) << "member " << member;
        }
    }
}

// A 1.5 s member without sound is placed first, in the middle and last between two one-second
// members with sound. Each time the joined picture must run 3.5 s and the sound must end within
// one frame of it.
TEST_F(MergeCli, AMemberWithoutSoundGetsSilenceWhereverItStands) {
    for (const char* name : {"one.mp4", "two.mp4"}) {
        ASSERT_TRUE(Make(name, {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=1", "-f", "lavfi",
                                "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    }
    ASSERT_TRUE(Make("silent.mp4", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=1.5", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
    // ffprobe's duration of the first stream of a kind.
    const auto duration = [&](const fs::path& file, const char* kind) {
        // ffprobe prints only the bare duration of the chosen stream, with no key or section
        // wrapper.
        const ProgramResult probe = convert_test::RunProgram(
            "ffprobe", {"-v", "error", "-select_streams", std::string(kind) + ":0", "-show_entries",
                        "stream=duration", "-of", "default=noprint_wrappers=1:nokey=1", file.string()},
            dir.path());
        // atof yields 0 when the stream is missing or nothing was printed, which then fails the
        // near checks instead of throwing.
        return std::atof(probe.out.c_str());
    };
    // The silent member first, in the middle and last.
    const std::vector<std::vector<std::string>> orders = {
        {"silent.mp4", "one.mp4", "two.mp4"}, {"one.mp4", "silent.mp4", "two.mp4"}, {"one.mp4", "two.mp4", "silent.mp4"}};
    for (std::size_t i = 0; i < orders.size(); ++i) {
        // Each order uses its own group name, so its output has a name of its own.
        const ProgramResult result = Merge("Test MP4", "Order " + std::to_string(i), orders[i]);
        ASSERT_EQ(result.exitCode, 0) << i << result.err;
        const fs::path joined = Lines(result.out).front();
        const double picture = duration(joined, "v");
        const double sound = duration(joined, "a");
        // 1 + 1 + 1.5 = 3.5 s of picture.
        EXPECT_NEAR(picture, 3.5, 0.1) << "silent member at " << i;
        // Together within a frame (1/25 s).
        EXPECT_NEAR(sound, picture, 0.04) << "silent member at " << i;
    }
}

// Two members of identical shape are merged once per profile, both times under the group name
// "../Pair". Only the folder of the output, its video codec (h264) and its two-second length are
// checked.
TEST_F(MergeCli, EqualPartsAreCopiedAndMkvEncodesThePictureAgain) {
    for (const char* name : {"one.mp4", "two.mp4"}) {
        ASSERT_TRUE(Make(name, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi",
                                "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    }
    for (const char* profile : {"Test MP4", "Test MKV"}) {
        // The group name contains "../", which must not lift the output out of --output.
        const ProgramResult result = Merge(profile, "../Pair", {"one.mp4", "two.mp4"});
        ASSERT_EQ(result.exitCode, 0) << profile << result.err;
        const fs::path joined = Lines(result.out).front();
        // The name's separators cannot move the output out of its folder.
        EXPECT_EQ(joined.parent_path(), dir / "out") << joined;
        const auto facts = convert_test::Probe(joined, dir.path());
        EXPECT_EQ(Text(facts, "v.codec_name"), "h264") << profile;
        EXPECT_NEAR(Number(facts, "format.duration"), 2.0, 0.2) << profile;
    }
}

// A member whose conversion fails is never joined in half written: the
// group fails with the merge error naming it, and nothing is joined.
TEST_F(MergeCli, AGroupWhoseSecondPartFailsFailsNamingIt) {
    // "sound ok.mkv" is only the source for the broken member and is never merged itself; its name
    // has a space.
    for (const char* name : {"one.mp4", "sound ok.mkv", "three.mp4"}) {
        ASSERT_TRUE(Make(name, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi",
                                "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    }
    // Every picture of the second member scrambled.
    ASSERT_TRUE(Make("broken.mkv", {"-i", (dir / "src" / "sound ok.mkv").string(), "-c", "copy", "-bsf:v",
                                    "noise=amount=-1"}));
    // The damaged member stands in the middle, so a member that converted fine comes before it.
    const ProgramResult result = Merge("Test MP4", "Holiday", {"one.mp4", "broken.mkv", "three.mp4"});
    // A failed merge exits with 1, unlike the 2 of a group that is too small.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The message carries the group name, then the member's file name without its folder.
    EXPECT_NE(result.err.find("Holiday: Merge Error! broken.mkv could not be converted"), std::string::npos)
        << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    // Checks that the folder stays empty, so even a zero-length joined file would fail here.
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "no joined file, not even an empty one";
}

// Every file below folder (links too), as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
    // recursive_directory_iterator does not follow links to folders by default, and a dangling
    // link is not a directory, so it is recorded like a file.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

// Nine group names, from dots-only to slashes, a line break and a 300-byte name, each joined from
// two members named relative to src. The test checks the exact output name each gets inside out,
// and that a bad output folder is refused. Afterwards no file other than the nine outputs was
// added anywhere under the test folder, and the two pre-placed names are untouched.
TEST_F(MergeCli, OddGroupAndMemberNamesLandInsideTheOutputFolder) {
    // Members with a leading dash, quotes, spaces, a line break, letters
    // beyond Latin and a colon, named relative to the working folder.
    const std::string first = "-a 'q' \"d\"  \xd0\xbf\n1.mp4";
    const std::string second = "clip: two.mp4";
    ASSERT_TRUE(Make(first, {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=44100:duration=0.4", "-c:v", "libx264", "-preset",
                             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    // The second member is a byte-for-byte copy of the first under a name with a colon.
    fs::copy_file(dir / "src" / first, dir / "src" / second);
    // An earlier output under the name one group would take, and a dangling
    // link under the next one.
    dir.Write("out/-dash_(new).mp4", "an earlier output");
    fs::create_symlink(dir / "nowhere", dir / "out" / "-dash_(new_1).mp4");

    // 150 two-byte sequences; the expected name keeps 244 bytes of it, and 244 plus the 10 bytes
    // of "_(new).mp4" gives 254.
    std::string accented;  // 300 bytes
    for (int i = 0; i < 150; ++i) accented += "\xc3\xa9";
    const struct {
        std::string group;
        std::string output;
    } cases[] = {
        {"...", "____(new).mp4"},
        {".", "__(new).mp4"},
        {"a/b\\c", "a_b_c_(new).mp4"},
        {"../../escape", ".._.._escape_(new).mp4"},
        {"-dash", "-dash_(new_2).mp4"},
        {"  spaces 'q' \"d\" ", "  spaces 'q' \"d\" _(new).mp4"},
        {"line\nbreak", "line_break_(new).mp4"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac_(new).mp4"},
        {accented, accented.substr(0, 244) + "_(new).mp4"},
    };
    // Taken after every file the test itself places, so the final comparison shows only what the
    // runs added.
    const auto before = FilesBelow(dir.path());
    const fs::path workingFolder = fs::current_path();
    // The test process's working folder moves into src until the line that restores it; only
    // EXPECTs lie between, so that restore is always reached.
    fs::current_path(dir / "src");
    std::set<std::string> made;
    for (const auto& c : cases) {
        const ProgramResult result = convert_test::RunProgram(
            (dir / "tessary-convert").string(),
            {"--output", (dir / "out").string(), "--profile", "Test MP4", "--merge", c.group, "--", first, second},
            dir.path());
        EXPECT_EQ(result.exitCode, 0) << c.group << "\n" << result.err;
        // stdout must be exactly the output path and one newline, with no other text.
        EXPECT_EQ(result.out, (dir / "out" / c.output).string() + "\n") << c.group << "\n" << result.err;
        // Guards the expected names themselves: none may pass the 255-byte limit.
        EXPECT_LE(c.output.size(), 255u);
        const auto facts = convert_test::Probe(dir / "out" / c.output, dir.path());
        // Two 0.4 s members give 0.8 s.
        EXPECT_NEAR(Number(facts, "format.duration"), 0.8, 0.2) << c.output;
        made.insert("out/" + c.output);
    }

    // A folder that cannot be made is refused with a clear error, nothing written.
    dir.Write("plain", "a file, not a folder");
    // The output folder would have to sit under a regular file, so it cannot be made; the run must
    // exit 1 with nothing on stdout.
    const ProgramResult refused = convert_test::RunProgram(
        (dir / "tessary-convert").string(),
        {"--output", (dir / "plain" / "out").string(), "--profile", "Test MP4", "--merge", "refused", "--", first,
         second},
        dir.path());
    fs::current_path(workingFolder);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.empty());
    EXPECT_NE(refused.err.find("Can not create the output folder " + (dir / "plain" / "out").string()),
              std::string::npos)
        << refused.err;

    // Only the outputs are new: nothing beside the output folder, no part
    // left, the earlier output and the link as they were.
    auto after = FilesBelow(dir.path());
    // "plain" was written after the first snapshot, so it is removed before comparing.
    after.erase("plain");
    std::set<std::string> expected = before;
    expected.insert(made.begin(), made.end());
    // Equality rules out both extra files (parts, a Merge leftover, anything written beside out)
    // and lost ones.
    EXPECT_EQ(after, expected);
    EXPECT_EQ(convert_test::ReadWhole(dir / "out" / "-dash_(new).mp4"), "an earlier output");
    EXPECT_TRUE(fs::is_symlink(dir / "out" / "-dash_(new_1).mp4"));
    // The dangling link's target still does not exist, so no output was written through the link.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// A merge of one member is refused with exit code 2, and out is left empty.
TEST_F(MergeCli, MergeNeedsTwoFiles) {
    ASSERT_TRUE(Make("one.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "mpeg4"}));
    const ProgramResult result = Merge("Test MP4", "Alone", {"one.mp4"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

}  // namespace
