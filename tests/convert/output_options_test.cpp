/*
 * Checks how a task (TTree) becomes converter settings: BuildOutputOptions, BuildInputOptions,
 * ConverterFrameRate and DisplayedSourceWidth. ReadyTask gives a 640x480 source with an MP4
 * profile applied, and each test changes only the fields it is about. The fixture's Build sets the
 * program folder and an output folder, both the temporary folder, plus the pass and clip mode, and
 * expects options back. BuildOutputOptions can write normalised encoder names back into the task
 * but leaves its output size and source size as they were, and some tests check the task after the
 * call for that reason.
 */
#include "convert/output_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "platform/text.h"
#include "test_dir.h"

namespace tessary {
namespace {

// A ready task for a 640x480 source with a video profile applied.
TTree ReadyTask() {
    // Width and height 320x240 are the target; SourceWidth and SourceHeight are the 640x480
    // picture that gets fitted into it.
    TTree task;
    task.SourcePath = "/videos/clip.avi";
    task.Caption = "clip.avi";
    task.TaskId = 7;
    task.ProfileName = "MP4 Video";
    task.Status = TaskStatus::Ready;
    // The output's base name is taken from OutputPath, not SourcePath (see
    // BaseNameIsTheFileNameOfTheOutputPath).
    task.OutputPath = task.SourcePath;
    task.HasVideo = task.HasAudio = true;
    task.SourceWidth = 640;
    task.SourceHeight = 480;
    task.OutputExt = ".mp4";
    task.Width = 320;
    task.Height = 240;
    task.VideoBitrate = 768000;
    task.FrameRate = 25;
    task.SampleRate = 44100;
    task.AudioBitrate = 128000;
    task.Channels = 2;
    task.VideoEncoder = "x264";
    task.AudioEncoder = "aac";
    // -1 is passed straight through as OutVolume -1 in UnsetParametersStayUnset.
    task.AudioVolume = -1;
    return task;
}

class OutputOptionsTest : public ::testing::Test {
protected:
    // Returns a default TOutputOptions when nothing is built, after the EXPECT has already failed,
    // so a test can go on reading fields.
    TOutputOptions Build(TTree& task, Pass pass = Pass::Normal) {
        OutputContext context;
        context.outputFolder = dir_.path().string();
        // The program folder is set on every call; an empty output folder falls back to "Output"
        // under it, and merge groups go to "Merge" under it.
        SetProgramFolder(dir_.path());
        context.pass = pass;
        context.clipMode = clipMode_;
        auto out = BuildOutputOptions(task, context);
        EXPECT_TRUE(out.has_value());
        return out.value_or(TOutputOptions{});
    }
    std::string InDir(const std::string& name) const { return (dir_ / name).string(); }

