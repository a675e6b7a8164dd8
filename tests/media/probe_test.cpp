#include "platform/media/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "converter_harness.h"
#include "media_fixtures.h"
#include "platform/media/converter.h"

using namespace tessary;
using namespace media_test;

namespace {

class ProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_TRUE(MakeFlashClip(dir_->path()));
        ASSERT_TRUE(MakeMedia(*dir_ / "clip.mp4", VideoSource(160, 120, 1) + " " + AudioSource(1) +
                                                      " -c:v libx264 -preset ultrafast -c:a aac -ac 2"));
        ASSERT_TRUE(MakeMedia(*dir_ / "song.mp3", AudioSource(1)));
        ASSERT_TRUE(MakeRotatedClip(dir_->path()));
        // What the ffmpeg program shows of the first frame: upright.
        ASSERT_TRUE(MakeMedia(*dir_ / "rotated.bmp", "-i " + Quote((*dir_ / "rotated.mp4").string()) +
                                                         " -frames:v 1 -pix_fmt bgr24"));
        ASSERT_TRUE(MakeCoverSong(dir_->path()));
        ASSERT_TRUE(MakeMedia(*dir_ / "raw.h264", VideoSource(64, 48, 1) + " -c:v libx264 -preset ultrafast -f h264"));
        ASSERT_TRUE(MakeMedia(*dir_ / "offset.ts", VideoSource(64, 48, 1) + " -c:v mpeg2video -output_ts_offset 10"));
        dir_->Write("empty.mp4", "");
        dir_->Write("text.avi", "This is plainly not a video file.\n");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string PathOf(const std::string& name) { return (*dir_ / name).string(); }
    static TempDir* dir_;
};

TempDir* ProbeTest::dir_ = nullptr;

TEST_F(ProbeTest, FactsOfVideoWithSound) {
    Probe probe;
    ASSERT_TRUE(probe.Open(PathOf("clip.flv"))) << probe.ErrorText();
    const MediaFacts& f = probe.Facts();
    EXPECT_NEAR(f.durationUs, 2000000, 100000);
    EXPECT_GT(f.bitRateBps, 0);
    EXPECT_EQ(f.fileSizeBytes, static_cast<std::int64_t>(std::filesystem::file_size(PathOf("clip.flv"))));
    EXPECT_EQ(f.formatName, "flv");
    EXPECT_EQ(f.videoStreamCount, 1);
    EXPECT_EQ(f.audioStreamCount, 1);
    EXPECT_EQ(f.videoCodecName, "flv1");
    EXPECT_EQ(f.videoCodecText.rfind("flv1", 0), 0u) << f.videoCodecText;
    EXPECT_EQ(f.width, 160);
    EXPECT_EQ(f.height, 120);
    EXPECT_EQ(f.frameRateNum / static_cast<double>(f.frameRateDen), 25.0);
    EXPECT_EQ(f.pixelFormat, "yuv420p");
    EXPECT_EQ(f.audioCodecName, "mp3");
    EXPECT_EQ(f.sampleRate, 22050);
    EXPECT_EQ(f.channels, 1);
    EXPECT_NEAR(f.audioBitRateBps, 64000, 1000);
}

// Every stream is listed in the file's order with its tags; a Matroska file
// states no bit rate of its own, so the statistics tags a muxer writes
// (also under a language suffix, as mkvmerge writes them) give it.
TEST_F(ProbeTest, EveryStreamIsListedWithItsTags) {
    const std::string film = PathOf("tags.mkv");
    ASSERT_TRUE(MakeMedia(film, VideoSource(64, 48, 1) + " " + AudioSource(1) + " " + AudioSource(1) +
                                    " -map 0:v -map 1:a -map 2:a -c:v mpeg4 -c:a flac"
                                    " -metadata:s:a:0 BPS-eng=123000 -metadata:s:a:0 language=eng"
                                    " -metadata:s:a:1 NUMBER_OF_BYTES=5000 -metadata:s:a:1 title=Quiet"));
    Probe probe;
    ASSERT_TRUE(probe.Open(film)) << probe.ErrorText();
    const std::vector<StreamFacts>& streams = probe.Facts().streams;
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0].kind, StreamFacts::Kind::Video);
    EXPECT_EQ(streams[0].width, 64);
    EXPECT_EQ(streams[0].bitRateBps, -1);
    EXPECT_EQ(streams[1].kind, StreamFacts::Kind::Audio);
    EXPECT_EQ(streams[1].codecName, "flac");
    EXPECT_EQ(streams[1].bitRateBps, 123000);
    EXPECT_EQ(streams[1].language, "eng");
    EXPECT_EQ(streams[2].bitRateBps, 40000);  // 5000 bytes in one second
    EXPECT_EQ(streams[2].title, "Quiet");
    EXPECT_EQ(streams[2].language, "");
    // The first sound's facts take the rate its tags give.
    EXPECT_EQ(probe.Facts().audioBitRateBps, 123000);

    ASSERT_TRUE(probe.Open(PathOf("cover.mp3")));
    const auto cover = std::find_if(probe.Facts().streams.begin(), probe.Facts().streams.end(),
                                    [](const StreamFacts& s) { return s.coverPicture; });
    ASSERT_NE(cover, probe.Facts().streams.end());
    EXPECT_EQ(cover->kind, StreamFacts::Kind::Video);
}

