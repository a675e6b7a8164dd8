// tessary-convert as a user runs it: a copy of the program in a temporary
// program folder with a catalogue of its own, tiny sources made with ffmpeg,
// outputs checked with ffprobe.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <filesystem>
#include <memory>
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

// One catalogue entry; every field stays a string because it is pasted as text into the XML.
struct TestProfile {
    std::string extension, kind, category, name;
    std::string width, height, videoBitrate, frameRate1000, sampleRate, audioBitrate, channels;
    std::string audioEncoder, videoEncoder;
};

// A catalogue in the layout of the shipped format.dat.
std::string CatalogueText(const std::vector<TestProfile>& profiles) {
    // Each profile becomes a Product element with an Id numbered from 1 in vector order, fixed
    // choice lists, and a Defaults block holding its own values.
    std::string text = "<Products>\n";
    int id = 1;
    for (const auto& p : profiles) {
        text += "<Product Id=\"" + std::to_string(id++) + "\" Extension=\"" + p.extension + "\" Kind=\"" + p.kind +
                "\" Icon=\"ICON\" Category=\"" + p.category + "\">\n";
        text += "\t<Name>" + p.name + "</Name>\n\t<Group>x</Group>\n\t<Description>test</Description>\n";
        text += "\t<SizeList>320*240,Keep Original</SizeList>\n\t<FrameRateList>25 fps</FrameRateList>\n";
        text += "\t<VideoBitrateList>400 kbps</VideoBitrateList>\n\t<AudioBitrateList>96 kbps</AudioBitrateList>\n";
        text += "\t<SampleRateList>44100 Hz</SampleRateList>\n\t<ChannelList>2 Channels Stereo</ChannelList>\n";
        text += "\t<AudioEnclist>" + p.audioEncoder + "</AudioEnclist>\n";
        text += "\t<VideoEnclist>" + p.videoEncoder + "</VideoEnclist>\n";
        text += "\t<Defaults>\n\t<Width>" + p.width + "</Width>\n\t<x/>\n\t<Height>" + p.height + "</Height>\n";
        text += "\t<VideoBitrate>" + p.videoBitrate + "</VideoBitrate>\n\t<FrameRate>" + p.frameRate1000 +
                "</FrameRate>\n";
        text += "\t<SampleRate>" + p.sampleRate + "</SampleRate>\n\t<AudioBitrate>" + p.audioBitrate +
                "</AudioBitrate>\n";
        text += "\t<Channels>" + p.channels + "</Channels>\n\t<Interpolation>0</Interpolation>\n";
        text += "\t<ResizeStyle>0</ResizeStyle>\n\t<Zoom>0</Zoom>\n";
        // The encoder elements are written only when set, so the MP3 profile has no VideoEncoder
        // element.
        if (!p.audioEncoder.empty()) text += "\t<AudioEncoder>" + p.audioEncoder + "</AudioEncoder>\n";
        if (!p.videoEncoder.empty()) text += "\t<VideoEncoder>" + p.videoEncoder + "</VideoEncoder>\n";
        text += "\t</Defaults>\n</Product>\n";
    }
    // The catalogue ends with a Product marked End.
    return text + "<Product End=\"true\"></Product>\n</Products>\n";
}

// Catalogue indices after sorting by category: the video profiles, then the
// audio profile, then the user's.
const std::vector<TestProfile> kProfiles = {
    {".mp3", "", "2", "Test MP3", "0", "0", "0", "0", "44100", "128000", "2", "mp3", ""},
    {".mp4", "", "1", "Test MP4", "320", "240", "400000", "25000", "44100", "96000", "2", "aac", "x264"},
    {".avi", "", "1", "Test AVI", "320", "240", "600000", "25000", "44100", "128000", "2", "mp3", "xvid"},
    {".flv", "", "1", "Test FLV", "320", "240", "300000", "25000", "48000", "64000", "1", "mp3", "flv"},
};
// kProfiles puts the MP3 profile first, but the catalogue sorts by category: 1 for the video
// profiles, 2 for MP3 and 3 for the user profile in User.ini. MP3 therefore lands at index 3 and
// the user profile at 4, the order the list-profiles test pins.
constexpr int kMp4 = 0, kAvi = 1, kFlv = 2, kMp3 = 3, kUserMp4 = 4;

// A program folder with the tool, the test catalogue and a user profile.
class ProgramFolder {
public:
    // Each fixture gets its own folder, so a test that removes format.dat or writes Setup.ini
    // affects only itself.
    ProgramFolder() {
        fs::copy_file(fs::path(TESSARY_PROGRAM_DIR) / "tessary-convert", program());
        dir_.Write("format.dat", CatalogueText(kProfiles));
        // A saved user profile: 160x120 at 12.5 fps, 22050 Hz mono, with the aac and x264
        // encoders.
        dir_.Write("User.ini",
                   "[Save_1]\nIndex=0\nName=My MP4\ncategoryid=3\nWidth=160\nHeight=120\nVideo_Bitrate=200000\n"
                   "Frame_Rate=12.5\nSample_Rate=22050\nAudio_Bitrate=64000\nChannels=1\nInterpolation=0\n"
                   "ResizeStyle=0\nZoom=0\nAudioEncoder=aac\nVideoEncoder=x264\nNorm=0\nFormate=0\n");
        // out/ is made beforehand so Convert can point --output at it.
        fs::create_directories(dir_ / "out");
    }
    fs::path program() const { return dir_ / "tessary-convert"; }
    fs::path path() const { return dir_.path(); }
    fs::path out() const { return dir_ / "out"; }
    const TempDir& dir() const { return dir_; }