    TempDir dir_;
    // Tests change clipMode_ before calling Build; it defaults to Accuracy.
    ClipMode clipMode_ = ClipMode::Accuracy;
};

// The NTSC family, including the rounded 23.98, becomes exact n/1001 ratios; every other rate is
// printed as a plain decimal, 12.5 as "12.5".
TEST(ConverterFrameRate, NtscRatesAreExactRatios) {
    const struct {
        double rate;
        const char* text;
    } cases[] = {{29.97, "30000/1001"}, {23.976, "24000/1001"}, {59.94, "60000/1001"},
                 {23.98, "24000/1001"}, {25, "25"}, {30, "30"}, {24, "24"}, {12.5, "12.5"}, {15, "15"}};
    for (const auto& c : cases) EXPECT_EQ(ConverterFrameRate(c.rate), c.text) << c.rate;
}

TEST_F(OutputOptionsTest, CopiesTheTaskParametersAndMapsTheEncoders) {
    TTree task = ReadyTask();
    task.FrameRate = 29.97;
    task.AudioVolume = 300;
    const TOutputOptions out = Build(task);
    EXPECT_EQ(out.OutUserTag, 7);
    EXPECT_FALSE(out.OutJoinInputs);
    EXPECT_EQ(out.OutChannels, 2);
    EXPECT_EQ(out.OutVolume, 300);
    EXPECT_EQ(out.OutSampleRate, 44100);
    // 29.97 set above reaches the converter as the exact ratio.
    EXPECT_EQ(out.OutFrameRate, "30000/1001");
    EXPECT_EQ(out.OutVideoBitrate, 768000);
    EXPECT_EQ(out.OutAudioBitrate, 128000);
    EXPECT_EQ(out.OutVideoCodec, "libx264");
    // The profile names map to converter encoders: x264 to libx264 with the libx264-default
    // preset, aac to libfaac.
    EXPECT_EQ(out.OutVideoPreset, "libx264-default");
    EXPECT_EQ(out.OutAudioCodec, "libfaac");
    EXPECT_EQ(out.OutFrameSize, "320x240");
    // 320 / 240 written with 14 decimal places.
    EXPECT_EQ(out.OutAspect, "1.33333333333333");
    EXPECT_EQ(out.OutPadTop, 0);
    EXPECT_EQ(out.OutPadLeft, 0);
    // Base "clip" from OutputPath, then "_(new)" and OutputExt, inside the output folder.
    EXPECT_EQ(out.OutFileName, InDir("clip_(new).mp4"));
    EXPECT_TRUE(out.OutNoSubtitles);
    EXPECT_FALSE(out.OutNoVideo);
    EXPECT_EQ(out.OutStartTime, kNoTime);
    EXPECT_EQ(out.OutDuration, kNoTime);
    EXPECT_EQ(out.OutExtraOptions, "");
}

// Zero parameters become -1 (or an empty frame rate) rather than 0, so the converter keeps its own
// choice.
TEST_F(OutputOptionsTest, UnsetParametersStayUnset) {
    TTree task = ReadyTask();
    task.FrameRate = 0;
    task.SampleRate = 0;
    task.Channels = 0;
    task.VideoBitrate = 0;
    task.AudioBitrate = 0;
    task.OutputExt = ".avi";
    const TOutputOptions out = Build(task);
    EXPECT_EQ(out.OutFrameRate, "");
    EXPECT_EQ(out.OutSampleRate, -1);
    EXPECT_EQ(out.OutChannels, -1);
    EXPECT_EQ(out.OutVideoBitrate, -1);
    EXPECT_EQ(out.OutAudioBitrate, -1);
    EXPECT_EQ(out.OutVolume, -1);
}

// Profile "---" or a Done task builds nothing; the encoder name stays "Default", so normalisation
// only happens when options are built.
TEST_F(OutputOptionsTest, NoProfileOrDoneBuildsNothing) {
    OutputContext context;
    context.outputFolder = dir_.path().string();
    TTree none = ReadyTask();
    none.ProfileName = "---";
    none.VideoEncoder = "Default";
    EXPECT_FALSE(BuildOutputOptions(none, context).has_value());
    EXPECT_EQ(none.VideoEncoder, "Default");
    TTree done = ReadyTask();
    done.Status = TaskStatus::Done;
    EXPECT_FALSE(BuildOutputOptions(done, context).has_value());
}

// The normalised names are written back into the task: "Default" becomes empty and "MP3" becomes
// lower case, and the codecs follow from those new names.
TEST_F(OutputOptionsTest, EncoderNamesAreNormalisedInTheTask) {
    TTree task = ReadyTask();
    task.VideoEncoder = "Default";
    task.AudioEncoder = "MP3";
    task.OutputExt = ".avi";
    const TOutputOptions out = Build(task);
    EXPECT_EQ(task.VideoEncoder, "");
    EXPECT_EQ(task.AudioEncoder, "mp3");
    EXPECT_EQ(out.OutVideoCodec, "");
    EXPECT_EQ(out.OutAudioCodec, "libmp3lame");
}

// Profile encoder names in; converter video codec, tag, preset and audio codec out.
struct EncoderCase {
    const char* video;
    const char* audio;
    const char* videoCodec;
    const char* videoTag;
    const char* videoPreset;
    const char* audioCodec;
};

// DivX becomes mpeg4 with the tag DIVX, only h264 gets a preset, and mp2a and wma7 map to mp2 and
// wmav2. Under ".avi" wmv3 becomes wmv2, while under ".wmv" it is kept as wmv3 (ContainerRules).
TEST_F(OutputOptionsTest, EncoderMaps) {
    const std::vector<EncoderCase> cases = {
        {"DivX", "ac3", "mpeg4", "DIVX", "", "ac3"},
        {"xvid", "flac", "libxvid", "", "", "flac"},
        {"wmv3", "mp2a", "wmv2", "", "", "mp2"},
        {"h264", "wma7", "libx264", "", "libx264-default", "wmav2"},
        {"mpeg2video", "pcm_s16le", "mpeg2video", "", "", "pcm_s16le"},
    };
    for (const auto& c : cases) {
        TTree task = ReadyTask();
        // Every row uses ".avi", so no container rule changes the mapped codecs.
        task.OutputExt = ".avi";
        task.VideoEncoder = c.video;
        task.AudioEncoder = c.audio;
        const TOutputOptions out = Build(task);
        SCOPED_TRACE(c.video);
        EXPECT_EQ(out.OutVideoCodec, c.videoCodec);
        EXPECT_EQ(out.OutVideoTag, c.videoTag);
        EXPECT_EQ(out.OutVideoPreset, c.videoPreset);
        EXPECT_EQ(out.OutAudioCodec, c.audioCodec);
    }
}

// One row of the container rules: what goes in, what must come out.
struct ContainerCase {
    const char* name;
    const char* ext;
    const char* profile;
    // Goes into OutputKind; "PS3 " with its trailing blank selects the psp format, while "PS3"
    // alone does not.
    const char* kind;
    const char* video;
    const char* audio;
    int width, height;
    std::int64_t sampleRate;
    std::int64_t audioBitrate;
    // Expected.
    const char* format;
    const char* videoCodec;
    const char* audioCodec;
    int outSampleRate;
    int outChannels;
    int outAudioBitrate;
    bool noVideo;
    // Expected suffix after "clip_(new)", e.g. "_rv10.rm" for ".rm10".
    const char* fileExt;
};

TEST_F(OutputOptionsTest, ContainerRules) {
    // FLV audio at 0 or 48000 Hz becomes 22050, while 44100 and 11025 are kept. Profile names
    // starting "PSP" or "PS3" (case-sensitive) force the psp format. Extensions match in any case
    // (".FLV", ".RM20"), and mkv turns xvid into libx264. 3gp with h263 at 176x144 drops to 8000
    // Hz mono, capping the bitrate at 12200 but keeping a lower one; at 320x240 it becomes mpeg4
    // at 44100 Hz stereo 128000.
    const std::vector<ContainerCase> cases = {
        {"flv without rate", ".flv", "FLV", "", "flv", "mp3", 320, 240, 0, 64000,
         "", "flv", "libmp3lame", 22050, 2, 64000, false, ".flv"},
        {"flv 48000", ".FLV", "FLV", "", "flv", "mp3", 320, 240, 48000, 64000,
         "", "flv", "libmp3lame", 22050, 2, 64000, false, ".flv"},
        {"flv 44100", ".flv", "FLV", "", "flv", "mp3", 320, 240, 44100, 64000,
         "", "flv", "libmp3lame", 44100, 2, 64000, false, ".flv"},
        {"swf 11025", ".swf", "PSP Flash", "", "flv", "mp3", 320, 240, 11025, 64000,
         "", "flv", "libmp3lame", 11025, 2, 64000, false, ".swf"},
        {"psp name, avi", ".avi", "PSP AVI Video", "", "xvid", "mp3", 320, 240, 44100, 64000,
         "psp", "libxvid", "libmp3lame", 44100, 2, 64000, false, ".avi"},
        {"ps3 name, mp4 without encoders", ".mp4", "PS3 Video", "", "", "", 320, 240, 44100, 64000,
         "psp", "", "", 44100, 2, 64000, false, ".mp4"},
        {"psp name is case-sensitive", ".avi", "Psp video", "", "xvid", "mp3", 320, 240, 44100, 64000,
         "", "libxvid", "libmp3lame", 44100, 2, 64000, false, ".avi"},
        {"mp4 no encoders stops at row 4", ".mp4", "MP4", "", "", "", 320, 240, 44100, 64000,
         "", "", "", 44100, 2, 64000, false, ".mp4"},
        {"mp4 kind 'PS3 '", ".mp4", "MP4", "PS3 ", "", "", 320, 240, 44100, 64000,
         "psp", "", "", 44100, 2, 64000, false, ".mp4"},
        {"mp4 kind 'PS3' without blank", ".mp4", "MP4", "PS3", "", "", 320, 240, 44100, 64000,
         "", "", "", 44100, 2, 64000, false, ".mp4"},
        {"mp4 video encoder, no audio encoder", ".mp4", "MP4", "", "x264", "Default", 320, 240, 44100,
         64000, "", "libx264", "libfaac", 44100, 2, 64000, false, ".mp4"},
        {"rm10", ".rm10", "RM", "", "", "ac3", 320, 240, 44100, 64000,
         "", "rv10", "ac3", 44100, 2, 64000, false, "_rv10.rm"},
        {"rm20", ".RM20", "RM", "", "", "ac3", 320, 240, 44100, 64000,
         "", "rv20", "ac3", 44100, 2, 64000, false, "_rv20.rm"},
        {"wmv unmapped names", ".wmv", "WMV", "", "wmv3", "wma7", 320, 240, 44100, 64000,
         "", "wmv3", "wma7", 44100, 2, 64000, false, ".wmv"},
        {"wmv defaults", ".wmv", "WMV", "", "Default", "", 320, 240, 44100, 64000,
         "", "wmv2", "wmav2", 44100, 2, 64000, false, ".wmv"},
        {"mkv", ".mkv", "MKV", "", "xvid", "mp3", 320, 240, 44100, 64000,
         "", "libx264", "libmp3lame", 44100, 2, 64000, false, ".mkv"},
        {"wma", ".wma", "WMA", "", "", "mp3", 0, 0, 44100, 64000,
         "", "", "wmav2", 44100, 2, 64000, true, ".wma"},
        {"3gp h263 at 176x144", ".3gp", "3GP", "", "h263", "aac", 176, 144, 44100, 64000,
         "", "h263", "libfaac", 8000, 1, 12200, false, ".3gp"},
        {"3gp h263 low bit rate kept", ".3gp", "3GP", "", "h263", "aac", 176, 144, 44100, 10000,
         "", "h263", "libfaac", 8000, 1, 10000, false, ".3gp"},
        {"3gp h263 at 320x240", ".3gp", "3GP", "", "h263", "amr_nb", 320, 240, 22050, 64000,
         "", "mpeg4", "libfaac", 44100, 2, 128000, false, ".3gp"},
        {"3g2 mpeg4 keeps audio", ".3g2", "3G2", "", "mpeg4", "aac", 320, 240, 22050, 64000,
         "", "mpeg4", "libfaac", 22050, 2, 64000, false, ".3g2"},
        {"mpg1", ".mpg", "MPEG1", "MPG1", "", "mp2a", 352, 288, 44100, 64000,
         "", "mpeg1video", "mp2", 44100, 2, 64000, false, ".mpg"},
        {"mpg2", ".mpg", "MPEG2", "mpg2", "", "mp2a", 720, 576, 48000, 64000,
         "", "mpeg2video", "mp2", 48000, 2, 64000, false, ".mpg"},
        {"mpg other kind", ".mpg", "MPEG", "vcd", "mpeg4", "mp2a", 352, 288, 44100, 64000,
         "", "mpeg4", "mp2", 44100, 2, 64000, false, ".mpg"},
        {"ogg untouched", ".ogg", "PSP Ogg", "", "libtheora", "libvorbis", 320, 240, 48000, 64000,
         "", "libtheora", "libvorbis", 48000, 2, 64000, false, ".ogg"},
    };
    // Each row starts from ReadyTask, so fields the row does not set keep the 640x480 MP4 values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTree task = ReadyTask();
        task.OutputExt = c.ext;
        task.ProfileName = c.profile;
        task.OutputKind = c.kind;
        task.VideoEncoder = c.video;
        task.AudioEncoder = c.audio;
        task.Width = c.width;
        task.Height = c.height;
        task.SampleRate = c.sampleRate;
        task.AudioBitrate = c.audioBitrate;
        const TOutputOptions out = Build(task);
        EXPECT_EQ(out.OutFormat, c.format);
        EXPECT_EQ(out.OutVideoCodec, c.videoCodec);
        EXPECT_EQ(out.OutAudioCodec, c.audioCodec);
        EXPECT_EQ(out.OutSampleRate, c.outSampleRate);
        EXPECT_EQ(out.OutChannels, c.outChannels);
        EXPECT_EQ(out.OutAudioBitrate, c.outAudioBitrate);
        EXPECT_EQ(out.OutNoVideo, c.noVideo);
        EXPECT_EQ(out.OutFileName, InDir(std::string("clip_(new)") + c.fileExt));
    }
}

// Source size and target size in; expected pads, frame size and the source's pixel aspect.
struct FitCase {
    int sourceWidth, sourceHeight, width, height;
    int padTop, padBottom, padLeft, padRight;
    const char* frameSize;
    // The shape of a stored pixel as shown; 0: none stated (square).
    int aspectNum, aspectDen;
};

// The picture is scaled to fit the target at its displayed shape and the rest is padded equally on
// both sides. Example: 480x640 into 176x240 has height round(176 / 0.75) = 235, 5 rows spare, pad
// 2 at top and bottom, so a 176x236 frame. For 352x288 at 16:11, 512x288 is shown (16:9), so
// height 360 in a 640x480 target, pads of 60.
TEST_F(OutputOptionsTest, PictureFittingPadsToKeepTheShape) {
    const std::vector<FitCase> cases = {
        {640, 480, 320, 240, 0, 0, 0, 0, "320x240", 0, 0},
        {640, 360, 320, 240, 30, 30, 0, 0, "320x180", 0, 0},
        {480, 640, 320, 240, 0, 0, 70, 70, "180x240", 0, 0},
        {480, 640, 176, 240, 2, 2, 0, 0, "176x236", 0, 0},
        // Wider than the frame on the other branch: a pillarbox after all.
        {1000, 999, 200, 100, 0, 0, 50, 50, "100x100", 0, 0},
        // Pixels that are not square: fitted by the shape they are shown at,
        // not by their stored size.
        {352, 288, 640, 480, 60, 60, 0, 0, "640x360", 16, 11},   // PAL widescreen: 16:9
        {720, 576, 640, 480, 60, 60, 0, 0, "640x360", 64, 45},
        {352, 288, 640, 480, 0, 0, 0, 0, "640x480", 12, 11},     // PAL 4:3 fills a 4:3 frame
        {720, 480, 640, 480, 64, 64, 0, 0, "640x352", 40, 33},   // 20:11
        {480, 360, 640, 480, 60, 60, 0, 0, "640x360", 4, 3},     // 4:3 anamorphic: 16:9
        {352, 288, 320, 120, 0, 0, 52, 52, "216x120", 16, 11},   // a wider frame: bars at the sides
        {352, 288, 640, 480, 0, 0, 26, 26, "588x480", 0, 0},     // none stated: square
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " at " +
                     std::to_string(c.aspectNum) + ":" + std::to_string(c.aspectDen) + " into " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        TTree task = ReadyTask();
        task.SourceWidth = c.sourceWidth;
        task.SourceHeight = c.sourceHeight;
        task.SourcePixelAspectNum = c.aspectNum;
        task.SourcePixelAspectDen = c.aspectDen;
        task.Width = c.width;
        task.Height = c.height;
        const TOutputOptions out = Build(task);
        EXPECT_EQ(out.OutPadTop, c.padTop);
        EXPECT_EQ(out.OutPadBottom, c.padBottom);
        EXPECT_EQ(out.OutPadLeft, c.padLeft);
        EXPECT_EQ(out.OutPadRight, c.padRight);
        // Pads are always black (0).
        EXPECT_EQ(out.OutPadColor, 0u);
        EXPECT_EQ(out.OutFrameSize, c.frameSize);
        // Square pixels out: the frame is shown at its own shape.
        EXPECT_EQ(out.OutAspect, DecimalText(static_cast<double>(c.width) / c.height));
        // The task keeps its own output size.
        EXPECT_EQ(task.Width, c.width);
        EXPECT_EQ(task.Height, c.height);
    }
}

// A crop of a picture whose pixels are not square keeps its edges in stored
// pixels, and the kept rectangle is fitted by the shape it is shown at.
TEST_F(OutputOptionsTest, CropOfNonSquarePixelsIsFittedByItsDisplayedShape) {
    // 176x288 stored at 16:11 is 256x288 shown.
    TTree cropped = ReadyTask();
    // 352x288 at 16:11; the crop keeps columns 88 to 264, i.e. 176 stored pixels, shown as 256.
    cropped.SourceWidth = 352;
    cropped.SourceHeight = 288;
    cropped.SourcePixelAspectNum = 16;
    cropped.SourcePixelAspectDen = 11;
    cropped.Width = 640;
    cropped.Height = 480;
    cropped.HasCrop = true;
    cropped.CropLeft = 88;
    cropped.CropRight = 264;
    cropped.CropTop = 0;
    cropped.CropBottom = 288;
    const TOutputOptions out = Build(cropped);
    // The crop edges are coordinates, turned into margins: right 352 - 264 = 88, bottom 288 - 288
    // = 0.
    EXPECT_EQ(out.OutExtraOptions, "croptop=0\r\ncropbottom=0\r\ncropleft=88\r\ncropright=88\r\n");
    EXPECT_EQ(out.OutPadLeft, 106);  // 480 * 256 / 288 = 426.7: 427 wide, 213 spare
    // 640 minus two pads of 106 gives 428.
    EXPECT_EQ(out.OutFrameSize, "428x480");
}

// "Keep Original" keeps the picture as it is shown: its displayed width at
// its stored height.
TEST(DisplayedSourceWidth, IsTheStoredWidthTimesThePixelAspect) {
    TTree task;
    task.SourceWidth = 720;
    task.SourceHeight = 576;
    // No pixel aspect stated: the stored width.
    EXPECT_EQ(DisplayedSourceWidth(task), 720);
    task.SourcePixelAspectNum = 64;
    task.SourcePixelAspectDen = 45;
    // 720 * 64 / 45 = 1024.
    EXPECT_EQ(DisplayedSourceWidth(task), 1024);
    task.SourcePixelAspectNum = 40;
    task.SourcePixelAspectDen = 33;
    task.SourceWidth = 720;
    EXPECT_EQ(DisplayedSourceWidth(task), 872);  // 872.7 rounded to an even width
    task.SourceWidth = -1;
    // An unknown width (-1) stays unknown.
    EXPECT_EQ(DisplayedSourceWidth(task), -1);
}

// An explicit ratio is passed on as text and the picture is stretched to the full target, with no
// pads (-1).
TEST_F(OutputOptionsTest, ExplicitAspectRatioIsNotPadded) {
    TTree task = ReadyTask();
    task.SourceWidth = 640;
    task.SourceHeight = 360;
    task.AspectRatio = "16:9";
    const TOutputOptions out = Build(task);
    EXPECT_EQ(out.OutAspect, "16:9");
    EXPECT_EQ(out.OutFrameSize, "320x240");
    EXPECT_EQ(out.OutPadTop, -1);
    EXPECT_EQ(out.OutPadLeft, -1);
}

// Without a known source size nothing can be fitted: full target, its own aspect, pads -1.
TEST_F(OutputOptionsTest, UnknownSourceSizeIsScaledWithoutPads) {
    TTree task = ReadyTask();
    task.SourceWidth = -1;
    task.SourceHeight = -1;
    const TOutputOptions out = Build(task);
    EXPECT_EQ(out.OutFrameSize, "320x240");
    EXPECT_EQ(out.OutAspect, "1.33333333333333");
    EXPECT_EQ(out.OutPadTop, -1);
    EXPECT_EQ(out.OutPadLeft, -1);
}

// A target of 0x0 means audio only: no video, empty frame size and aspect, no pads.
TEST_F(OutputOptionsTest, AudioProfileWritesNoVideo) {
    TTree task = ReadyTask();
    task.OutputExt = ".mp3";
    task.Width = task.Height = 0;
    task.VideoEncoder = "";
    task.AudioEncoder = "mp3";
    const TOutputOptions out = Build(task);
    EXPECT_TRUE(out.OutNoVideo);
    EXPECT_EQ(out.OutFrameSize, "");
    EXPECT_EQ(out.OutAspect, "");
    EXPECT_EQ(out.OutPadTop, -1);
    EXPECT_EQ(out.OutAudioCodec, "libmp3lame");
}

// Margins are left 10, right 640 - 630 = 10, top 20, bottom 480 - 460 = 20, keeping 620x440.
TEST_F(OutputOptionsTest, CropNamesTheMarginsAndFitsTheKeptRectangle) {
    TTree task = ReadyTask();
    task.HasCrop = true;
    task.CropLeft = 10;
    task.CropRight = 630;
    task.CropTop = 20;
    task.CropBottom = 460;
    task.Width = 320;
    task.Height = 240;
    const TOutputOptions out = Build(task);
    EXPECT_EQ(out.OutExtraOptions, "croptop=20\r\ncropbottom=20\r\ncropleft=10\r\ncropright=10\r\n");
    // 620x440 into 320x240: h = round(320 / (620 / 440)) = 227, D = 13, p = 6.
    EXPECT_EQ(out.OutPadTop, 6);
    EXPECT_EQ(out.OutPadBottom, 6);
    EXPECT_EQ(out.OutFrameSize, "320x228");
    // The crop does not change the task's source size.
    EXPECT_EQ(task.SourceWidth, 640);
    EXPECT_EQ(task.SourceHeight, 480);
}

// Each taken name raises the counter; a file and a dangling link both count as taken.
TEST_F(OutputOptionsTest, NeverNamesAnExistingFile) {
    dir_.Write("clip_(new).mp4", "x");
    dir_.Write("clip_(new_1).mp4", "x");
    TTree task = ReadyTask();
    EXPECT_EQ(Build(task).OutFileName, InDir("clip_(new_2).mp4"));
    // A dangling link also holds its name.
    std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "clip_(new_2).mp4");
    EXPECT_EQ(Build(task).OutFileName, InDir("clip_(new_3).mp4"));
}

