/*
 * Tests for turning a command line's arguments into a CommandLine and then into a task.
 * ParseCommandLine gives either a filled commandLine or, on a usage error, none and a non-empty
 * error text. ParseBitrate and ParsePictureSize read single values. ApplyCommandLineParameters
 * copies the parsed values onto a task that a profile has already filled, and returns an empty
 * string on success.
 */
#include "convert/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary {
namespace {

// Takes the vector by value so that each test can pass a braced list of strings.
CommandLineParse Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, ConvertWithEveryParameter) {
    // Files may come before, between and after options, and "--name=value" works as well as a
    // separate value. Everything after "--" is a file, so "--odd name" is kept as a third file and
    // not read as an option.
    const auto parse = Parse({"--profile", "MP4 Video", "--output=/tmp/out", "a.flv", "--clip",
                              "00:00:05.000,00:00:20.5", "--clip-mode", "speed", "--crop", "10,630,20,460",
                              "--aspect", "16:9", "--size", "640x360", "--video-bitrate", "768k",
                              "--audio-bitrate", "128000", "--frame-rate", "30000/1001", "--sample-rate",
                              "44100", "--channels", "1", "--volume", "200", "b.avi", "--", "--odd name"});
    ASSERT_TRUE(parse.commandLine) << parse.error;
    const CommandLine& line = *parse.commandLine;
    EXPECT_EQ(line.action, CommandLine::Action::Convert);
    EXPECT_EQ(line.profile, "MP4 Video");
    EXPECT_EQ(line.outputFolder, "/tmp/out");
    EXPECT_TRUE(line.hasClip);
    // Clip times are kept in microseconds: 00:00:05.000 gives 5 x 1,000,000 = 5000000.
    EXPECT_EQ(line.clipStartUs, 5000000);
    // A fraction shorter than three digits is accepted: "20.5" gives 20500000 µs.
    EXPECT_EQ(line.clipEndUs, 20500000);
    EXPECT_EQ(line.clipMode, ClipMode::Speed);
    ASSERT_TRUE(line.crop);
    // The crop is read in the order left, right, top, bottom.
    EXPECT_EQ(line.crop->left, 10);
    EXPECT_EQ(line.crop->right, 630);
    EXPECT_EQ(line.crop->top, 20);
    EXPECT_EQ(line.crop->bottom, 460);
    EXPECT_EQ(line.aspectRatio, "16:9");
    EXPECT_EQ(line.width, 640);
    EXPECT_EQ(line.height, 360);
    // The "k" suffix multiplies by 1000, so 768k gives 768000. A bare number such as 128000 is
    // taken as bits per second.
    EXPECT_EQ(line.videoBitrateBps, 768000);
    EXPECT_EQ(line.audioBitrateBps, 128000);
    ASSERT_TRUE(line.frameRate);
    // A fraction is divided out: 30000/1001 gives about 29.97003.
    EXPECT_NEAR(*line.frameRate, 29.97003, 1e-5);
    EXPECT_EQ(line.sampleRateHz, 44100);
    EXPECT_EQ(line.channels, 1);
    EXPECT_EQ(line.volume, 200);
    EXPECT_EQ(line.files, (std::vector<std::string>{"a.flv", "b.avi", "--odd name"}));
}

TEST(CommandLine, Actions) {
    EXPECT_EQ(Parse({"--list-profiles"}).commandLine->action, CommandLine::Action::ListProfiles);
    EXPECT_EQ(Parse({"--info", "a.mp4"}).commandLine->action, CommandLine::Action::Info);
    EXPECT_EQ(Parse({"--help"}).commandLine->action, CommandLine::Action::Help);
    // An unknown option is an error even when --help is also present.
    EXPECT_EQ(Parse({"--bogus", "--help"}).commandLine.has_value(), false);
    // --help and --version take effect even when a file name comes before them.
    EXPECT_EQ(Parse({"a.mp4", "--help"}).commandLine->action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"a.mp4", "--version"}).commandLine->action, CommandLine::Action::Version);
    // An option's value is never taken for --version.
    EXPECT_EQ(Parse({"--output", "--version", "a.mp4"}).commandLine->action, CommandLine::Action::Convert);
    // With only a file, the optional settings stay unset, so a profile or clip mode is never
    // assumed.
    const auto plain = Parse({"a.mp4"});
    ASSERT_TRUE(plain.commandLine);
    EXPECT_FALSE(plain.commandLine->profile);
    EXPECT_FALSE(plain.commandLine->clipMode);
    EXPECT_FALSE(plain.commandLine->hasClip);
    // Watch mode needs no files. Here --jobs takes its value as the next argument.
    const auto watch = Parse({"--recursive", "--watch=in", "--jobs", "2"});
    ASSERT_TRUE(watch.commandLine) << watch.error;
    EXPECT_EQ(watch.commandLine->watchFolder, "in");
    EXPECT_TRUE(watch.commandLine->recursive);
    EXPECT_TRUE(watch.commandLine->files.empty());
    EXPECT_TRUE(Parse({"a.mp4", "--resume"}).commandLine->resume);
    EXPECT_FALSE(plain.commandLine->resume);
    // A lone "-" is a file name, not an option.
    EXPECT_EQ(Parse({"-"}).commandLine->files, std::vector<std::string>{"-"});
}