    // The temporary folder is the working directory of the run.
    ProgramResult Run(std::vector<std::string> arguments) const {
        return convert_test::RunProgram(program().string(), arguments, dir_.path());
    }
    // Converts with the output into out/; the written paths come back.
    ProgramResult Convert(std::vector<std::string> arguments) const {
        // --output goes first so each Convert writes into out/, while Run leaves the output folder
        // to the program's own defaults.
        arguments.insert(arguments.begin(), {"--output", out().string()});
        return Run(arguments);
    }

private:
    TempDir dir_;
};

// Sources shared by every test of this file, made once.
class Sources {
public:
    // The four sources are made in turn; && stops at the first one ffmpeg fails to make, and made_
    // records whether all four exist.
    Sources() {
        const auto& s = dir_.path();
        const std::vector<std::string> video43 = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2"};
        const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2"};
        // Sorenson FLV with MP3 sound resampled to 22050 Hz.
        made_ = convert_test::MakeMedia(flv(), Join(video43, tone, {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "22050"}), s) &&
                convert_test::MakeMedia(
                    mp4Wide(),
                    {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=4", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "libx264", "-preset", "ultrafast",
                     "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"},
                    s) &&
                convert_test::MakeMedia(clip43(), Join(video43, tone, {"-c:v", "mpeg4", "-c:a", "mp2"}), s) &&
                convert_test::MakeMedia(
                    song(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2",
                             "-c:a", "libmp3lame"},
                    s);
    }
    bool made() const { return made_; }
    fs::path flv() const { return dir_ / "sorenson.flv"; }     // 320x240 flv1 + mp3 22050 Hz
    fs::path mp4Wide() const { return dir_ / "wide.mp4"; }     // 640x360 h264 + aac 48000 Hz, 4 s
    fs::path clip43() const { return dir_ / "clip43.avi"; }    // 320x240 mpeg4 + mp2
    fs::path song() const { return dir_ / "song.mp3"; }        // audio only

private:
    // a is taken by value so it can be extended and returned without touching the caller's list.
    static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b,
                                         const std::vector<std::string>& c) {
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), c.begin(), c.end());
        return a;
    }
    TempDir dir_;
    bool made_ = false;
};

class ConvertCli : public ::testing::Test {
protected:
    // The sources are made once for the whole suite and shared, while each test still gets a fresh
    // ProgramFolder through its folder_ member.
    static void SetUpTestSuite() { sources_ = new Sources(); }
    static void TearDownTestSuite() {
        delete sources_;
        sources_ = nullptr;
    }
    // Every test stops at once if ffmpeg could not make the sources.
    void SetUp() override { ASSERT_TRUE(sources_->made()) << "ffmpeg could not make the test sources"; }

    std::map<std::string, std::string> Probe(const fs::path& file) const {
        return convert_test::Probe(file, folder_.path());
    }
    // The one output path a successful single-file conversion printed.
    fs::path SingleOutput(const ProgramResult& result) const {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const auto lines = Lines(result.out);
        EXPECT_EQ(lines.size(), 1u) << result.out;
        return lines.empty() ? fs::path() : fs::path(lines.front());
    }
    // Mean luma of the rectangle x, y, width, height of the first frame.
    double RegionLuma(const fs::path& file, int x, int y, int width, int height) const {
        // ffprobe reads the file through the movie filter, crops the rectangle and lets
        // signalstats measure it; -read_intervals %+#1 stops after one frame, and YAVG is the mean
        // luma on a 0 to 255 scale for 8-bit video.
        const auto result = convert_test::RunProgram(
            "ffprobe",
            {"-v", "error", "-f", "lavfi", "-i",
             "movie=" + file.string() + ",crop=" + std::to_string(width) + ":" + std::to_string(height) + ":" +
                 std::to_string(x) + ":" + std::to_string(y) + ",signalstats",
             "-read_intervals", "%+#1", "-show_entries", "frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"},
            folder_.path());
        const auto lines = Lines(result.out);
        // With no output line, -1 is returned.
        return lines.empty() ? -1 : std::atof(lines.front().c_str());
    }

    static Sources* sources_;
    ProgramFolder folder_;
};
Sources* ConvertCli::sources_ = nullptr;

// Each case must exit with 2, print nothing on standard output and say why on standard error. The
// cases are no arguments, an unknown option, a clip ending before it starts, an unknown profile
// name, index 5 when only 0 to 4 exist, and an unknown effect.
TEST_F(ConvertCli, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--no-such-option", sources_->flv().string()},
        {"--clip", "00:00:03.000,00:00:01.000", sources_->flv().string()},
        {"--profile", "No Such Profile", sources_->flv().string()},
        {"--profile", "5", sources_->flv().string()},
        {"--effect", "sparkle=3", sources_->flv().string()},
    };
    for (const auto& arguments : cases) {
        const ProgramResult result = folder_.Convert(arguments);
        std::string joined;
        for (const auto& argument : arguments) joined += argument + " ";
        EXPECT_EQ(result.exitCode, 2) << joined << "\n" << result.err;
        EXPECT_EQ(result.out, "") << joined;
        EXPECT_NE(result.err, "") << joined;
    }
    // Run without --output still names the unknown profile in its message.
    EXPECT_NE(folder_.Run({"--profile", "No Such Profile", sources_->flv().string()}).err.find("unknown profile"),
              std::string::npos);
    // Nothing was written by any of them.
    EXPECT_TRUE(fs::is_empty(folder_.out()));

    // --help is not an error: it exits with 0 and prints the usage on standard output.
    const ProgramResult help = folder_.Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: tessary-convert"), std::string::npos);
}

