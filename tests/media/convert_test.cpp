// Conversions checked with ffprobe: containers, codecs, sizes, clips, joins.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "converter_harness.h"
#include "media_fixtures.h"
#include "platform/media/converter.h"
#include "platform/media/output_check.h"
#include "platform/media/probe.h"

using namespace tessary;
using namespace media_test;

namespace {

// All tests share the source media that SetUpTestSuite makes once, in the folder held by dir_.
// Each test builds TOutputOptions with Output, runs them through Convert, and then reads the
// result back with ProbeFile, whose keys are prefixed "v.", "a." or "format.".
class ConvertTest : public ::testing::Test {
protected:
    // ASSERT_TRUE leaves this function at the first recipe that fails, so none of the later
    // sources are made and the tests that read them fail in turn.
    static void SetUpTestSuite() {
        // A static pointer rather than a member, so the one folder outlives every test of the
        // suite; TearDownTestSuite deletes it.
        dir_ = new TempDir;
        // 160x120, 2 s: Sorenson video and MP3 sound in FLV.
        ASSERT_TRUE(MakeFlashClip(dir_->path()));
        // Stereo AAC is asked for with -ac 2. The format table reads this clip for its flv and 3gp
        // rows, and the clip tests cut it by time.
        ASSERT_TRUE(MakeMedia(*dir_ / "clip.mp4", VideoSource(160, 120, 2) + " " + AudioSource(2) +
                                                      " -c:v libx264 -preset ultrafast -c:a aac -ac 2"));
        // 192x108 is 16:9, which makes the letterbox arithmetic in ScalePadAndDisplayAspect come
        // out in whole rows.
        ASSERT_TRUE(MakeMedia(*dir_ / "wide.mp4", VideoSource(192, 108, 1) + " " + AudioSource(1) +
                                                      " -c:v libx264 -preset ultrafast -c:a aac"));
        ASSERT_TRUE(MakeMedia(*dir_ / "song.mp3", AudioSource(2)));
        // Six channels at 48 kHz, so the "wma from five-one is stereo" row can check that the
        // output drops to 2 channels.
        ASSERT_TRUE(MakeMedia(*dir_ / "surround.mka", AudioSource(2, 48000) + " -ac 6 -c:a flac"));
        // Picture only. SourcesOfEveryShape expects its output to have no sound stream, and the
        // join test puts it in front of a part that has sound.
        ASSERT_TRUE(MakeMedia(*dir_ / "silent.mp4", VideoSource(160, 120, 1) + " -c:v libx264 -preset ultrafast"));
        ASSERT_TRUE(MakeCoverSong(dir_->path()));
        ASSERT_TRUE(MakeRotatedClip(dir_->path()));
        // Sound that starts a second after the picture.
        ASSERT_TRUE(MakeMedia(*dir_ / "late.mkv", VideoSource(160, 120, 2) + " " + AudioSource(1) +
                                                      " -filter:a adelay=1000 -c:v libx264 -preset ultrafast -c:a aac"));
        // Non-square pixels: 4:3 shown from 120x120.
        ASSERT_TRUE(MakeMedia(*dir_ / "anamorphic.mp4", VideoSource(120, 120, 1) +
                                                            " -vf setsar=4/3 -c:v libx264 -preset ultrafast"));
        // Variable frame rate.
        ASSERT_TRUE(MakeMedia(*dir_ / "vfr.mkv", VideoSource(160, 120, 2, 30) +
                                                     " -vf select='not(mod(n\\,3))+lt(n\\,10)' -vsync vfr -c:v libx264 -preset ultrafast"));
        // Every frame a grey one step lighter than the one before: frame n has luma 5 n.
        ASSERT_TRUE(MakeMedia(*dir_ / "ramp.mkv", "-f lavfi -i " +
                                                      Quote("nullsrc=size=64x48:rate=25:duration=2,geq=lum='N*5':cb=128:cr=128,format=yuv420p") +
                                                      " -c:v libx264 -qp 0"));
        // Odd size.
        ASSERT_TRUE(MakeMedia(*dir_ / "odd.avi", VideoSource(161, 121, 1) + " -c:v mjpeg -pix_fmt yuvj444p"));
        // Three parts to join.
        for (int i = 0; i < 3; ++i) {
            // Three parts of 1 s each. The join test expects 3 s and 75 frames from them, that is
            // 25 frames per part.
            ASSERT_TRUE(MakeMedia(*dir_ / ("part" + std::to_string(i) + ".mp4"),
                                  VideoSource(160, 120, 1) + " " + AudioSource(1) +
                                      " -c:v libx264 -preset ultrafast -c:a aac -ac 2"));
        }
    }
    static void TearDownTestSuite() {
        // Nulled after deletion, so a later PathOf dereferences null instead of a freed folder.
        delete dir_;
        dir_ = nullptr;
    }
    // Needs SetUpTestSuite to have run: it dereferences dir_.
    static std::string PathOf(const std::string& name) { return (*dir_ / name).string(); }

    // Every output of this fixture has subtitles switched off; SubtitlesTest covers subtitles on
    // their own.
    static TOutputOptions Output(const std::string& name) {
        TOutputOptions options;
        options.OutFileName = PathOf(name);
        options.OutNoSubtitles = true;
        return options;
    }