TEST_F(ProbeTest, MissingStreamsReadMinusOne) {
    Probe probe;
    ASSERT_TRUE(probe.Open(PathOf("song.mp3")));
    const MediaFacts& f = probe.Facts();
    EXPECT_FALSE(f.hasVideo());
    EXPECT_EQ(f.width, -1);
    EXPECT_EQ(f.height, -1);
    EXPECT_EQ(f.frameRateNum, -1);
    EXPECT_EQ(f.videoBitRateBps, -1);
    EXPECT_TRUE(f.videoCodecText.empty());
    EXPECT_EQ(f.sampleRate, 44100);
    EXPECT_FALSE(probe.DecodeNextFrame());

    ASSERT_TRUE(probe.Open(PathOf("cover.mp3")));
    EXPECT_EQ(probe.Facts().videoStreamCount, 0) << "a cover picture is no video";
    EXPECT_EQ(probe.Facts().audioStreamCount, 1);
    EXPECT_EQ(probe.Facts().width, -1);
}

TEST_F(ProbeTest, BadFilesDoNotOpen) {
    Probe probe;
    for (const char* name : {"empty.mp4", "text.avi", "missing.flv"}) {
        EXPECT_FALSE(probe.Open(PathOf(name))) << name;
        EXPECT_FALSE(probe.ErrorText().empty()) << name;
        EXPECT_FALSE(probe.IsOpen());
        EXPECT_EQ(probe.Facts().durationUs, -1);
        EXPECT_FALSE(probe.DecodeNextFrame());
    }
}

TEST_F(ProbeTest, DecodesEveryFrameThenLoopsFromTheStart) {
    Probe probe;
    ASSERT_TRUE(probe.Open(PathOf("clip.mp4")));
    BgrBitmap picture;
    EXPECT_FALSE(probe.CopyPicture(picture)) << "nothing decoded yet";
    int frames = 0;
    while (probe.DecodeNextFrame()) ++frames;
    EXPECT_EQ(frames, 25);
    EXPECT_TRUE(probe.EndOfStream());
    ASSERT_TRUE(probe.SeekToStart());
    EXPECT_FALSE(probe.EndOfStream());
    ASSERT_TRUE(probe.DecodeNextFrame());

    ASSERT_TRUE(probe.CopyPicture(picture));
    EXPECT_EQ(picture.width(), 160);
    EXPECT_EQ(picture.height(), 120);
    // testsrc: the top left corner is not black, the picture is not uniform.
    BgrBitmap scaled;
    ASSERT_TRUE(probe.CopyPicture(scaled, 80, 30));
    EXPECT_EQ(scaled.width(), 80);
    EXPECT_EQ(scaled.height(), 30);
    int distinct = 0;
    for (int x = 1; x < 160; ++x) distinct += picture.Line(60)[3 * x] != picture.Line(60)[0];
    EXPECT_GT(distinct, 10);
}

TEST_F(ProbeTest, LoopsFilesThatStartLateOrCannotSeek) {
    for (const char* name : {"raw.h264", "offset.ts", "clip.flv"}) {
        SCOPED_TRACE(name);
        Probe probe;
        ASSERT_TRUE(probe.Open(PathOf(name)));
        for (int round = 0; round < 2; ++round) {
            int frames = 0;
            while (probe.DecodeNextFrame()) ++frames;
            EXPECT_EQ(frames, std::string(name) == "clip.flv" ? 50 : 25);
            EXPECT_TRUE(probe.EndOfStream());
            ASSERT_TRUE(probe.SeekToStart()) << probe.ErrorText();
        }
    }
}