TEST(CommandLine, UsageErrors) {
    // Every case must be refused with a message. They include an empty argument list, a clip whose
    // end is at or before its start, crop edges in the wrong order, zero or negative sizes and
    // rates, and watch mode combined with files, --merge or --info.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--profile", "3"},
        {"--list-profiles", "a.mp4"},
        {"--list-profiles", "--info", "a.mp4"},
        {"--info"},
        {"--unknown", "a.mp4"},
        {"-x", "a.mp4"},
        {"a.mp4", "--profile"},
        {"a.mp4", "--profile="},
        {"a.mp4", "--clip", "00:00:05"},
        {"a.mp4", "--clip", "00:00:20.000,00:00:05.000"},
        {"a.mp4", "--clip", "00:00:05.000,00:00:05.000"},
        {"a.mp4", "--clip", "5,20"},
        {"a.mp4", "--clip", "1:2,00:00:20"},
        {"a.mp4", "--clip-mode", "fast"},
        {"a.mp4", "--crop", "10,630,20"},
        {"a.mp4", "--crop", "630,10,20,460"},
        {"a.mp4", "--crop", "10,630,460,20"},
        {"a.mp4", "--crop", "-10,630,20,460"},
        {"a.mp4", "--crop", "a,b,c,d"},
        {"a.mp4", "--aspect", "wide"},
        {"a.mp4", "--aspect", "16:0"},
        {"a.mp4", "--aspect", "-1.5"},
        {"a.mp4", "--size", "640"},
        {"a.mp4", "--size", "0x480"},
        {"a.mp4", "--size", "640x-480"},
        {"a.mp4", "--size", "640x480x2"},
        {"a.mp4", "--video-bitrate", "fast"},
        {"a.mp4", "--video-bitrate", "0"},
        {"a.mp4", "--video-bitrate", "-5"},
        {"a.mp4", "--audio-bitrate", "99999999999"},
        {"a.mp4", "--frame-rate", "0"},
        {"a.mp4", "--frame-rate", "25fps"},
        {"a.mp4", "--frame-rate", "1/0"},
        {"a.mp4", "--sample-rate", "0"},
        {"a.mp4", "--sample-rate", "44.1"},
        {"a.mp4", "--channels", "0"},
        {"a.mp4", "--channels", "two"},
        {"a.mp4", "--volume", "-2"},
        {"a.mp4", "--volume", "loud"},
        {"a.mp4", "--effect", "brightness"},
        {"a.mp4", "--effect", "=20"},
        {"a.mp4", "--effect-region", "0,0,10,10"},
        {"a.mp4", "--progress", "xml"},
        {"a.mp4", "--progress"},
        {"--watch", "in", "a.mp4"},
        {"--watch", "in", "--merge", "group"},
        {"--watch", "in", "--info"},
        {"--watch="},
        {"--recursive", "a.mp4"},
    };
    for (const auto& arguments : cases) {
        std::string joined;
        // Each argument is wrapped in brackets so that a failing case shows empty or spaced
        // arguments clearly.
        for (const auto& argument : arguments) joined += "[" + argument + "]";
        const auto parse = Parse(arguments);
        EXPECT_FALSE(parse.commandLine) << joined;
        EXPECT_FALSE(parse.error.empty()) << joined;
    }
}