    // Converts inputs into out; the termination of the task.
    static Event Convert(const std::vector<std::string>& inputs, const TOutputOptions& out,
                         const TInputOptions& in = {}) {
        // A fresh Converter for each call, so the task it adds is always the first, which is why
        // index 0 is expected below.
        Converter converter;
        RecordingObserver observer;
        converter.SetObserver(&observer);
        int index = converter.AddTask(PathOf(inputs[0]), in);
        EXPECT_EQ(index, 0) << converter.LastError();
        // Returns early with a termination event whose text names the reason, so the caller still
        // goes on to probe the output and fails there.
        if (index != 0) return Event{Event::Terminate, -2, 0, 0, false, true, "not added", 0, 0};
        // The remaining inputs join the same task, which is how the join test passes its parts.
        for (std::size_t i = 1; i < inputs.size(); ++i) {
            EXPECT_TRUE(converter.AddInputFile(index, PathOf(inputs[i]), in)) << converter.LastError();
        }
        // ADD_FAILURE rather than ASSERT, because ASSERT_* only works in functions that return
        // void and this one returns an Event.
        if (!converter.SetOutputFile(index, out)) {
            ADD_FAILURE() << "output refused: " << converter.LastError();
            return Event{Event::Terminate, -2, 0, 0, false, true, converter.LastError().text, 0, 0};
        }
        EXPECT_TRUE(converter.Start(1));
        // Start only begins the work; WaitForEnd blocks until the observer has seen it finish.
        EXPECT_TRUE(observer.WaitForEnd());
        auto ends = observer.Terminations();
        // Two termination events are expected. Only the first is checked for success and returned
        // to the caller.
        EXPECT_EQ(ends.size(), 2u);
        if (ends.empty()) return Event{Event::Terminate, -2, 0, 0, false, true, "no end", 0, 0};
        EXPECT_TRUE(ends[0].finished) << ends[0].errorText;
        EXPECT_FALSE(ends[0].error) << ends[0].errorText;
        return ends[0];
    }