TEST_F(ProbeTest, RotatedVideoIsUpright) {
    Probe probe;
    ASSERT_TRUE(probe.Open(PathOf("rotated.mp4")));
    EXPECT_EQ(probe.Facts().rotationDegrees % 180, 90);
    EXPECT_EQ(probe.Facts().width, 48);
    EXPECT_EQ(probe.Facts().height, 64);
    ASSERT_TRUE(probe.DecodeNextFrame());
    BgrBitmap picture;
    ASSERT_TRUE(probe.CopyPicture(picture));
    BgrBitmap expected;
    ASSERT_TRUE(ReadBmp(*dir_ / "rotated.bmp", expected));
    EXPECT_EQ(picture.width(), 48);
    EXPECT_EQ(picture.height(), 64);
    int difference = LargestDifference(picture, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LT(difference, 40) << "turned the other way";
}

// Pixels that are not square: the facts give their shape for the upright
// picture, so a turned clip's pixels are turned too.
TEST_F(ProbeTest, SampleAspectOfTheUprightPicture) {
    ASSERT_TRUE(MakeMedia(*dir_ / "pal_wide.mp4",
                          VideoSource(352, 288, 1) + " -vf setsar=16/11 -c:v libx264 -preset ultrafast"));
    ASSERT_TRUE(MakeRotatedCopy(*dir_ / "pal_wide.mp4", *dir_ / "pal_wide_turned.mp4", 90));
    struct Case {
        const char* name;
        int num, den;
        double shape;
    } cases[] = {
        {"clip.mp4", 1, 1, 160.0 / 120},
        {"pal_wide.mp4", 16, 11, 16.0 / 9},
        {"pal_wide_turned.mp4", 11, 16, 9.0 / 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe;
        ASSERT_TRUE(probe.Open(PathOf(c.name))) << probe.ErrorText();
        EXPECT_EQ(probe.Facts().sampleAspectNum, c.num);
        EXPECT_EQ(probe.Facts().sampleAspectDen, c.den);
        EXPECT_NEAR(DisplayShape(probe.Facts()), c.shape, 1e-9);
    }
}

// Where the picture and sound of a file really end, as ffprobe reads their
// packets: the span from the first start to the last end, and the longest
// packet (the tolerance of a length read from them).
struct PacketSpan {
    double lengthSeconds = -1;
    double longestPacketSeconds = 0;
};

PacketSpan PictureAndSoundSpan(const std::filesystem::path& path) {
    const std::string out = Run("ffprobe -v error -show_entries packet=codec_type,pts_time,duration_time -of csv=p=0 " +
                                Quote(path.string()) + " 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    double first = std::numeric_limits<double>::max();
    double last = std::numeric_limits<double>::lowest();
    PacketSpan span;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, pts, duration;
        std::getline(fields, type, ',');
        std::getline(fields, pts, ',');
        std::getline(fields, duration, ',');
        if ((type != "video" && type != "audio") || pts.empty() || pts == "N/A") continue;
        const double start = std::atof(pts.c_str());
        const double length = duration == "N/A" ? 0 : std::atof(duration.c_str());
        first = std::min(first, start);
        last = std::max(last, start + length);
        span.longestPacketSeconds = std::max(span.longestPacketSeconds, length);
    }
    if (last > first) span.lengthSeconds = last - first;
    return span;
}

// The length the probe states is the length of the picture and sound,
// whatever else the container holds or guesses.
TEST(ProbeLength, IsWherePictureAndSoundEnd) {
    TempDir dir;
    dir.Write("late.srt", "1\n00:05:00,000 --> 00:05:02,000\nA line long after the end\n");
    const std::string lateSubtitle = " -i " + Quote((dir / "late.srt").string());
    struct Case {
        const char* name;
        std::string recipe;
        double seconds;      // roughly, to see the fixture is what it should be
        int pictureSeconds;  // 0: no picture
    };
    const std::vector<Case> cases = {
        // The container states 5:02 for the whole file and nothing per stream.
        {"late_subtitle.mkv",
         VideoSource(64, 48, 10) + " " + AudioSource(10) + lateSubtitle +
             " -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac -c:s srt",
         10, 10},
        // The same with sound that runs two seconds past the picture.
        {"late_subtitle_long_sound.mkv",
         VideoSource(64, 48, 4) + " " + AudioSource(6) + lateSubtitle +
             " -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a libvorbis -c:s ass",
         6, 4},
        // Variable bit rate without a header that counts the frames: the
        // quiet first second makes a guess from the first frames far too long.
        {"no_header.mp3",
         "-f lavfi -i anoisesrc=duration=10:amplitude=0.8 -af \"volume='if(lt(t,1),0,1)':eval=frame\" "
         "-c:a libmp3lame -q:a 4 -write_xing 0",
         10, 0},
        // The same kind of file behind an ID3v2 tag with a cover picture, and
        // followed by an ID3v1 tag.
        {"no_header_tagged.mp3",
         "-f lavfi -i anoisesrc=duration=6:amplitude=0.8 -f lavfi -i color=red:size=32x32:duration=0.04 "
         "-af \"volume='if(lt(t,1),0,1)':eval=frame\" -map 0:a -map 1:v -c:v png -disposition:v attached_pic "
         "-c:a libmp3lame -q:a 4 -write_xing 0 -id3v2_version 3 -write_id3v1 1 -metadata title=Song",
         6, 0},
        {"stated.mp4", VideoSource(64, 48, 3) + " " + AudioSource(3) + " -c:v libx264 -preset ultrafast -c:a aac", 3, 3},
        {"clip.flv", VideoSource(64, 48, 3) + " " + AudioSource(3, 22050) + " -c:v flv -c:a libmp3lame", 3, 3},
        {"long_sound.mp4",
         VideoSource(64, 48, 4) + " " + AudioSource(6) + " -c:v libx264 -preset ultrafast -c:a aac", 6, 4},
        {"long_sound.mov", VideoSource(64, 48, 4) + " " + AudioSource(6) + " -c:v mjpeg -c:a pcm_s16le", 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeMedia(dir / c.name, c.recipe));
        const PacketSpan real = PictureAndSoundSpan(dir / c.name);
        ASSERT_NEAR(real.lengthSeconds, c.seconds, 0.2);
        Probe probe;
        ASSERT_TRUE(probe.Open((dir / c.name).string())) << probe.ErrorText();
        EXPECT_NEAR(probe.Facts().durationUs / 1e6, real.lengthSeconds, real.longestPacketSeconds + 1e-6);
        // The overall bit rate goes with the length.
        const double bitsPerSecond = 8.0 * probe.Facts().fileSizeBytes / real.lengthSeconds;
        EXPECT_NEAR(static_cast<double>(probe.Facts().bitRateBps), bitsPerSecond, bitsPerSecond * 0.02);
        // Reading the length leaves the pictures to be read from the first.
        int frames = 0;
        while (probe.DecodeNextFrame()) ++frames;
        EXPECT_EQ(frames, 25 * c.pictureSeconds);
    }
}

// A conversion's progress is measured against the same length: a subtitle
// line minutes after the end does not hold it at a few per cent.
TEST(ProbeLength, ProgressCountsToIt) {
    TempDir dir;
    dir.Write("late.srt", "1\n00:05:00,000 --> 00:05:02,000\nA line long after the end\n");
    ASSERT_TRUE(MakeMedia(dir / "late.mkv", VideoSource(64, 48, 2) + " " + AudioSource(2) + " -i " +
                                                Quote((dir / "late.srt").string()) +
                                                " -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -c:a aac -c:s srt"));
    RecordingObserver observer;
    Converter converter;
    converter.SetObserver(&observer);
    TOutputOptions out;
    out.OutFileName = (dir / "out.mp4").string();
    out.OutNoSubtitles = true;
    const int index = converter.AddTask((dir / "late.mkv").string(), {});
    ASSERT_GE(index, 0) << converter.LastError();
    ASSERT_TRUE(converter.SetOutputFile(index, out)) << converter.LastError();
    ASSERT_TRUE(converter.Start(1)) << converter.LastError();
    ASSERT_TRUE(observer.WaitForEnd());
    std::int64_t totalUs = -1;
    for (const Event& event : observer.Events()) {
        if (event.kind == Event::Progress) totalUs = event.totalUs;
    }
    EXPECT_NEAR(totalUs / 1e6, 2.0, 0.1);
}

}  // namespace