// The base is 240 'a' plus five two-byte sequences, 250 bytes. "_(new).mp4" adds 10, so the base
// must end by 245 bytes; cutting on a whole two-byte sequence keeps 244. "_(new_1).mp4" adds 12,
// so it keeps 242.
TEST_F(OutputOptionsTest, ASourceNameNearTheLengthLimitIsShortenedToFit) {
    // 255 bytes is the longest name the file system takes; the base is cut at
    // a whole character, never inside one.
    const std::string letters = std::string(240, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";  // + 5 x "e acute"
    TTree task = ReadyTask();
    task.OutputPath = "/videos/" + letters + ".avi";
    const std::string first = std::filesystem::path(Build(task).OutFileName).filename().string();
    EXPECT_EQ(first, std::string(240, 'a') + "\xc3\xa9\xc3\xa9_(new).mp4");
    dir_.Write(first, "x");
    const std::string second = std::filesystem::path(Build(task).OutFileName).filename().string();
    EXPECT_EQ(second, std::string(240, 'a') + "\xc3\xa9_(new_1).mp4");
    EXPECT_LE(second.size(), 255u);
}

// Under a regular file no name can be examined, so the first candidate is returned unchanged.
TEST_F(OutputOptionsTest, AnOutputFolderThatIsAFileEndsTheSearch) {
    // Every name under a file fails to be examined; the first is taken and
    // attaching the output refuses it later.
    dir_.Write("not-a-folder", "x");
    TTree task = ReadyTask();
    OutputContext context;
    context.outputFolder = InDir("not-a-folder");
    EXPECT_EQ(BuildOutputOptions(task, context)->OutFileName, InDir("not-a-folder/clip_(new).mp4"));
}

TEST_F(OutputOptionsTest, BaseNameIsTheFileNameOfTheOutputPath) {
    TTree task = ReadyTask();
    // Only the file name counts: the ".." parts are dropped and just the last extension goes, so
    // inner dots stay.
    task.OutputPath = "/somewhere/else/../../etc/My.Movie.avi";
    EXPECT_EQ(Build(task).OutFileName, InDir("My.Movie_(new).mp4"));
    task.OutputPath = "../../escape";
    EXPECT_EQ(Build(task).OutFileName, InDir("escape_(new).mp4"));
    // The slashes in the extension become underscores, so it cannot lead out of the folder either.
    task.OutputExt = "/../../x";
    EXPECT_EQ(Build(task).OutFileName, InDir("escape_(new)_.._.._x"));
}

TEST_F(OutputOptionsTest, OutputFolderChoices) {
    TTree task = ReadyTask();
    OutputContext context;
    SetProgramFolder(dir_.path());
    // A trailing slash on the folder does not double the separator.
    context.outputFolder = dir_.path().string() + "/out/";
    EXPECT_EQ(BuildOutputOptions(task, context)->OutFileName, InDir("out/clip_(new).mp4"));
    context.outputFolder.clear();
    // An empty output folder means "Output" under the program folder.
    EXPECT_EQ(BuildOutputOptions(task, context)->OutFileName, InDir("Output/clip_(new).mp4"));

    TTree group = ReadyTask();
    group.IsMergeGroup = true;
    group.SourcePath = group.OutputPath = "My group";
    context.outputFolder = dir_.path().string() + "/out";
    // A merge group is built as "Merge_Temp" in "Merge" under the program folder, whatever the
    // group's name or output folder.
    EXPECT_EQ(BuildOutputOptions(group, context)->OutFileName, InDir("Merge/Merge_Temp_(new).mp4"));
}

// Clip from 5000000 to 20000000 gives a duration of 15000000 in both modes. Accuracy puts the
// start on the output side only; Speed moves it to the input options. Without a clip both stay
// kNoTime.
TEST_F(OutputOptionsTest, ClipInBothModes) {
    TTree task = ReadyTask();
    task.HasClip = true;
    task.ClipStart = 5000000;
    task.ClipEnd = 20000000;

    clipMode_ = ClipMode::Accuracy;
    TOutputOptions out = Build(task);
    EXPECT_EQ(out.OutStartTime, 5000000);
    EXPECT_EQ(out.OutDuration, 15000000);
    EXPECT_EQ(BuildInputOptions(task, clipMode_).InStartTime, kNoTime);

    clipMode_ = ClipMode::Speed;
    out = Build(task);
    EXPECT_EQ(out.OutStartTime, kNoTime);
    EXPECT_EQ(out.OutDuration, 15000000);
    EXPECT_EQ(BuildInputOptions(task, clipMode_).InStartTime, 5000000);

    task.HasClip = false;
    out = Build(task);
    EXPECT_EQ(out.OutDuration, kNoTime);
    EXPECT_EQ(BuildInputOptions(task, clipMode_).InStartTime, kNoTime);
}

// With an effect, a normal pass sets the frame hook. The final pass joins its inputs, has no frame
// hook, and still fits 640x360 into 320x180 with the target's aspect. With no target size, the
// final pass takes the explicit 16:9 ratio.
TEST_F(OutputOptionsTest, FinalPassJoinsAndSkipsTheFrameHook) {
    TTree task = ReadyTask();
    task.HasEffect = true;
    task.SourceWidth = 640;
    task.SourceHeight = 360;
    EXPECT_TRUE(Build(task).OutFrameHook);

    const TOutputOptions out = Build(task, Pass::Final);
    EXPECT_TRUE(out.OutJoinInputs);
    EXPECT_FALSE(out.OutFrameHook);
    EXPECT_EQ(out.OutAspect, "1.33333333333333");
    EXPECT_EQ(out.OutFrameSize, "320x180");

    task.Width = task.Height = 0;
    task.AspectRatio = "16:9";
    EXPECT_EQ(Build(task, Pass::Final).OutAspect, "16:9");
}

TEST(InputOptions, AudioExtensionsIgnoreVideo) {
    // Audio extensions in any case, the short "mp" and "ac" too, get "vn=1"; video files and names
    // without an extension get nothing. The input format is always left empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/music/song.mp3", "vn=1"},  {"/music/SONG.FLAC", "vn=1"}, {"/music/a.mp", "vn=1"},
        {"/music/a.ac", "vn=1"},      {"/music/a.aiff", "vn=1"},    {"/videos/movie.avi", ""},
        {"/videos/movie.mp4", ""},    {"/videos/noextension", ""},  {"/videos/movie.flv", ""},
    };
    for (const auto& [path, extra] : cases) {
        TTree task;
        task.SourcePath = path;
        const TInputOptions in = BuildInputOptions(task, ClipMode::Accuracy);
        EXPECT_EQ(in.InExtraOptions, extra) << path;
        EXPECT_EQ(in.InFormat, "");
    }
}

}  // namespace
}  // namespace tessary