    static TempDir* dir_;
};

TempDir* ConvertTest::dir_ = nullptr;

// One row of the format table: first the options to ask for, then what ffprobe must report. Empty
// strings and -1 values are copied into TOutputOptions exactly as they stand.
struct FormatCase {
    const char* name;
    const char* input;
    const char* output;
    const char* format;
    const char* videoCodec;
    const char* audioCodec;
    const char* preset;
    const char* frameSize;
    const char* frameRate;
    int sampleRate;
    int channels;
    // Expected.
    const char* container;  // substring of ffprobe's format_name
    const char* videoOut;   // "" = no video
    const char* audioOut;   // "" = no sound
    int width, height;
    int outRate;            // 0 = any
    int outChannels;        // 0 = any
};

// Each row converts one source and probes the result. Several rows expect something other than
// what they ask for. Asking flv for 48000 Hz gives 44100. The h263 row with 160x120 gives 176x144.
// The rv10 row gives 160x128, because 120 rows become the next multiple of 16. The dv row, which
// asks for nothing, gets 720x576 at 32000 Hz.
TEST_F(ConvertTest, ContainersAndCodecsOfTheProfiles) {
    const FormatCase cases[] = {
        {"flv from mp4", "clip.mp4", "a.flv", "", "flv", "libmp3lame", "", "320x240", "25", 22050, 2, "flv", "flv1", "mp3", 320, 240, 22050, 2},
        {"flv mp3 refuses 48000", "clip.mp4", "b.flv", "", "flv", "libmp3lame", "", "", "", 48000, 2, "flv", "flv1", "mp3", 160, 120, 44100, 2},
        {"mp4 x264 aac", "clip.flv", "c.mp4", "", "libx264", "libfaac", "libx264-default", "176x144", "", 44100, 2, "mp4", "h264", "aac", 176, 144, 44100, 2},
        {"avi divx", "clip.flv", "d.avi", "", "mpeg4", "libmp3lame", "", "", "", 44100, 2, "avi", "mpeg4", "mp3", 160, 120, 44100, 2},
        {"wmv", "clip.flv", "e.wmv", "", "wmv3", "wma7", "", "", "", 44100, 2, "asf", "wmv2", "wmav2", 160, 120, 44100, 2},
        {"mpeg-1 rate 20 -> 23.976/24", "clip.flv", "f.mpg", "", "mpeg1video", "mp2", "", "", "20", 44100, 2, "mpeg", "mpeg1video", "mp2", 160, 120, 44100, 2},
        {"mpeg-2", "clip.flv", "g.mpg", "", "mpeg2video", "mp2", "", "", "", 48000, 2, "mpeg", "mpeg2video", "mp2", 160, 120, 48000, 2},
        {"3gp h263", "clip.mp4", "h.3gp", "", "h263", "", "", "176x144", "", 8000, 1, "3gp", "h263", "aac", 176, 144, 8000, 1},
        {"h263 odd size takes a standard one", "clip.mp4", "i.3gp", "", "h263", "libfaac", "", "160x120", "", 44100, 2, "3gp", "h263", "aac", 176, 144, 44100, 2},
        {"psp", "clip.flv", "j.mp4", "psp", "mpeg4", "libfaac", "", "320x240", "", 24000, 2, "mp4", "mpeg4", "aac", 320, 240, 24000, 2},
        {"mkv", "clip.flv", "k.mkv", "", "libx264", "", "libx264-default", "", "", -1, -1, "matroska", "h264", "", 160, 120, 0, 0},
        {"rv10 sizes in sixteens", "clip.flv", "l_rv10.rm", "", "rv10", "", "", "", "", -1, -1, "rm", "rv10", "", 160, 128, 0, 0},
        {"mp3 from video", "clip.flv", "m.mp3", "", "", "libmp3lame", "", "", "", 44100, 2, "mp3", "", "mp3", 0, 0, 44100, 2},
        {"ac3", "song.mp3", "n.ac3", "", "", "ac3", "", "", "", 48000, 6, "ac3", "", "ac3", 0, 0, 48000, 6},
        {"flac", "song.mp3", "o.flac", "", "", "flac", "", "", "", 22050, 1, "flac", "", "flac", 0, 0, 22050, 1},
        {"wma", "song.mp3", "p.wma", "", "", "wmav2", "", "", "", 44100, 2, "asf", "", "wmav2", 0, 0, 44100, 2},
        {"dv takes its own sizes and rates", "clip.flv", "r.dv", "", "", "", "", "", "", -1, -1, "dv", "dvvideo", "pcm_s16le", 720, 576, 32000, 2},
        {"xvid", "clip.mp4", "q.avi", "", "libxvid", "libmp3lame", "", "", "", 44100, 2, "avi", "mpeg4", "mp3", 160, 120, 44100, 2},
        {"wma from five-one is stereo", "surround.mka", "s.wma", "", "", "wmav2", "", "", "", -1, -1, "asf", "", "wmav2", 0, 0, 48000, 2},
    };
    for (const FormatCase& c : cases) {
        // SCOPED_TRACE adds the row name to every failure inside the loop body, so a failing row
        // can be told apart.
        SCOPED_TRACE(c.name);
        TOutputOptions out = Output(c.output);
        out.OutFormat = c.format;
        out.OutVideoCodec = c.videoCodec;
        out.OutAudioCodec = c.audioCodec;
        out.OutVideoPreset = c.preset;
        out.OutFrameSize = c.frameSize;
        out.OutFrameRate = c.frameRate;
        out.OutSampleRate = c.sampleRate;
        out.OutChannels = c.channels;
        // Rows that expect no video switch it off. The dv row asks for no codec and still expects
        // dvvideo, so switching video on never depends on the requested codec.
        out.OutNoVideo = std::string(c.videoOut).empty();
        Convert({c.input}, out);
        auto facts = ProbeFile(out.OutFileName);
        // A substring match, because ffprobe's format_name can list several names at once, such as
        // the one list shared by mp4 and 3gp; the mp4 and 3gp rows both search inside it.
        EXPECT_NE(facts["format.format_name"].find(c.container), std::string::npos) << facts["format.format_name"];
        // Checked on every row. For rows with an empty videoOut the expected value is empty, so a
        // video stream written by mistake fails the row.
        EXPECT_EQ(facts["v.codec_name"], c.videoOut);
        if (std::string(c.videoOut).empty() == false) {
            EXPECT_EQ(Number(facts, "v.width"), c.width);
            EXPECT_EQ(Number(facts, "v.height"), c.height);
        }
        if (std::string(c.audioOut).empty() == false) {
            EXPECT_EQ(facts["a.codec_name"], c.audioOut);
            if (c.outRate > 0) {
                EXPECT_EQ(Number(facts, "a.sample_rate"), c.outRate);
            }
            if (c.outChannels > 0) {
                EXPECT_EQ(Number(facts, "a.channels"), c.outChannels);
            }
        }
        // Every source in the table lasts 2 s (clip.mp4, clip.flv, song.mp3 and surround.mka), so
        // every output must too, within 0.2 s.
        EXPECT_NEAR(Number(facts, "format.duration"), 2.0, 0.2);
    }
}

// Checks that the DIVX tag reaches the stream and that "29.97" becomes the exact NTSC rate
// 30000/1001. Over the 2 s source that is about 59.94 frames, hence 60 ± 3.
TEST_F(ConvertTest, DivxTagAndFrameRate) {
    TOutputOptions out = Output("divx.avi");
    out.OutVideoCodec = "mpeg4";
    out.OutVideoTag = "DIVX";
    out.OutFrameRate = "29.97";
    out.OutAudioCodec = "libmp3lame";
    Convert({"clip.flv"}, out);
    auto facts = ProbeFile(out.OutFileName);
    EXPECT_EQ(facts["v.codec_tag_string"], "DIVX");
    EXPECT_EQ(facts["v.r_frame_rate"], "30000/1001");
    EXPECT_NEAR(Number(facts, "v.nb_frames"), 60, 3);
}

TEST_F(ConvertTest, ScalePadAndDisplayAspect) {
    // 192x108 (16:9) fitted into 320x240 with bars: 320x180 plus 30 on top and bottom.
    TOutputOptions out = Output("letterbox.mp4");
    out.OutVideoCodec = "libx264";
    out.OutAudioCodec = "libfaac";
    out.OutFrameSize = "320x180";
    out.OutPadTop = out.OutPadBottom = 30;
    out.OutPadLeft = out.OutPadRight = 0;
    // The display shape given as a decimal ratio. 320x240 with square pixels is 4:3, which is what
    // ffprobe must report.
    out.OutAspect = "1.33333333333333";
    Convert({"wide.mp4"}, out);
    auto facts = ProbeFile(out.OutFileName);
    EXPECT_EQ(Number(facts, "v.width"), 320);
    EXPECT_EQ(Number(facts, "v.height"), 240);
    EXPECT_EQ(facts["v.display_aspect_ratio"], "4:3");

    // An explicit 16:9 shape on a 4:3 frame.
    TOutputOptions wide = Output("wide_aspect.mp4");
    wide.OutVideoCodec = "libx264";
    wide.OutFrameSize = "320x240";
    // The same option in colon form. With 320x240 stored, a 16:9 display needs pixels wider than
    // they are tall.
    wide.OutAspect = "16:9";
    Convert({"clip.flv"}, wide);
    facts = ProbeFile(wide.OutFileName);
    EXPECT_EQ(Number(facts, "v.width"), 320);
    EXPECT_EQ(facts["v.display_aspect_ratio"], "16:9");
}

// Crop arithmetic: the 160x120 source less 40 columns on the left is 120 wide, and less 20 rows
// above and 20 below is 80 high. Then in the padded case: scaled to 60x40, plus 10 + 10 columns
// and 4 + 4 rows, gives 80x48.
TEST_F(ConvertTest, CropBeforeScaleThenPads) {
    // The top 20 and left 40 rows are testsrc's; cropped, scaled and padded.
    TOutputOptions out = Output("crop.mp4");
    out.OutVideoCodec = "libx264";
    out.OutExtraOptions = "croptop=20\r\ncropbottom=20\r\ncropleft=40\r\ncropright=0\r\n";
    Convert({"clip.flv"}, out);
    auto facts = ProbeFile(out.OutFileName);
    EXPECT_EQ(Number(facts, "v.width"), 120);
    EXPECT_EQ(Number(facts, "v.height"), 80);

    TOutputOptions padded = Output("crop_pad.mp4");
    padded.OutVideoCodec = "libx264";
    padded.OutExtraOptions = out.OutExtraOptions;
    padded.OutFrameSize = "60x40";
    padded.OutPadLeft = padded.OutPadRight = 10;
    padded.OutPadTop = padded.OutPadBottom = 4;
    // White pads, so every pad sample below must average above 240.
    padded.OutPadColor = 0xFFFFFF;
    Convert({"clip.flv"}, padded);
    facts = ProbeFile(padded.OutFileName);
    EXPECT_EQ(Number(facts, "v.width"), 80);
    EXPECT_EQ(Number(facts, "v.height"), 48);
    // The pads have their colour; the picture between them does not.
    ASSERT_TRUE(MakeMedia(*dir_ / "crop_pad.bmp", "-i " + Quote(padded.OutFileName) + " -frames:v 1 -pix_fmt bgr24"));
    BgrBitmap frame;
    ASSERT_TRUE(ReadBmp(*dir_ / "crop_pad.bmp", frame));
    // The mean of the three channel bytes of pixel (x, y); each pixel takes 3 bytes of its line.
    auto grey = [&](int x, int y) {
        const std::uint8_t* p = frame.Line(y) + 3 * x;
        return (p[0] + p[1] + p[2]) / 3;
    };
    // The sample points sit inside the pads. x = 3 lies in the left pad (columns 0–9) and x = 76
    // in the right one (70–79). y = 1 lies in the top pad (rows 0–3) and y = 46 in the bottom one
    // (44–47).
    EXPECT_GT(grey(3, 24), 240) << "left pad";
    EXPECT_GT(grey(76, 24), 240) << "right pad";
    EXPECT_GT(grey(40, 1), 240) << "top pad";
    EXPECT_GT(grey(40, 46), 240) << "bottom pad";
    int dark = 0;
    // Row 24, columns 12–67, lies inside the picture, which spans columns 10–69. More than 5 dark
    // pixels there show that the pad colour did not cover the picture.
    for (int x = 12; x < 68; ++x) dark += grey(x, 24) < 200;
    EXPECT_GT(dark, 5) << "the picture itself";
}

TEST_F(ConvertTest, X264PresetOfTheOlderGeneration) {
    // x264 writes its settings into the stream: the preset's differ from
    // today's defaults in the quantiser limits.
    auto settings = [](const std::string& path) {
        // x264 writes its settings as readable text inside the stream, so a plain byte search
        // finds them; 2000 bytes from the marker are enough for the option list.
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto at = bytes.find("x264 - core");
        // An empty result when the marker is missing makes every find below fail, so each option
        // is reported on its own.
        return at == std::string::npos ? std::string() : bytes.substr(at, 2000);
    };
    TOutputOptions preset = Output("preset.mp4");
    preset.OutVideoCodec = "libx264";
    preset.OutVideoPreset = "libx264-default";
    preset.OutVideoBitrate = 300000;
    Convert({"clip.flv"}, preset);
    std::string used = settings(preset.OutFileName);
    // These values come from the preset; both the abr rate control and the preset's settings have
    // to show up.
    for (const char* option : {"qpmin=10", "qpmax=51", "subme=7", "me=hex", "ref=3", "bframes=3", "keyint=250",
                               "keyint_min=25", "scenecut=40", "trellis=1", "weightp=2", "mbtree=1", "rc=abr"}) {
        EXPECT_NE(used.find(option), std::string::npos) << option << " in " << used.substr(0, 300);
    }
    TOutputOptions plain = Output("nopreset.mp4");
    plain.OutVideoCodec = "libx264";
    Convert({"clip.flv"}, plain);
    // Without the preset qpmin takes another value, so this string must be absent; that shows the
    // list above came from the preset and not from the defaults.
    EXPECT_EQ(settings(plain.OutFileName).find("qpmin=10"), std::string::npos);
}

// Odd sizes are rounded up to even ones: 161x121 becomes 162x122 and is written as yuv420p, whose
// chroma planes are half the size on each axis.
TEST_F(ConvertTest, OddSizesBecomeEven) {
    TOutputOptions out = Output("odd.mp4");
    out.OutVideoCodec = "libx264";
    Convert({"odd.avi"}, out);
    auto facts = ProbeFile(out.OutFileName);
    EXPECT_EQ(Number(facts, "v.width"), 162);
    EXPECT_EQ(Number(facts, "v.height"), 122);
    EXPECT_EQ(facts["v.pix_fmt"], "yuv420p");

    TOutputOptions asked = Output("odd_asked.flv");
    // A requested odd size is rounded up the same way: 175x99 becomes 176x100.
    asked.OutFrameSize = "175x99";
    Convert({"clip.flv"}, asked);
    facts = ProbeFile(asked.OutFileName);
    EXPECT_EQ(Number(facts, "v.width"), 176);
    EXPECT_EQ(Number(facts, "v.height"), 100);
}

TEST_F(ConvertTest, ClipsFromOutputStartAndInputStart) {
    TOutputOptions exact = Output("clip_exact.mp4");
    exact.OutVideoCodec = "libx264";
    exact.OutAudioCodec = "aac";
    // Times are in microseconds. 0.5 s in and 1 s long, so the output should hold 25 frames of
    // video and 1 s of sound.
    exact.OutStartTime = 500000;
    exact.OutDuration = 1000000;
    Convert({"clip.mp4"}, exact);
    auto facts = ProbeFile(exact.OutFileName);
    EXPECT_NEAR(Number(facts, "v.duration"), 1.0, 0.05);
    EXPECT_NEAR(Number(facts, "v.nb_frames"), 25, 1);
    EXPECT_NEAR(Number(facts, "a.duration"), 1.0, 0.05);

    TOutputOptions fast = Output("clip_fast.flv");
    fast.OutDuration = 1000000;
    TInputOptions in;
    // Here the start is set on the input instead of the output: 1 s into the 2 s FLV, then 1 s
    // long.
    in.InStartTime = 1000000;
    Convert({"clip.flv"}, fast, in);
    facts = ProbeFile(fast.OutFileName);
    EXPECT_NEAR(Number(facts, "format.duration"), 1.0, 0.1);

    // Both starts are exact to the frame: 0.52 s is frame 13, and 0.4 s are 10 frames.
    for (bool seek : {false, true}) {
        SCOPED_TRACE(seek ? "input start" : "output start");
        TOutputOptions frames = Output(seek ? "ramp_seek.mp4" : "ramp_exact.mp4");
        frames.OutVideoCodec = "libx264";
        frames.OutDuration = 400000;
        TInputOptions from;
        if (seek) from.InStartTime = 520000;
        else frames.OutStartTime = 520000;
        Convert({"ramp.mkv"}, frames, from);
        std::vector<double> lumas = FrameLumas(frames.OutFileName);
        ASSERT_EQ(lumas.size(), 10u);
        EXPECT_NEAR(lumas.front(), 65, 2);
        EXPECT_NEAR(lumas.back(), 110, 2);
    }

    // The rest of the file from an output start: its length less the start.
    TOutputOptions tail = Output("tail.mp4");
    tail.OutStartTime = 1500000;
    Convert({"clip.mp4"}, tail);
    facts = ProbeFile(tail.OutFileName);
    EXPECT_NEAR(Number(facts, "format.duration"), 0.5, 0.08);
}

TEST_F(ConvertTest, JoinsInputsWithStreamCopyAndReencoding) {
    // Stream copy across three 1 s parts must keep H.264 and give 3 s and 75 frames.
    TOutputOptions copy = Output("joined_copy.mp4");
    copy.OutVideoCodec = "copy";
    copy.OutAudioCodec = "copy";
    copy.OutJoinInputs = true;
    Convert({"part0.mp4", "part1.mp4", "part2.mp4"}, copy);
    auto facts = ProbeFile(copy.OutFileName);
    EXPECT_EQ(facts["v.codec_name"], "h264");
    EXPECT_NEAR(Number(facts, "v.duration"), 3.0, 0.1);
    EXPECT_NEAR(Number(facts, "v.nb_frames"), 75, 1);
    EXPECT_NEAR(Number(facts, "a.duration"), 3.0, 0.1);

    TOutputOptions encoded = Output("joined.mkv");
    encoded.OutVideoCodec = "libx264";
    encoded.OutVideoPreset = "libx264-default";
    encoded.OutJoinInputs = true;
    Convert({"part0.mp4", "part1.mp4", "part2.mp4"}, encoded);
    facts = ProbeFile(encoded.OutFileName);
    EXPECT_NEAR(Number(facts, "format.duration"), 3.0, 0.1);
    // Matroska does not store a frame count, so ffprobe decodes the stream with -count_frames and
    // reads nb_read_frames.
    std::string frames = media_test::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                             Quote(encoded.OutFileName));
    EXPECT_NEAR(std::atof(frames.c_str()), 75, 1);