TEST_F(ConvertCli, MissingCatalogueFails) {
    fs::remove(folder_.path() / "format.dat");
    // Without format.dat a conversion exits with 1 and gives the reinstall message, and
    // --list-profiles exits with 1 too.
    const ProgramResult result = folder_.Convert({sources_->flv().string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Can not find required files, please reinstall!"), std::string::npos) << result.err;
    EXPECT_EQ(folder_.Run({"--list-profiles"}).exitCode, 1);
}

TEST_F(ConvertCli, ListProfilesGivesOneLinePerProfile) {
    const ProgramResult result = folder_.Run({"--list-profiles"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The fields are index, category, name, extension, a field empty for every profile here, video
    // encoder, audio encoder, width, height, video bitrate, audio bitrate, frame rate, sample rate
    // and channels. The catalogue's FrameRate of 25000 prints as 25, and the user profile's 12.5
    // stays 12.5.
    const std::vector<std::string> expected = {
        "0\t1\tTest MP4\t.mp4\t\tx264\taac\t320\t240\t400000\t96000\t25\t44100\t2",
        "1\t1\tTest AVI\t.avi\t\txvid\tmp3\t320\t240\t600000\t128000\t25\t44100\t2",
        "2\t1\tTest FLV\t.flv\t\tflv\tmp3\t320\t240\t300000\t64000\t25\t48000\t1",
        "3\t2\tTest MP3\t.mp3\t\t\tmp3\t0\t0\t0\t128000\t0\t44100\t2",
        "4\t3\tMy MP4\t.mp4\t\tx264\taac\t160\t120\t200000\t64000\t12.5\t22050\t1",
    };
    EXPECT_EQ(Lines(result.out), expected);
}

TEST_F(ConvertCli, InfoTellsTheProbeFacts) {
    const ProgramResult result = folder_.Run({"--info", sources_->mp4Wide().string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& line :
         {"File: " + sources_->mp4Wide().string(), std::string("Picture size: 640 X 360 pixels"),
          std::string("Frame rate: 25 fps"), std::string("Audio codec: aac (LC) (mp4a / 0x6134706D)"), std::string("Sample rate: 48000 Hz"),
          std::string("Channels: 2"), std::string("Video streams: 1"), std::string("Audio streams: 1")}) {
        // Each fact must be a whole line, hence the newline added to the search.
        EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << line << "\n" << result.out;
    }
    // The codec as the information dialog shows it: the description up to its first comma.
    EXPECT_NE(result.out.find("Video codec: h264 ("), std::string::npos) << result.out;
    const auto codec = result.out.find("Video codec: ");
    // The text from "Video codec: " to the end of its line must hold no comma.
    EXPECT_EQ(result.out.substr(codec, result.out.find('\n', codec) - codec).find(','), std::string::npos);
    EXPECT_NE(result.out.find("File name: " + sources_->mp4Wide().filename().string() + "\n"), std::string::npos);
    const ProgramResult song = folder_.Run({"--info", sources_->song().string()});
    EXPECT_EQ(song.exitCode, 0);
    // An audio-only file says Video streams: 0 and leaves out the picture size line.
    EXPECT_NE(song.out.find("Video streams: 0\n"), std::string::npos) << song.out;
    EXPECT_NE(song.out.find("Sample rate: "), std::string::npos) << song.out;
    EXPECT_EQ(song.out.find("Picture size"), std::string::npos) << song.out;

    const ProgramResult missing = folder_.Run({"--info", (folder_.path() / "nothing.mp4").string()});
    // A missing file exits with 1 and names the file on standard error.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nothing.mp4"), std::string::npos);

    // A source that stops answering (a pipe nobody writes to) is given up
    // after the deadline, with its reason.
    const fs::path stalled = folder_.path() / "stalled.mp4";
    // Opening a FIFO for reading blocks while no writer has it open, so probing it stalls until
    // the deadline given in the environment, 300 ms here, runs out.
    ASSERT_EQ(::mkfifo(stalled.c_str(), 0600), 0);
    ::setenv("TESSARY_READ_DEADLINE_MS", "300", 1);
    // The song after the stalled file is still reported, so one stalled input does not stop the
    // rest.
    const ProgramResult hung = folder_.Run({"--info", stalled.string(), sources_->song().string()});
    ::unsetenv("TESSARY_READ_DEADLINE_MS");
    // One failed input makes the exit code 1.
    EXPECT_EQ(hung.exitCode, 1);
    EXPECT_NE(hung.err.find(stalled.string() + ": the file does not answer"), std::string::npos)
        << hung.err;
    EXPECT_NE(hung.out.find("File: " + sources_->song().string()), std::string::npos) << hung.out;
}

// One conversion, with what ffprobe must then report about its output.
struct ConversionCase {
    const char* name;
    int profile;
    // A pointer to a Sources member function lets each case name its source in a fixed table; the
    // suite's shared Sources object supplies the path when the case runs.
    fs::path (Sources::*source)() const;
    std::vector<std::string> options;
    // Expected.
    const char* format;  // a part of ffprobe's format_name
    const char* videoCodec;  // "" = no video stream
    const char* audioCodec;
    int width, height;
    const char* displayAspect;
    int sampleRate, channels;
    int padTop, padLeft;  // black bands expected above, left of the picture
};

TEST_F(ConvertCli, ConversionsFollowTheProfileAndTheOptions) {
    // The pads follow from the sizes. 640x360 shrunk to 320 wide is 320x180, leaving (240 - 180) /
    // 2 = 30 rows above and below. The crop values 0,320,30,210 give a 320x180 picture, padded the
    // same way. A 4:3 picture 120 rows high is 160 wide, leaving (320 - 160) / 2 = 80 columns at
    // each side, and 320x120 displays as 8:3.
    const std::vector<ConversionCase> cases = {
        {"flv into mp4", kMp4, &Sources::flv, {}, "mp4", "h264", "aac", 320, 240, "4:3", 44100, 2, 0, 0},
        {"16:9 into 4:3 avi, letterboxed", kAvi, &Sources::mp4Wide, {}, "avi", "mpeg4", "mp3", 320, 240, "4:3",
         44100, 2, 30, 0},
        // FLV keeps no aspect ratio of its own.
        {"flv sample rate rule", kFlv, &Sources::clip43, {}, "flv", "flv1", "mp3", 320, 240, "", 22050, 1, 0, 0},
        {"audio profile drops video", kMp3, &Sources::mp4Wide, {}, "mp3", "", "mp3", 0, 0, "", 44100, 2, 0, 0},
        {"mp3 into mp3", kMp3, &Sources::song, {}, "mp3", "", "mp3", 0, 0, "", 44100, 2, 0, 0},
        {"user profile", kUserMp4, &Sources::clip43, {}, "mp4", "h264", "aac", 160, 120, "4:3", 22050, 1, 0, 0},
        {"explicit 16:9 and size", kMp4, &Sources::clip43, {"--aspect", "16:9", "--size", "480x272"}, "mp4",
         "h264", "aac", 480, 272, "16:9", 44100, 2, 0, 0},
        {"quick parameters", kMp4, &Sources::flv,
         {"--sample-rate", "22050", "--channels", "1", "--audio-bitrate", "64k", "--frame-rate", "12.5"}, "mp4",
         "h264", "aac", 320, 240, "4:3", 22050, 1, 0, 0},
        {"crop 4:3 to 16:9, letterboxed", kMp4, &Sources::clip43, {"--crop", "0,320,30,210"}, "mp4", "h264", "aac",
         320, 240, "4:3", 44100, 2, 30, 0},
        {"pillarbox", kMp4, &Sources::clip43, {"--size", "320x120"}, "mp4", "h264", "aac", 320, 120, "8:3", 44100,
         2, 0, 80},
    };
    // Each case runs with its profile, its options and then its source path, into out/. The FLV
    // case expects 22050 Hz although the FLV profile's default is 48000 Hz, and the quick
    // parameter options take the place of the profile's own values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--profile", std::to_string(c.profile)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // The member pointer is called on the shared Sources object to get the path.
        arguments.push_back(((*sources_).*c.source)().string());
        const fs::path output = SingleOutput(folder_.Convert(arguments));
        ASSERT_TRUE(fs::exists(output)) << output;
        EXPECT_EQ(output.parent_path(), folder_.out());
        const auto facts = Probe(output);
        EXPECT_NE(Text(facts, "format.format_name").find(c.format), std::string::npos)
            << Text(facts, "format.format_name");
        // An empty videoCodec means the output must have no video stream.
        if (*c.videoCodec == '\0') {
            EXPECT_EQ(Text(facts, "v.count"), "0");
        } else {
            EXPECT_EQ(Text(facts, "v.count"), "1");
            EXPECT_EQ(Text(facts, "v.codec_name"), c.videoCodec);
            EXPECT_EQ(Number(facts, "v.width"), c.width);
            EXPECT_EQ(Number(facts, "v.height"), c.height);
            // An empty displayAspect leaves the aspect unchecked, as for FLV.
            if (*c.displayAspect != '\0') {
                EXPECT_EQ(Text(facts, "v.display_aspect_ratio"), c.displayAspect);
            }
            // Black bands where the pads are, picture between them (a
            // margin of two pixels for the encoder's blur at the edges).
            if (c.padTop > 0) {
                // Two rows are taken off each band. With padTop 30 and height 240, the top and
                // bottom 28 rows must be dark (mean luma below 20) and the 176 rows from 32 to 207
                // bright (above 40).
                const int band = c.padTop - 2;
                EXPECT_LT(RegionLuma(output, 0, 0, c.width, band), 20);
                EXPECT_LT(RegionLuma(output, 0, c.height - band, c.width, band), 20);
                EXPECT_GT(RegionLuma(output, 0, c.padTop + 2, c.width, c.height - 2 * c.padTop - 4), 40);
            }
            if (c.padLeft > 0) {
                // The same check on columns: with padLeft 80 and width 320, 78 columns at each
                // side must be dark and the 156 columns from 82 on bright.
                const int band = c.padLeft - 2;
                EXPECT_LT(RegionLuma(output, 0, 0, band, c.height), 20);
                EXPECT_LT(RegionLuma(output, c.width - band, 0, band, c.height), 20);
                EXPECT_GT(RegionLuma(output, c.padLeft + 2, 0, c.width - 2 * c.padLeft - 4, c.height), 40);
            }
        }
        EXPECT_EQ(Text(facts, "a.codec_name"), c.audioCodec);
        EXPECT_EQ(Number(facts, "a.sample_rate"), c.sampleRate);
        EXPECT_EQ(Number(facts, "a.channels"), c.channels);
    }
}

// brightness=80 must raise the mean luma of both halves by more than 20; with --effect-region
// 0,0,160,240 only the left half may change, and the right must stay within 3.
TEST_F(ConvertCli, EffectsGoThroughTheFrameHook) {
    const auto convert = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {"--profile", "Test MP4"});
        options.push_back(sources_->clip43().string());
        return SingleOutput(folder_.Convert(options));
    };
    const fs::path plain = convert({});
    const fs::path brighter = convert({"--effect", "brightness=80"});
    const fs::path leftOnly = convert({"--effect", "brightness=80", "--effect-region", "0,0,160,240"});
    // The measured rectangles stay 8 pixels inside each 160-pixel half, clear of the picture's
    // edges and of the region's border.
    const double plainLeft = RegionLuma(plain, 8, 8, 144, 224);
    const double plainRight = RegionLuma(plain, 168, 8, 144, 224);
    EXPECT_GT(RegionLuma(brighter, 8, 8, 144, 224), plainLeft + 20);
    EXPECT_GT(RegionLuma(brighter, 168, 8, 144, 224), plainRight + 20);
    EXPECT_GT(RegionLuma(leftOnly, 8, 8, 144, 224), plainLeft + 20);
    EXPECT_NEAR(RegionLuma(leftOnly, 168, 8, 144, 224), plainRight, 3);

    // Effects need a picture.
    const ProgramResult song =
        folder_.Convert({"--profile", "Test MP3", "--effect", "blur=2", sources_->song().string()});
    // An effect on a sound-only file fails the task: exit 1 and no path printed.
    EXPECT_EQ(song.exitCode, 1);
    EXPECT_EQ(song.out, "");
}

TEST_F(ConvertCli, ClipInBothModes) {
    for (const char* mode : {"accuracy", "speed"}) {
        SCOPED_TRACE(mode);
        // A clip from 1 s to 3 s must last 2 s within 0.15 s, whether cut for accuracy or for
        // speed.
        const fs::path output = SingleOutput(folder_.Convert({"--profile", "Test MP4", "--clip",
                                                              "00:00:01.000,00:00:03.000", "--clip-mode", mode,
                                                              sources_->mp4Wide().string()}));
        const double duration = Number(Probe(output), "format.duration");
        EXPECT_NEAR(duration, 2.0, 0.15);
    }
}

TEST_F(ConvertCli, NeverOverwritesAndKeepsTaskOrder) {
    // The profile name is matched here written in lower case; the output is the source's base name
    // with _(new) before the profile's extension.
    const fs::path first = SingleOutput(folder_.Convert({"--profile", "test mp4", sources_->flv().string()}));
    EXPECT_EQ(first, folder_.out() / "sorenson_(new).mp4");
    const auto firstBytes = convert_test::ReadWhole(first);

    // Two tasks of one run with the same base name, after the first run.
    const ProgramResult again =
        folder_.Convert({"--profile", "Test MP4", sources_->flv().string(), sources_->flv().string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // With sorenson_(new).mp4 already there, both tasks of the second run get numbered names in
    // the order given, and the first file's bytes must stay the same.
    EXPECT_EQ(Lines(again.out), (std::vector<std::string>{(folder_.out() / "sorenson_(new_1).mp4").string(),
                                                          (folder_.out() / "sorenson_(new_2).mp4").string()}));
    EXPECT_EQ(convert_test::ReadWhole(first), firstBytes);
}

// Packets of a file's first stream of a kind ("v" or "a"), as ffprobe counts
// them reading the whole file; empty without such a stream.
std::string PacketCount(const fs::path& file, const char* kind, const fs::path& scratch) {
    // -count_packets reads the whole file, and -select_streams v:0 or a:0 picks the first stream
    // of that kind; nb_read_packets is printed bare.
    const ProgramResult result =
        convert_test::RunProgram("ffprobe", {"-v", "error", "-count_packets", "-select_streams", std::string(kind) + ":0",
                                             "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", file.string()},
                                 scratch);
    const auto lines = Lines(result.out);
    // Without such a stream ffprobe prints nothing and the empty string is returned, so two files
    // that both lack it compare equal.
    return lines.empty() ? std::string() : lines.front();
}

// Several files at once give what one at a time gives, whatever the mix:
// the same files under the same names, printed in the order given, with the
// same streams and as many pictures and sound packets. A threaded picture
// encoder (Xvid, x264) takes the cores, sound-only tasks run side by side.
TEST_F(ConvertCli, SeveralFilesAtOnceGiveWhatOneAtATimeGives) {
    struct Case {
        const char* profile;
        std::vector<fs::path> files;
    };
    const std::vector<Case> cases = {
        {"Test AVI", {sources_->mp4Wide(), sources_->flv(), sources_->clip43(), sources_->flv()}},
        {"Test MP4", {sources_->flv(), sources_->mp4Wide(), sources_->clip43()}},
        {"Test MP3", {sources_->song(), sources_->mp4Wide(), sources_->flv(), sources_->song()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        std::vector<std::vector<std::string>> printed;
        // Each job setting writes into its own folder below the profile's name, so the same output
        // names can be compared file by file.
        for (const char* jobs : {"1", "2", "auto"}) {
            const fs::path out = folder_.path() / c.profile / jobs;
            fs::create_directories(out);
            std::vector<std::string> arguments = {"--output", out.string(), "--profile", c.profile, "--jobs", jobs};
            for (const fs::path& file : c.files) arguments.push_back(file.string());
            const ProgramResult result = folder_.Run(arguments);
            ASSERT_EQ(result.exitCode, 0) << jobs << ": " << result.err;
            std::vector<std::string> names;
            // Only file names are kept, as the folders differ between runs.
            for (const std::string& line : Lines(result.out)) names.push_back(fs::path(line).filename().string());
            printed.push_back(names);
        }
        // The one-at-a-time run must print one path per input, and the other runs the same names
        // in the same order.
        ASSERT_EQ(printed[0].size(), c.files.size());
        EXPECT_EQ(printed[0], printed[1]);
        EXPECT_EQ(printed[0], printed[2]);
        for (const std::string& name : printed[0]) {
            const fs::path alone = folder_.path() / c.profile / "1" / name;
            // The file made with one job is the reference for the runs with 2 and auto.
            const auto one = Probe(alone);
            for (const char* jobs : {"2", "auto"}) {
                SCOPED_TRACE(std::string(jobs) + " " + name);
                const fs::path together = folder_.path() / c.profile / jobs / name;
                const auto other = Probe(together);
                for (const char* key : {"v.count", "a.count", "v.codec_name", "v.width", "v.height", "a.codec_name",
                                        "a.sample_rate", "a.channels"}) {
                    EXPECT_EQ(Text(one, key), Text(other, key)) << key;
                }
                // Durations may differ by 0.05 s at most; packet counts must match exactly.
                EXPECT_NEAR(Number(one, "format.duration"), Number(other, "format.duration"), 0.05);
                for (const char* kind : {"v", "a"}) {
                    EXPECT_EQ(PacketCount(alone, kind, folder_.path()), PacketCount(together, kind, folder_.path()))
                        << kind;
                }
            }
        }
    }
}

namespace {

// The JSON lines of a run, one tab-separated line per event other than
// progress: event, task, reason, output (null as "-"), the warnings joined
// by " | ", and the run's end's counts, exit and reason.
std::vector<std::string> EventFields(const std::string& jsonLines, const fs::path& scratch) {
    // The JSON lines are written to a file and parsed by python3, so each line must be valid JSON
    // on its own; otherwise the script fails and the exit check below reports it with the raw
    // text.
    const fs::path file = scratch / "events-fields.jsonl";
    std::ofstream(file, std::ios::binary) << jsonLines;
    const ProgramResult parsed = convert_test::RunProgram(
        "python3",
        {"-c",
         "import json,sys\n"
         "for line in open(sys.argv[1]):\n"
         "    e = json.loads(line)\n"
         "    if e['event'] == 'progress': continue\n"
         "    if e['event'] == 'run-ended':\n"
         "        print('run-ended\\t%d\\t%d\\t%d\\t%s' % (e['finished'], e['failed'], e['exit'], e.get('reason', '')))\n"
         "        continue\n"
         "    out = e.get('output')\n"
         "    print('\\t'.join([e['event'], str(e['task']), e.get('reason', ''), '-' if out is None else out,\n"
         "                      ' | '.join(e.get('warnings', []))]))\n",
         file.string()},
        scratch);
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err << jsonLines;
    return Lines(parsed.out);
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    // The line is cut at each tab and empty fields are kept, so a, tab, tab, b gives a, an empty
    // field and b; once no tab is left, substr with npos takes the rest of the line.
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

}  // namespace

// --progress json: one object per line, in the order of the run, each
// task's start before its end, and the run's end last with its counts.
TEST_F(ConvertCli, JsonLinesFollowTheRun) {
    // Opens, but none of its pictures decodes.
    const fs::path scrambled = folder_.path() / "scrambled.mkv";
    // The streams are copied into the new container while the noise bitstream filter damages the
    // video packets.
    ASSERT_TRUE(convert_test::MakeMedia(
        scrambled, {"-i", sources_->mp4Wide().string(), "-c", "copy", "-bsf:v", "noise=amount=-1"}, folder_.path()));
    // One at a time, and two at once: the failing task among running ones
    // ends alone.
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        // The three tasks are the FLV, the scrambled file and the AVI, numbered 1 to 3 in that
        // order.
        const ProgramResult result =
            folder_.Convert({"--profile", "Test MP4", "--progress", "json", "--jobs", jobs, sources_->flv().string(),
                             scrambled.string(), sources_->clip43().string()});
        // Each line parses on its own; the events in order as "event:task".
        std::vector<std::string> events;
        for (const std::string& line : EventFields(result.out, folder_.path())) {
            const std::vector<std::string> fields = Split(line);
            // run-ended has no task, so its key is just "run-ended:".
            events.push_back(fields[0] + ":" + (fields[0] == "run-ended" ? std::string() : fields[1]));
        }
        ASSERT_FALSE(events.empty()) << result.out;
        EXPECT_EQ(events.back(), "run-ended:");
        for (int task = 1; task <= 3; ++task) {
            const auto started = std::find(events.begin(), events.end(), "task-started:" + std::to_string(task));
            const auto finished = std::find(events.begin(), events.end(), "task-finished:" + std::to_string(task));
            const auto failed = std::find(events.begin(), events.end(), "task-failed:" + std::to_string(task));
            ASSERT_NE(started, events.end()) << task << "\n" << result.out;
            // Exactly one of finished and failed must be present for each task.
            EXPECT_TRUE((finished != events.end()) != (failed != events.end())) << task << "\n" << result.out;
            // Iterators into one vector compare by position, so this checks that the start came
            // before the end.
            EXPECT_LT(started, finished != events.end() ? finished : failed) << task;
        }
        // The scrambled file fails (with its reason), the others finish.
        EXPECT_NE(std::find(events.begin(), events.end(), "task-finished:1"), events.end()) << result.out;
        EXPECT_NE(std::find(events.begin(), events.end(), "task-failed:2"), events.end()) << result.out;
        EXPECT_NE(std::find(events.begin(), events.end(), "task-finished:3"), events.end()) << result.out;
        // One failed task makes the exit code 1.
        EXPECT_EQ(result.exitCode, 1) << result.err;
        // In the raw JSON, finished and failed must come right after the event name, in that
        // order.
        EXPECT_NE(result.out.find("\"run-ended\",\"finished\":2,\"failed\":1"), std::string::npos) << result.out;
    }
}

TEST_F(ConvertCli, BadFilesAreSkippedAndTheRestConverts) {
    // The inputs are a text file with a media name, an audio-only file given a video profile, a
    // missing file and a good FLV; only the FLV may be written.
    folder_.dir().Write("not-media.mp4", "this is text");
    const ProgramResult result = folder_.Convert(
        {"--profile", "Test AVI", (folder_.path() / "not-media.mp4").string(), sources_->song().string(),
         (folder_.path() / "missing.flv").string(), sources_->flv().string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Lines(result.out), std::vector<std::string>{(folder_.out() / "sorenson_(new).avi").string()});
    EXPECT_NE(result.err.find("not-media.mp4"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("missing.flv"), std::string::npos) << result.err;
    // The audio-only file cannot take a video profile.
    EXPECT_NE(result.err.find("song.mp3"), std::string::npos) << result.err;
    // Exactly one file ends up in out/.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.out()), fs::directory_iterator()), 1);
}

TEST_F(ConvertCli, DefaultsComeFromSetupIni) {
    const fs::path setupOut = folder_.path() / "from setup" / "deeper";
    // The output folder named in Setup.ini does not exist beforehand and lies two levels deep;
    // profile 3 is Test MP3, so the FLV is written as MP3.
    folder_.dir().Write("Setup.ini", "[Setup]\nOutputDir=" + setupOut.string() + "\n[ProFiles]\nDefault=3\n");
    const ProgramResult result = folder_.Run({sources_->flv().string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Lines(result.out), std::vector<std::string>{(setupOut / "sorenson_(new).mp3").string()});
    EXPECT_EQ(Text(Probe(setupOut / "sorenson_(new).mp3"), "a.codec_name"), "mp3");

    // Without Setup.ini: profile 0 into the program folder's Output.
    fs::remove(folder_.path() / "Setup.ini");
    const ProgramResult plain = folder_.Run({sources_->flv().string()});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // Without Setup.ini the defaults are profile 0 and an Output folder inside the program folder.
    EXPECT_EQ(Lines(plain.out), std::vector<std::string>{(folder_.path() / "Output" / "sorenson_(new).mp4").string()});
}

}  // namespace


// Every input given gets its task's start and its end, in JSON and in plain
// words on standard error: a good file, one that cannot be read, a text file
// and a missing one. FFmpeg's own messages are the task's warnings, on
// standard error only with --verbose.
TEST_F(ConvertCli, EveryInputGetsOneEndWithItsReason) {
    // A text file with a media extension.
    folder_.dir().Write("notes.mp4", "these are notes, not a film\n");
    // Root reads a file of mode 000: a folder in the file's place is what it
    // cannot read.
    const fs::path unreadable = folder_.path() / "locked.mp4";
    if (geteuid() == 0) {
        fs::create_directories(unreadable);
    } else {
        fs::copy_file(sources_->flv(), unreadable);
        fs::permissions(unreadable, fs::perms::none);
    }
    struct Case {
        std::string path;
        std::string outcome;  // task-finished or task-failed
        std::string reason;   // the start of the plain words
    };
    // Each reason is the start of the plain words, checked both in the JSON event and on standard
    // error.
    const std::vector<Case> cases = {
        {sources_->flv().string(), "task-finished", ""},
        {unreadable.string(), "task-failed", geteuid() == 0 ? "is a folder, not a file (Is a directory)" : "cannot be read (Permission denied)"},
        {(folder_.path() / "notes.mp4").string(), "task-failed", "not a media file (Invalid data found when processing input)"},
        {(folder_.path() / "missing.flv").string(), "task-failed", "does not exist (No such file or directory)"},
    };
    std::vector<std::string> arguments = {"--profile", "Test AVI", "--progress", "json"};
    for (const Case& c : cases) arguments.push_back(c.path);
    const ProgramResult result = folder_.Convert(arguments);
    EXPECT_EQ(result.exitCode, 1) << result.err;

    const std::vector<std::string> events = EventFields(result.out, folder_.path());
    ASSERT_FALSE(events.empty()) << result.out;
    // The run ends with 1 finished, 3 failed, exit code 1 and an empty reason.
    EXPECT_EQ(events.back(), "run-ended\t1\t3\t1\t") << result.out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path);
        const std::string task = std::to_string(i + 1);
        int started = 0;
        int ended = 0;
        for (const std::string& line : events) {
            const std::vector<std::string> fields = Split(line);
            // Lines of other tasks, the run's end, and any line too short to carry a task are
            // skipped.
            if (fields.size() < 2 || fields[0] == "run-ended" || fields[1] != task) continue;
            if (fields[0] == "task-started") {
                ++started;
                EXPECT_EQ(ended, 0) << "the start comes first";
                continue;
            }
            ++ended;
            EXPECT_EQ(fields[0], c.outcome) << line;
            if (c.outcome == "task-failed") {
                // rfind at position 0 tests that the reason starts with the expected words.
                EXPECT_EQ(fields[2].rfind(c.reason, 0), 0u) << line;
                EXPECT_EQ(fields[3], "-") << "no output was written";
            }
        }
        EXPECT_EQ(started, 1) << result.out;
        EXPECT_EQ(ended, 1) << result.out;
        // On standard error: one line, the path once, then the plain words.
        if (c.outcome == "task-failed") {
            // A failure on standard error has the form tessary-convert: path: reason.
            EXPECT_NE(result.err.find("tessary-convert: " + c.path + ": " + c.reason), std::string::npos) << result.err;
        }
    }
    EXPECT_EQ(result.err.find("(-"), std::string::npos) << "no raw error numbers\n" << result.err;
    EXPECT_EQ(result.err.find("cannot open"), std::string::npos) << result.err;

    // A file cut before its index: FFmpeg's complaint is the task's warning,
    // and reaches standard error as FFmpeg's own line only with --verbose.
    {
        std::ifstream in(sources_->mp4Wide(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        folder_.dir().Write("cut.mp4", bytes.substr(0, 2000));
    }
    const std::string cut = (folder_.path() / "cut.mp4").string();
    const ProgramResult quiet = folder_.Convert({"--profile", "Test AVI", "--progress", "json", cut});
    const std::vector<std::string> quietEvents = EventFields(quiet.out, folder_.path());
    // The events are the task's start, its failure and the run's end; the failure's warnings hold
    // FFmpeg's own complaint.
    ASSERT_EQ(quietEvents.size(), 3u) << quiet.out;
    EXPECT_NE(quietEvents[1].find("moov atom not found"), std::string::npos) << quietEvents[1];
    // FFmpeg's log lines carry a " @ 0x" context, so its absence shows that FFmpeg's line was kept
    // off standard error.
    EXPECT_EQ(quiet.err.find(" @ 0x"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err, "tessary-convert: " + cut + ": not a media file (Invalid data found when processing input)\n");
    const ProgramResult verbose = folder_.Convert({"--profile", "Test AVI", "--verbose", cut});
    // With --verbose, FFmpeg's complaint and its own log line reach standard error.
    EXPECT_NE(verbose.err.find("moov atom not found"), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find(" @ 0x"), std::string::npos) << "FFmpeg's own line\n" << verbose.err;
}

// A run refused before its first task still ends its JSON with why, and says
// it in one plain line: an output folder through a loop of links, an output
// folder that cannot be written, an unknown profile.
TEST_F(ConvertCli, ARefusedRunStillEndsWithItsReason) {
    // Two links pointing at each other: no path through loop_a can be resolved, and the system
    // reports too many levels of symbolic links.
    fs::create_symlink("loop_b", folder_.path() / "loop_a");
    fs::create_symlink("loop_a", folder_.path() / "loop_b");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string reason;
    };
    std::vector<Case> cases = {
        {{"--output", (folder_.path() / "loop_a" / "out").string(), "--profile", "Test AVI"},
         1,
         "Can not create the output folder " + (folder_.path() / "loop_a" / "out").string() +
             ": Too many levels of symbolic links."},
        {{"--output", folder_.out().string(), "--profile", "No Such Profile"},
         2,
         "unknown profile \"No Such Profile\" (tessary-convert --list-profiles shows the catalogue)"},
    };
    // Root can write into a read-only folder, so that case runs only for other users.
    if (geteuid() != 0) {
        const fs::path readOnly = folder_.path() / "read-only";
        fs::create_directories(readOnly);
        // The owner may read and enter the folder but not write into it.
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({{"--output", readOnly.string(), "--profile", "Test AVI"},
                         1,
                         "the output folder " + readOnly.string() + " cannot be written (Permission denied)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> arguments = c.arguments;
        // Two sources are given, so the refused run must count both as failed, with none finished.
        arguments.insert(arguments.end(), {"--progress", "json", sources_->flv().string(), sources_->clip43().string()});
        const ProgramResult result = folder_.Run(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const std::vector<std::string> events = EventFields(result.out, folder_.path());
        // Only the run-ended event is written, since no task starts.
        ASSERT_EQ(events.size(), 1u) << result.out;
        EXPECT_EQ(events[0].rfind("run-ended\t0\t2\t" + std::to_string(c.exitCode) + "\t", 0), 0u) << events[0];
        // The reason is the last field, after the last tab.
        EXPECT_EQ(events[0].substr(events[0].rfind('\t') + 1), c.reason) << events[0];
        // Standard error holds the same reason as one line and nothing more.
        EXPECT_EQ(result.err, "tessary-convert: " + c.reason + "\n");
        EXPECT_EQ(result.err.find("unexpected error"), std::string::npos) << result.err;
    }
}

// -0 ends each written path with a NUL byte, so that a name holding a line
// break reads back whole; --help says so.
TEST_F(ConvertCli, NullEndsEachWrittenPath) {
    // A file name holding a line break.
    const fs::path odd = folder_.path() / "two\nlines.flv";
    fs::copy_file(sources_->flv(), odd);
    const ProgramResult result = folder_.Convert({"--profile", "Test MP3", "-0", odd.string(), sources_->song().string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Each path ends with a NUL byte, and no newline is printed.
    const std::string expected = (folder_.out() / "two\nlines_(new).mp3").string() + '\0' +
                                 (folder_.out() / "song_(new).mp3").string() + '\0';
    EXPECT_EQ(result.out, expected);
    const ProgramResult help = folder_.Run({"--help"});
    EXPECT_NE(help.out.find("-0, --null"), std::string::npos) << help.out;
}

// A value the encoder cannot take is changed to the nearest one it can, and
// the task says so.
TEST_F(ConvertCli, AnAdaptedValueIsAWarningOfItsTask) {
    // aac cannot take 192000 Hz; the task still finishes, uses 96000 Hz and says so in its
    // warnings.
    const ProgramResult json =
        folder_.Convert({"--profile", "Test MP4", "--sample-rate", "192000", "--progress", "json", sources_->flv().string()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> events = EventFields(json.out, folder_.path());
    ASSERT_EQ(events.size(), 3u) << json.out;
    // The events are start, finish and run end; in the finish, field 3 is the output path and
    // field 4 the warnings.
    const std::vector<std::string> finished = Split(events[1]);
    ASSERT_EQ(finished[0], "task-finished") << events[1];
    EXPECT_NE(finished[4].find("the sample rate 192000 Hz cannot be used with aac"), std::string::npos) << events[1];
    EXPECT_NE(finished[4].find("96000 Hz was used instead"), std::string::npos) << events[1];
    EXPECT_EQ(Text(Probe(finished[3]), "a.sample_rate"), "96000");

    // Without JSON the warning goes to standard error after the source path.
    const ProgramResult plain = folder_.Convert({"--profile", "Test MP4", "--sample-rate", "192000", sources_->flv().string()});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.err.find(sources_->flv().string() + ": warning: the sample rate 192000 Hz cannot be used"),
              std::string::npos)
        << plain.err;
}

// A Setup.ini that cannot be read is said once, with where it is, and the run
// goes on with the defaults; the file stays as it was.
TEST_F(ConvertCli, UnreadableSettingsAreSaidOnceAndTheRunGoesOn) {
    const fs::path setup = folder_.path() / "Setup.ini";
    // A folder in the place of Setup.ini makes the settings unreadable.
    fs::create_directories(setup);
    const ProgramResult result = folder_.Convert({"--profile", "Test MP3", sources_->song().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string said = "The settings cannot be read or saved: " + setup.string();
    const auto first = result.err.find(said);
    EXPECT_NE(first, std::string::npos) << result.err;
    // A second search past the first hit must find nothing, so the message appears only once.
    EXPECT_EQ(result.err.find(said, first + 1), std::string::npos) << "once\n" << result.err;
    EXPECT_EQ(Lines(result.out).size(), 1u) << result.out;
    // The folder is left in place, not replaced by a written file.
    EXPECT_TRUE(fs::is_directory(setup));
}