TEST(CommandLine, ValueForms) {
    std::int64_t bps = 0;
    // "M" multiplies by 1,000,000 and allows a fraction: 1.5M gives 1500000. Likewise 12.2k gives
    // 12200.
    EXPECT_TRUE(ParseBitrate("1.5M", bps));
    EXPECT_EQ(bps, 1500000);
    EXPECT_TRUE(ParseBitrate("12.2k", bps));
    EXPECT_EQ(bps, 12200);
    std::int32_t width = 0;
    std::int32_t height = 0;
    // "*" is accepted as well as "x" between width and height.
    EXPECT_TRUE(ParsePictureSize("640*480", width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // The keywords map to stored values: volume "keep" becomes -1, size "original" sets
    // keepOriginalSize, and aspect "auto" is stored as "Auto".
    const auto keep = Parse({"a.mp4", "--volume", "keep", "--size", "original", "--aspect", "auto"});
    ASSERT_TRUE(keep.commandLine) << keep.error;
    EXPECT_EQ(keep.commandLine->volume, -1);
    EXPECT_TRUE(keep.commandLine->keepOriginalSize);
    EXPECT_EQ(keep.commandLine->aspectRatio, "Auto");
    // Repeated --effect options, in either form, are collected in the order given.
    const auto effects = Parse({"a.mp4", "--effect", "brightness=20", "--effect=blur=3", "--effect-region",
                                "0,0,100,50"});
    ASSERT_TRUE(effects.commandLine) << effects.error;
    EXPECT_EQ(effects.commandLine->effects, (std::vector<std::string>{"brightness=20", "blur=3"}));
    EXPECT_EQ(effects.commandLine->effectRegion, "0,0,100,50");

    EXPECT_EQ(Parse({"a.mp4"}).commandLine->progress, CommandLine::Progress::Human);
    EXPECT_EQ(Parse({"a.mp4", "--progress", "json"}).commandLine->progress, CommandLine::Progress::Json);
    // The value is read without regard to case, and the last --progress wins.
    EXPECT_EQ(Parse({"--progress=JSON", "a.mp4", "--progress=human"}).commandLine->progress,
              CommandLine::Progress::Human);
}

// A task as a profile leaves it: a 640x480 source lasting 30 s (30000000 µs), scaled to 320x240,
// with volume -1.
TTree ProfiledTask() {
    TTree task;
    task.SourcePath = "/videos/clip.avi";
    task.ProfileName = "MP4 Video";
    task.Status = TaskStatus::Ready;
    task.HasVideo = task.HasAudio = true;
    task.SourceWidth = 640;
    task.SourceHeight = 480;
    task.Duration = 30000000;
    task.Width = 320;
    task.Height = 240;
    task.VideoBitrate = 768000;
    task.AudioBitrate = 128000;
    task.AudioVolume = -1;
    return task;
}

TEST(CommandLine, ParametersGoIntoTheTask) {
    const auto parse = Parse({"a.avi", "--clip", "00:00:05.000,00:00:20.000", "--crop", "10,630,20,460",
                              "--size", "original", "--video-bitrate", "1.2M", "--audio-bitrate", "64k",
                              "--frame-rate", "29.97", "--sample-rate", "22050", "--channels", "1",
                              "--aspect", "4:3", "--volume", "200"});
    ASSERT_TRUE(parse.commandLine) << parse.error;
    TTree task = ProfiledTask();
    // An empty string means every parameter fitted the task.
    ASSERT_EQ(ApplyCommandLineParameters(*parse.commandLine, task), "");
    // Size "original" takes the source's 640x480 and replaces the profile's 320x240.
    EXPECT_EQ(task.Width, 640);
    EXPECT_EQ(task.Height, 480);
    EXPECT_EQ(task.VideoBitrate, 1200000);
    EXPECT_EQ(task.AudioBitrate, 64000);
    EXPECT_DOUBLE_EQ(task.FrameRate, 29.97);
    EXPECT_EQ(task.SampleRate, 22050);
    EXPECT_EQ(task.Channels, 1);
    EXPECT_EQ(task.AspectRatio, "4:3");
    EXPECT_EQ(task.AudioVolume, 200);
    EXPECT_TRUE(task.HasCrop);
    EXPECT_EQ(task.CropLeft, 10);
    EXPECT_EQ(task.CropRight, 630);
    EXPECT_EQ(task.CropTop, 20);
    EXPECT_EQ(task.CropBottom, 460);
    EXPECT_TRUE(task.HasClip);
    EXPECT_EQ(task.ClipStart, 5000000);
    EXPECT_EQ(task.ClipEnd, 20000000);
    // 15 s x (8 + 150) kB/s.
    EXPECT_EQ(task.EstimatedSizeText, "2.37 MB");
}

// A crop wider than the 640 source or taller than the 480 source, or a clip starting at the 30 s
// end, is refused with a message, and neither the crop nor the clip is set on the task.
TEST(CommandLine, ParametersThatDoNotFitTheTaskChangeNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"a.avi", "--crop", "0,641,0,480"},
        {"a.avi", "--crop", "0,640,0,481"},
        {"a.avi", "--clip", "00:00:30.000,00:00:40.000"},
    };
    for (const auto& arguments : cases) {
        const auto parse = Parse(arguments);
        ASSERT_TRUE(parse.commandLine) << parse.error;
        TTree task = ProfiledTask();
        EXPECT_NE(ApplyCommandLineParameters(*parse.commandLine, task), "") << arguments[2];
        EXPECT_FALSE(task.HasCrop);
        EXPECT_FALSE(task.HasClip);
    }

    // An audio-only task has no picture (source size -1), so a crop or a size is refused and the
    // width stays 0.
    TTree song = ProfiledTask();
    song.HasVideo = false;
    song.SourceWidth = song.SourceHeight = -1;
    song.Width = song.Height = 0;
    for (const auto& option : {"--crop", "--size"}) {
        const auto parse = Parse({"a.mp3", option, std::string(option) == "--crop" ? "0,10,0,10" : "320x240"});
        ASSERT_TRUE(parse.commandLine) << parse.error;
        TTree task = song;
        EXPECT_NE(ApplyCommandLineParameters(*parse.commandLine, task), "") << option;
        EXPECT_EQ(task.Width, 0);
    }
}

}  // namespace
}  // namespace tessary