    // A part without sound first: the sound is silent until the next part.
    TOutputOptions mixed = Output("joined_mixed.mp4");
    mixed.OutVideoCodec = "libx264";
    mixed.OutAudioCodec = "aac";
    mixed.OutJoinInputs = true;
    // silent.mp4 (1 s, no sound) followed by part0 (1 s). The sound must last the full 2 s, with
    // silence under the first part.
    Convert({"silent.mp4", "part0.mp4"}, mixed);
    facts = ProbeFile(mixed.OutFileName);
    EXPECT_NEAR(Number(facts, "v.duration"), 2.0, 0.1);
    EXPECT_EQ(facts["a.codec_name"], "aac");
    EXPECT_NEAR(Number(facts, "a.duration"), 2.0, 0.1);
}

TEST_F(ConvertTest, SourcesOfEveryShape) {
    // Video without sound: the output has no sound, and that is no failure.
    TOutputOptions silent = Output("silent.flv");
    Convert({"silent.mp4"}, silent);
    auto facts = ProbeFile(silent.OutFileName);
    EXPECT_EQ(facts["v.codec_name"], "flv1");
    // count rather than operator[]: the key has to be absent, not merely empty.
    EXPECT_EQ(facts.count("a.codec_name"), 0u);

    // A cover picture is not a video.
    TOutputOptions cover = Output("cover.mp4");
    cover.OutVideoCodec = "libx264";
    cover.OutAudioCodec = "libfaac";
    // cover.mp3 is read here, and its output must have no video stream.
    Convert({"cover.mp3"}, cover);
    facts = ProbeFile(cover.OutFileName);
    EXPECT_EQ(facts.count("v.codec_name"), 0u);
    EXPECT_EQ(facts["a.codec_name"], "aac");

    // Audio only into a video container.
    TOutputOptions song = Output("song.avi");
    Convert({"song.mp3"}, song);
    facts = ProbeFile(song.OutFileName);
    EXPECT_EQ(facts.count("v.codec_name"), 0u);
    EXPECT_NEAR(Number(facts, "format.duration"), 2.0, 0.1);

    // A sound format takes no picture even when none is switched off.
    TOutputOptions tune = Output("tune.mp3");
    Convert({"clip.flv"}, tune);
    facts = ProbeFile(tune.OutFileName);
    EXPECT_EQ(facts.count("v.codec_name"), 0u);
    EXPECT_EQ(facts["a.codec_name"], "mp3");

    // "vn=1" ignores the picture of the input.
    TInputOptions noVideo;
    noVideo.InExtraOptions = "vn=1";
    TOutputOptions sound = Output("sound_only.mp4");
    Convert({"clip.flv"}, sound, noVideo);
    facts = ProbeFile(sound.OutFileName);
    EXPECT_EQ(facts.count("v.codec_name"), 0u);
    EXPECT_EQ(facts["a.codec_name"], "aac");

    // A phone video turned on its side is written upright.
    TOutputOptions rotated = Output("rotated_out.mp4");
    Convert({"rotated.mp4"}, rotated);
    facts = ProbeFile(rotated.OutFileName);
    // The output is checked to be 48 wide and 64 high.
    EXPECT_EQ(Number(facts, "v.width"), 48);
    EXPECT_EQ(Number(facts, "v.height"), 64);

    // Sound that starts late stays in place: the output's sound lasts as long as the picture.
    TOutputOptions late = Output("late.flv");
    Convert({"late.mkv"}, late);
    facts = ProbeFile(late.OutFileName);
    EXPECT_NEAR(Number(facts, "format.duration"), 2.0, 0.15);
    std::string firstSound = media_test::Run("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time -of csv=p=0 " +
                                 Quote(late.OutFileName) + " | head -1");
    // The first sound packet must start near 0 s: the late start is kept by filling with silence,
    // not by moving the sound forward.
    EXPECT_LT(std::atof(firstSound.c_str()), 0.1) << "silence fills the first second";

    // Non-square pixels keep their shape.
    TOutputOptions anamorphic = Output("anamorphic_out.mp4");
    Convert({"anamorphic.mp4"}, anamorphic);
    facts = ProbeFile(anamorphic.OutFileName);
    // The 120x120 source with 4:3 pixels must still display as 4:3 after conversion.
    EXPECT_EQ(facts["v.display_aspect_ratio"], "4:3");

    // Variable frame rate into a constant one.
    TOutputOptions constant = Output("vfr.avi");
    constant.OutVideoCodec = "mpeg4";
    constant.OutFrameRate = "15";
    Convert({"vfr.mkv"}, constant);
    facts = ProbeFile(constant.OutFileName);
    EXPECT_EQ(facts["v.r_frame_rate"], "15/1");
    // 2 s at a constant 15 fps is 30 frames, within 2.
    EXPECT_NEAR(Number(facts, "v.nb_frames"), 30, 2);
}

TEST_F(ConvertTest, VolumeScalesTheSound) {
    // Reads the mean level in dB from ffmpeg's volumedetect report. The offset 12 skips the
    // characters of "mean_volume:". When the line is missing the result is 0.0, which pulls the
    // difference away from 6 and fails the check.
    auto meanVolume = [](const std::string& path) {
        std::string out = media_test::Run("ffmpeg -nostdin -hide_banner -i " + Quote(path) + " -af volumedetect -f null - 2>&1 | grep mean_volume");
        auto at = out.find("mean_volume:");
        return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + 12);
    };
    TOutputOptions same = Output("same.wav");
    // The two outputs use 256 and 128. Halving the amplitude lowers the level by 20·log10(2) ≈
    // 6.02 dB, hence 6 ± 0.3.
    same.OutVolume = 256;
    Convert({"song.mp3"}, same);
    TOutputOptions half = Output("half.wav");
    half.OutVolume = 128;
    Convert({"song.mp3"}, half);
    double difference = meanVolume(same.OutFileName) - meanVolume(half.OutFileName);
    EXPECT_NEAR(difference, 6.0, 0.3);
}

}  // namespace

namespace {

// Sources of older and odder kinds, each converted into the two most common
// outputs of the catalogue.
TEST(OddSourcesTest, LegacyAndOddSourcesConvert) {
    // Each of the 17 sources is converted to FLV and to MP4 at 320x240 with at most 2 channels.
    // The output must keep exactly the streams the source has, so the GIF and picture-only sources
    // must give no sound and the sound-only ones no video.
    TempDir dir;
    struct Source {
        const char* name;
        std::string recipe;
        bool video;
        bool audio;
    };
    const std::string v = VideoSource(160, 128, 1);
    // One-second sound; together with the one-second picture this fixes the 1 s ± 0.15 length
    // checked below.
    const std::string a = AudioSource(1);
    const Source sources[] = {
        {"msmpeg4.avi", v + " " + a + " -c:v msmpeg4v2 -c:a pcm_s16le", true, true},
        {"wmv1.wmv", v + " " + a + " -c:v wmv1 -c:a wmav1", true, true},
        {"real.rm", v + " " + a + " -c:v rv10 -c:a ac3", true, true},
        {"mpeg1.mpg", v + " " + a + " -c:v mpeg1video -c:a mp2", true, true},
        {"offset.ts", v + " " + a + " -c:v mpeg2video -c:a mp2 -output_ts_offset 10", true, true},
        {"vp8.webm", v + " " + a + " -c:v libvpx -c:a libvorbis", true, true},
        {"theora.ogg", v + " " + a + " -c:v libtheora -c:a libvorbis", true, true},
        {"mjpeg.mov", v + " " + a + " -c:v mjpeg -c:a pcm_s16be", true, true},
        {"h263.3gp", VideoSource(176, 144, 1) + " " + AudioSource(1, 8000) + " -c:v h263 -c:a aac -ac 1", true, true},
        {"anim.gif", VideoSource(160, 128, 1, 10), true, false},
        {"rgb.mkv", v + " -c:v ffv1 -pix_fmt bgr0", true, false},
        {"raw.h264", v + " -c:v libx264 -preset ultrafast -f h264", true, false},
        {"adpcm.wav", a + " -c:a adpcm_ima_wav", false, true},
        {"surround.m4a", a + " -ac 6 -c:a aac", false, true},
        {"phone.mp3", AudioSource(1, 8000) + " -ac 1", false, true},
        {"adts.aac", a + " -c:a aac", false, true},
        {"two_tracks.mkv", v + " " + a + " " + AudioSource(1, 22050) + " -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac", true, true},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        ASSERT_TRUE(MakeMedia(dir / source.name, source.recipe));
        for (const char* ext : {".flv", ".mp4"}) {
            Converter converter;
            RecordingObserver observer;
            converter.SetObserver(&observer);
            TOutputOptions out;
            out.OutFileName = (dir / (std::string(source.name) + ext)).string();
            out.OutNoSubtitles = true;
            out.OutFrameSize = "320x240";
            out.OutChannels = 2;
            // FLV outputs also get a sample rate of 22050 Hz, on top of the frame size and 2
            // channels set above.
            if (std::string(ext) == ".flv") out.OutSampleRate = 22050;
            if (std::string(ext) == ".mp4") {
                out.OutVideoCodec = "libx264";
                out.OutVideoPreset = "libx264-default";
                out.OutAudioCodec = "libfaac";
            }
            int index = converter.AddTask((dir / source.name).string(), {});
            ASSERT_EQ(index, 0) << converter.LastError();
            ASSERT_TRUE(converter.SetOutputFile(index, out)) << converter.LastError();
            ASSERT_TRUE(converter.Start(1));
            ASSERT_TRUE(observer.WaitForEnd());
            auto ends = observer.Terminations();
            ASSERT_EQ(ends.size(), 2u);
            // EXPECT rather than ASSERT, so the failure of one format still lets the other formats
            // and the later checks report.
            EXPECT_TRUE(ends[0].finished) << ext << ": " << ends[0].errorText;
            auto facts = ProbeFile(out.OutFileName);
            // Compares presence with the source's flags, so an extra stream fails just as a
            // missing one does.
            EXPECT_EQ(facts.count("v.codec_name") == 1, source.video) << ext;
            EXPECT_EQ(facts.count("a.codec_name") == 1, source.audio) << ext;
            if (source.video) {
                EXPECT_EQ(Number(facts, "v.width"), 320) << ext;
            }
            if (source.audio) {
                EXPECT_LE(Number(facts, "a.channels"), 2) << ext;
            }
            EXPECT_NEAR(Number(facts, "format.duration"), 1.0, 0.15) << ext;
        }
    }
}

}  // namespace

namespace {

TEST(SubtitlesTest, CopiedUnlessSwitchedOff) {
    TempDir dir;
    // A single cue from 0 to 0.8 s, muxed into the MKV as an srt subtitle stream.
    dir.Write("words.srt", "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n");
    ASSERT_TRUE(MakeMedia(dir / "subtitled.mkv", VideoSource(64, 48, 1) + " -i " + Quote((dir / "words.srt").string()) +
                                                     " -c:v libx264 -preset ultrafast -c:s srt"));
    // Converted twice, once with subtitles kept and once with them off. Only the "subtitle" entry
    // in the stream list has to follow that flag.
    for (bool noSubtitles : {false, true}) {
        Converter converter;
        RecordingObserver observer;
        converter.SetObserver(&observer);
        TOutputOptions out;
        out.OutFileName = (dir / (noSubtitles ? "without.mkv" : "with.mkv")).string();
        out.OutVideoCodec = "libx264";
        out.OutNoSubtitles = noSubtitles;
        ASSERT_EQ(converter.AddTask((dir / "subtitled.mkv").string(), {}), 0);
        ASSERT_TRUE(converter.SetOutputFile(0, out)) << converter.LastError();
        ASSERT_TRUE(converter.Start(1));
        ASSERT_TRUE(observer.WaitForEnd());
        ASSERT_TRUE(observer.Terminations()[0].finished) << observer.Terminations()[0].errorText;
        // csv=p=0 prints one codec_type per stream, so a simple substring search is enough.
        std::string streams = media_test::Run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + Quote(out.OutFileName));
        EXPECT_EQ(streams.find("subtitle") != std::string::npos, !noSubtitles) << streams;
    }
}


// The probe's facts, the converted output and the read-back check all take
// the same sound stream: the one the file marks as default, else the richer
// one; and sound that starts late in an FLV is found by all of them.
TEST(StreamChoiceTest, FactsAndOutputDescribeTheSameSound) {
    // Each case is read three ways that must agree on one sound track: the probe's facts,
    // ffprobe's view of the converted output, and CheckOutput.
    TempDir dir;
    const std::string picture = VideoSource(160, 120, 2);
    // A mono commentary at 32 kHz first, 5.1 at 48 kHz second.
    const std::string twoTracks = picture + " -f lavfi -i sine=frequency=300:sample_rate=32000:duration=2 " +
                                  AudioSource(2, 48000) +
                                  " -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a ac3"
                                  " -ac:a:0 1 -b:a:0 64k -ac:a:1 6 -b:a:1 384k";
    // channels and sampleRate are the values of the track that ought to be chosen.
    struct Case {
        const char* name;
        std::string recipe;
        int channels;
        int sampleRate;
    } cases[] = {
        // The ffmpeg program marks the first track default, as most files do.
        {"commentary_default.mkv", twoTracks, 1, 32000},
        {"surround_default.mkv", twoTracks + " -disposition:a:0 0 -disposition:a:1 default", 6, 48000},
        // Neither marked: the higher bit rate.
        {"none_default.mkv", twoTracks + " -disposition:a 0", 6, 48000},
        // The sound's first packet comes 3.5 s after the first picture.
        {"late_sound.flv",
         VideoSource(160, 120, 6) + " -itsoffset 3.5 " + AudioSource(2, 22050) + " -c:v flv -c:a libmp3lame -b:a 64k", 1,
         22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path input = dir / c.name;
        ASSERT_TRUE(MakeMedia(input, c.recipe));

        // The probe must already report the chosen track's channels and rate before any
        // conversion.
        Probe probe;
        ASSERT_TRUE(probe.Open(input.string())) << probe.ErrorText();
        EXPECT_EQ(probe.Facts().channels, c.channels);
        EXPECT_EQ(probe.Facts().sampleRate, c.sampleRate);

        Converter converter;
        RecordingObserver observer;
        converter.SetObserver(&observer);
        TOutputOptions out;
        out.OutFileName = (dir / (std::string(c.name) + ".out.mkv")).string();
        out.OutVideoCodec = "libx264";
        // FLAC takes 6 channels and 32 kHz as they are, so the output's channels and rate show
        // which track was converted rather than what the encoder forced.
        out.OutAudioCodec = "flac";
        out.OutNoSubtitles = true;
        ASSERT_EQ(converter.AddTask(input.string(), {}), 0) << converter.LastError();
        ASSERT_TRUE(converter.SetOutputFile(0, out)) << converter.LastError();
        ASSERT_TRUE(converter.Start(1));
        ASSERT_TRUE(observer.WaitForEnd());
        ASSERT_TRUE(observer.Terminations()[0].finished) << observer.Terminations()[0].errorText;

        const auto facts = ProbeFile(out.OutFileName);
        EXPECT_EQ(Number(facts, "a.channels"), c.channels);
        EXPECT_EQ(Number(facts, "a.sample_rate"), c.sampleRate);
        ExpectedOutput expected;
        expected.video = expected.audio = true;
        // Both a picture and sound are expected, which for late_sound.flv means the sound that
        // starts 3.5 s in must still be found.
        const OutputCheckResult check = CheckOutput(out.OutFileName, expected);
        EXPECT_TRUE(check.ok) << check.reason;
    }
}

}  // namespace
