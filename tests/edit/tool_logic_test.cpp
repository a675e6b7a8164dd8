// The arithmetic of the crop and effects dialogs' picture boxes, what their
// edits write into a task, and the media information texts.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>

#include "core/task_record.h"
#include "edit/box_geometry.h"
#include "edit/media_info.h"
#include "edit/tool_edits.h"
#include "platform/media/probe.h"
#include "platform/text.h"
#include "test_dir.h"

namespace tessary {
namespace {

// Each case gives the picture's left, top, right and bottom in box pixels. For 1280x720 in 280x209
// the width fills the box, the scale is 280/1280, and the height of 157.5 rounds to 158. The 51
// spare lines put 25 above, so the picture ends at 183. For 100x400 the height fills it: 209 ×
// 100/400 = 52.25 gives 52 columns, with (280 − 52)/2 = 114 on the left.
TEST(BoxGeometry, FramesAreFittedWithTheirShapeAndCentred) {
    struct Case {
        int boxW, boxH, frameW, frameH;
        PixelRect expected;
    } cases[] = {
        {280, 209, 64, 48, {0, 0, 279, 209}},        // 4:3 fills the height; 278.67 rounds up
        {280, 209, 1280, 720, {0, 25, 280, 183}},    // 16:9: 157.5 lines round to 158
        {280, 209, 100, 400, {114, 0, 166, 209}},    // tall: margins left and right
        {280, 209, 280, 209, {0, 0, 280, 209}},
        {280, 209, 0, 0, {140, 104, 140, 104}},      // no picture
    };
    // A 0x0 frame expects an empty rect at the box's centre: 280/2 and 209/2 cut down to 104.
    for (const Case& c : cases) {
        EXPECT_EQ(FitPictureRect(c.boxW, c.boxH, c.frameW, c.frameH), c.expected)
            << c.frameW << "x" << c.frameH;
    }
    // The scales are source pixels per box pixel, taken from the fitted picture and not from the
    // box. scaleY divides by the rounded 158 lines, not by 157.5 or 209, so the two scales differ
    // slightly.
    const BoxMapping mapping = BoxMapping::For(280, 209, 1280, 720);
    EXPECT_DOUBLE_EQ(mapping.scaleX, 1280.0 / 280);
    EXPECT_DOUBLE_EQ(mapping.scaleY, 720.0 / 158);
}

TEST(BoxGeometry, SelectionsMapToSourceEdgesClampedToThePicture) {
    // The picture is one column narrower than the box, yet the whole box still maps to all 64
    // columns. Box coordinates outside the picture end up at its edges.
    const BoxMapping m = BoxMapping::For(280, 209, 64, 48);  // picture 0,0,279,209
    // The whole box: the whole frame.
    EXPECT_EQ(m.ToSource(m.WholeBox()), (PixelRect{0, 0, 64, 48}));
    // Beyond the picture on every side: the frame's edges.
    EXPECT_EQ(m.ToSource({-40, -30, 400, 300}), (PixelRect{0, 0, 64, 48}));

    const BoxMapping wide = BoxMapping::For(280, 209, 1280, 720);  // picture 0,25,280,183
    EXPECT_EQ(wide.ToSource(wide.WholeBox()), (PixelRect{0, 0, 1280, 720}));
    // Starting in the black margin above the picture: the top edge is 0.
    EXPECT_EQ(wide.ToSource({0, 10, 140, 104}), (PixelRect{0, 0, 640, 360}));  // 79 x 720 / 158
    // Wholly inside the margin: nothing, never a negative height.
    const PixelRect none = wide.ToSource({10, 2, 60, 20});
    EXPECT_EQ(none.height(), 0);
    EXPECT_GE(none.width(), 0);
    // Halves round to even, in box pixels and again in source pixels.
    const BoxMapping exact = BoxMapping::For(200, 100, 400, 200);  // scale 2
    // With scale 2, 10.5 rounds to 10 and gives 20, and 11.5 rounds to 12 and gives 24. 100.5 and
    // 50.5 round to 100 and 50 and give 200 and 100.
    EXPECT_EQ(exact.ToSource({10.5, 11.5, 100.5, 50.5}), (PixelRect{20, 24, 200, 100}));
    const BoxMapping half = BoxMapping::For(200, 100, 100, 50);  // scale 0.5
    EXPECT_EQ(half.ToSource({3, 5, 7, 9}), (PixelRect{2, 2, 4, 4}));  // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4, 4.5 -> 4
}

// ToBox goes the other way. 640 source columns at 1280/280 per box pixel give 140, and 360 rows at
// 720/158 give 79 lines below the margin of 25, so 104. Mapping back returns the same edges.
TEST(BoxGeometry, SourceEdgesGoBackOntoTheBoxAndClampToThePicture) {
    const BoxMapping wide = BoxMapping::For(280, 209, 1280, 720);
    const BoxRect box = wide.ToBox({640, 360, 1280, 720});
    EXPECT_DOUBLE_EQ(box.left, 140);
    EXPECT_DOUBLE_EQ(box.top, 25 + 360 / (720.0 / 158));
    EXPECT_DOUBLE_EQ(box.right, 280);
    EXPECT_DOUBLE_EQ(box.bottom, 183);
    EXPECT_EQ(wide.ToSource(box), (PixelRect{640, 360, 1280, 720}));
    EXPECT_EQ(wide.ClampToPicture(wide.WholeBox()), (BoxRect{0, 25, 280, 183}));
    // ClampToPicture rounds to whole box pixels, 30.5 to the even 30, and pulls the bottom of 200
    // up to the picture's 183.
    EXPECT_EQ(wide.ClampToPicture({12.4, 30.5, 100.6, 200}), (BoxRect{12, 30, 101, 183}));
}

// A frame of non-square pixels is drawn at its displayed shape, while
// selections still map to its stored pixels, the unit of crop edges and
// effect regions.
TEST(BoxGeometry, NonSquarePixelsAreDrawnAtTheirDisplayedShape) {
    // pixelAspect is the width of one stored pixel over its height. displayedShape is the stored
    // width times that aspect, over the stored height.
    struct Case {
        int frameW, frameH;
        double pixelAspect;
        double displayedShape;
    } cases[] = {
        {352, 288, 16.0 / 11, 16.0 / 9},   // PAL widescreen, small
        {720, 576, 64.0 / 45, 16.0 / 9},   // PAL widescreen
        {352, 288, 12.0 / 11, 4.0 / 3},    // PAL 4:3
        {720, 480, 40.0 / 33, 60.0 / 33},  // a Theora file's 40:33
        {1440, 1080, 4.0 / 3, 16.0 / 9},   // 4:3 anamorphic HD
        {288, 352, 11.0 / 16, 0.5625},     // PAL widescreen turned upright
        {64, 48, 1, 4.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameW) + "x" + std::to_string(c.frameH));
        // 720x576 at 64/45 is drawn as 1024 by 576, that is 16:9. In the 280x209 box it fills the
        // width and is about 158 lines high, where the stored frame alone would be drawn 1.25:1.
        const BoxMapping m = BoxMapping::For(280, 209, c.frameW, c.frameH, c.pixelAspect);
        const double shape = static_cast<double>(m.picture.width()) / m.picture.height();
        EXPECT_NEAR(shape, c.displayedShape, c.displayedShape * 0.01);
        // Touching the box's sides or its top and bottom, centred.
        EXPECT_TRUE((m.picture.left == 0 && m.picture.right == 280) || (m.picture.top == 0 && m.picture.bottom == 209));
        // One pixel is allowed because an odd margin, such as 51 lines, cannot split evenly.
        EXPECT_LE(std::abs((m.picture.left + m.picture.right) - 280), 1);
        EXPECT_LE(std::abs((m.picture.top + m.picture.bottom) - 209), 1);
        // The whole box is the whole stored frame, and a box pixel's source
        // rectangle has the shape of the stored pixels it covers.
        EXPECT_EQ(m.ToSource(m.WholeBox()), (PixelRect{0, 0, c.frameW, c.frameH}));
        // A wide stored pixel takes more box width, so fewer stored columns fall on one box pixel.
        // For 720x576 at 64/45, scaleX 720/280 ≈ 2.57 over scaleY 576/158 ≈ 3.65 is about 0.70,
        // which is 45/64.
        EXPECT_NEAR(m.scaleX / m.scaleY, 1 / c.pixelAspect, 0.01 / c.pixelAspect);
        // The middle of the picture is the middle of the frame, and back.
        const PixelRect middle{c.frameW / 4, c.frameH / 4, c.frameW * 3 / 4, c.frameH * 3 / 4};
        // Mapping to the box and back may move an edge by up to one box pixel's worth of source
        // pixels, that is scaleX across and scaleY down.
        const PixelRect back = m.ToSource(m.ToBox(middle));
        EXPECT_LE(std::abs(back.left - middle.left), m.scaleX);
        EXPECT_LE(std::abs(back.right - middle.right), m.scaleX);
        EXPECT_LE(std::abs(back.top - middle.top), m.scaleY);
        EXPECT_LE(std::abs(back.bottom - middle.bottom), m.scaleY);
    }
}

// The cases show the rule. When the typed edge ends 10 or fewer pixels from its opposite edge, or
// crosses it, only that edge moves, to 20 pixels from the opposite one. Edges 11 apart are kept,
// and in every case the other three edges stay as they are.
TEST(BoxGeometry, TypedEdgesArePushedTwentyPixelsApart) {
    const PixelRect edges{10, 5, 64, 48};
    struct Case {
        PixelRect typed;
        CropEdge edge;
        PixelRect expected;
    } cases[] = {
        {{54, 5, 64, 48}, CropEdge::Left, {44, 5, 64, 48}},     // left = right - 10
        {{53, 5, 64, 48}, CropEdge::Left, {53, 5, 64, 48}},     // 11 apart: kept
        {{70, 5, 64, 48}, CropEdge::Left, {44, 5, 64, 48}},     // crossed
        {{10, 5, 20, 48}, CropEdge::Right, {10, 5, 30, 48}},    // right = left + 10
        {{10, 5, 3, 48}, CropEdge::Right, {10, 5, 30, 48}},
        {{10, 38, 64, 48}, CropEdge::Top, {10, 28, 64, 48}},
        {{10, 5, 64, 15}, CropEdge::Bottom, {10, 5, 64, 25}},
        {edges, CropEdge::Bottom, edges},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PushEdgesApart(c.typed, c.edge), c.expected) << static_cast<int>(c.edge);
    }
}

// The expectations fit sampling at pixel centres: target pixel i takes source index floor((i +
// 0.5) × source / target). So 8 to 4 gives 1, 3, 5, 7. For 1280 to 280 the first is 0.5 × 4.57 ≈
// 2.29, giving 2, and the last is 279.5 × 4.57 ≈ 1277.7, giving 1277.
TEST(BoxGeometry, NearestNeighbourMapsEveryTargetPixelToASourcePixel) {
    EXPECT_EQ(NearestIndexMap(4, 8), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(NearestIndexMap(8, 4), (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(NearestIndexMap(3, 3), (std::vector<int>{0, 1, 2}));
    const std::vector<int> big = NearestIndexMap(1280, 280);
    EXPECT_EQ(big.front(), 2);
    EXPECT_EQ(big.back(), 1277);
}

// WriteCropFields copies the scales, the box rect, the source edges and the view into the task.
// The rows are read back from the task, and the size row shows croppedWidth X croppedHeight.
TEST(ToolEdits, CropEditWritesEveryFieldAndItsRows) {
    TTree task;
    CropEdit edit;
    edit.scaleX = 0.25;
    edit.scaleY = 0.5;
    edit.box = {4, 6, 60, 40};
    edit.edges = {5, 7, 61, 41};
    edit.view = {16, 12, 240, 80};
    edit.croppedWidth = 56;
    edit.croppedHeight = 34;
    WriteCropFields(task, edit);
    EXPECT_EQ(task.CropScaleX, 0.25);
    EXPECT_EQ(task.CropScaleY, 0.5);
    EXPECT_EQ((PixelRect{task.CropBoxLeft, task.CropBoxTop, task.CropBoxRight, task.CropBoxBottom}), edit.box);
    EXPECT_EQ((PixelRect{task.CropLeft, task.CropTop, task.CropRight, task.CropBottom}), edit.edges);
    EXPECT_EQ(StoredCropView(task), edit.view);
    EXPECT_FALSE(task.HasCrop);  // the header switches it on
    EXPECT_TRUE(HasStoredCropSelection(task));
    EXPECT_EQ(CropRowTexts(task), (std::vector<std::string>{"Left = 5", "Right   = 61", "Top = 7", "Bottom = 41",
                                                            "Cropped area size = 56 X 34"}));
    // A task with no crop fields written has no stored selection.
    EXPECT_FALSE(HasStoredCropSelection(TTree{}));
    edit.croppedWidth = 0;
    // A cropped width of zero means the edit would keep no picture.
    EXPECT_FALSE(edit.KeepsPicture());
}

// OldFilm is set before Brightness, yet the rows come out with Brightness first: they follow the
// order of the tabs, and settings not given here get no row.
TEST(ToolEdits, EffectRowsFollowTheTabsAndLeaveZerosOut) {
    TTree task;
    EffectEdit edit;
    edit.region = {1, 2, 30, 40};
    edit.view = {3, 4, 50, 60};
    edit.wholeFrame = false;
    edit.values.OldFilm = 5;
    edit.values.Brightness = 20;
    edit.values.Blue = -3;
    WriteEffectFields(task, edit);
    EXPECT_EQ(task.Brightness, 20);
    EXPECT_EQ(task.OldFilm, 5);
    EXPECT_EQ((PixelRect{task.EffectLeft, task.EffectTop, task.EffectRight, task.EffectBottom}), edit.region);
    EXPECT_EQ(StoredEffectView(task), edit.view);
    EXPECT_FALSE(task.HasEffect);
    EXPECT_EQ(EffectRowTexts(task), (std::vector<std::string>{"Brightness = 20", "Old Film = 5", "Blue = -3"}));

    // Every value in the order of the tabs.
    EffectEdit all;
    int n = 1;
    // Each tab holds a pointer to its member of the values, so this gives the tabs' settings 1 to
    // 12 in tab order. The expected rows then name the twelve tabs in that order.
    for (const EffectTab& tab : EffectTabs()) all.values.*tab.setting = n++;
    WriteEffectFields(task, all);
    EXPECT_EQ(EffectRowTexts(task),
              (std::vector<std::string>{"Brightness = 1", "Contrast = 2", "Saturation = 3", "Mosaic = 4", "Blur = 5",
                                        "Sharpen = 6", "Emboss = 7", "Noise = 8", "Old Film = 9", "Red = 10",
                                        "Green = 11", "Blue = 12"}));
    // An untouched task yields no rows at all.
    EXPECT_TRUE(EffectRowTexts(TTree{}).empty());
}

TEST(MediaInfo, SizesDurationsAndRates) {
    SetLocaleDecimalSeparator('.');
    // Sizes stay in bytes up to and including 1024 and switch unit only above that, so 1048576 is
    // still 1024.00 KB. Durations are in microseconds: 3723004000 is 3723.004 s, which is one
    // hour, two minutes and 3.004 s. Bit rates are cut, not rounded, so 1234567 gives 1234.
    EXPECT_EQ(InfoSizeText(0), "0 Byte");
    EXPECT_EQ(InfoSizeText(1024), "1024 Byte");
    EXPECT_EQ(InfoSizeText(1025), "1.00 KB");
    EXPECT_EQ(InfoSizeText(1048576), "1024.00 KB");
    EXPECT_EQ(InfoSizeText(1048577), "1.00 MB");
    EXPECT_EQ(InfoSizeText(1073741824), "1024.00 MB");
    EXPECT_EQ(InfoSizeText(3LL * 1073741824 / 2), "1.50 GB");
    EXPECT_EQ(InfoDurationText(-1), "N/A");
    EXPECT_EQ(InfoDurationText(3723004000), "01:02:03.004");
    EXPECT_EQ(InfoBitRateText(-1), "N/A kbps");
    EXPECT_EQ(InfoBitRateText(0), "N/A kbps");
    EXPECT_EQ(InfoBitRateText(1234567), "1234 kbps");
    // Frame rates are rounded to two decimals with trailing zeros dropped: 24000/1001 ≈ 23.976
    // shows as 23.98, and 25/2 shows as 12.5.
    EXPECT_EQ(InfoFrameRateText(30000, 1001), "29.97 fps");
    EXPECT_EQ(InfoFrameRateText(25, 1), "25 fps");
    EXPECT_EQ(InfoFrameRateText(24000, 1001), "23.98 fps");
    EXPECT_EQ(InfoFrameRateText(25, 2), "12.5 fps");
    EXPECT_EQ(InfoFrameRateText(-1, -1), "");
    EXPECT_EQ(InfoAudioBitRateText(128000), "128 kbps");
    // The audio rate is divided by 1000 without rounding, so 127999 keeps its three decimals.
    EXPECT_EQ(InfoAudioBitRateText(127999), "127.999 kbps");
    EXPECT_EQ(InfoAudioBitRateText(-1), "unknown");  // a sound stream that states none
    EXPECT_EQ(InfoSampleRateText(44100), "44100 Hz");
    EXPECT_EQ(InfoSampleRateText(-1), "");
    EXPECT_EQ(InfoChannelsText(2), "2");
    EXPECT_EQ(InfoChannelsText(-1), "");
    EXPECT_EQ(InfoCodecText("h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 64x48"),
              "h264 (High) (avc1 / 0x31637661)");
    EXPECT_EQ(InfoCodecText("mp3"), "mp3");
    // The locale's separator goes into sizes and frame rates. It is set back to '.' so that later
    // tests start from it.
    SetLocaleDecimalSeparator(',');
    EXPECT_EQ(InfoSizeText(1025), "1,00 KB");
    EXPECT_EQ(InfoFrameRateText(30000, 1001), "29,97 fps");
    SetLocaleDecimalSeparator('.');
}

TEST(MediaInfo, TimesUseTheLocalClockAndTheFileItself) {
    // Setting TZ and calling tzset changes the local clock, so the same instant reads nine hours
    // later in Tokyo than in UTC. Unsetting TZ afterwards gives later tests the process's own zone
    // again.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(InfoTimeText(1273154589), "2010-05-06,14:03:09");
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    EXPECT_EQ(InfoTimeText(1273154589), "2010-05-06,23:03:09");
    unsetenv("TZ");
    tzset();

    TempDir dir;
    dir.Write("a.mp4", "x");
    // The creation time of a file just written lies within a minute of now. A missing file gives
    // no value.
    const auto created = CreationTimeOf((dir / "a.mp4").string());
    ASSERT_TRUE(created.has_value());
    const std::time_t now = std::time(nullptr);
    EXPECT_LE(std::abs(static_cast<long long>(now - created->seconds)), 60);
    EXPECT_FALSE(CreationTimeOf((dir / "missing.mp4").string()).has_value());
}

TEST(MediaInfo, AnAudioFileLeavesTheVideoFieldsEmpty) {
    SetLocaleDecimalSeparator('.');
    MediaFacts song;
    song.durationUs = 61500000;
    song.bitRateBps = 128400;
    song.fileSizeBytes = 1025;
    song.audioStreamCount = 1;
    song.audioCodecText = "mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s";
    song.audioBitRateBps = 128000;
    song.sampleRate = 44100;
    song.channels = 2;
    // The path is split into a name and a folder, and the folder keeps its slash. Codec texts are
    // cut at the first comma, leaving only "mp3 (mp3float)". 61500000 µs shows as 00:01:01.500 and
    // 128400 bps as 128 kbps. A creation time of 0 still yields a text.
    const MediaInfoTexts t = FormatMediaInfo("/music/a song.mp3", song, FileCreationTime{0, FileTimeKind::Birth});
    EXPECT_EQ(t.fileName, "a song.mp3");
    EXPECT_EQ(t.folder, "/music/");
    EXPECT_EQ(t.duration, "00:01:01.500");
    EXPECT_EQ(t.bitRate, "128 kbps");
    EXPECT_EQ(t.size, "1.00 KB");
    EXPECT_FALSE(t.created.empty());
    // With no video stream, every video field is empty.
    EXPECT_EQ(t.videoCodec, "");
    EXPECT_EQ(t.pictureSize, "");
    EXPECT_EQ(t.frameRate, "");
    EXPECT_EQ(t.audioCodec, "mp3 (mp3float)");
    EXPECT_EQ(t.audioBitRate, "128 kbps");
    EXPECT_EQ(t.sampleRate, "44100 Hz");
    EXPECT_EQ(t.channels, "2");

    MediaFacts silent;
    silent.videoStreamCount = 1;
    silent.videoCodecText = "mpeg4 (Simple Profile), yuv420p, 64x48";
    silent.width = 64;
    silent.height = 48;
    silent.frameRateNum = 30000;
    silent.frameRateDen = 1001;
    // Without a creation time the created text is empty, and the duration and bit rate that are
    // not set read N/A.
    const MediaInfoTexts v = FormatMediaInfo("clip.avi", silent, std::nullopt);
    EXPECT_EQ(v.duration, "N/A");
    EXPECT_EQ(v.bitRate, "N/A kbps");
    EXPECT_EQ(v.created, "");
    EXPECT_EQ(v.videoCodec, "mpeg4 (Simple Profile)");
    EXPECT_EQ(v.pictureSize, "64 X 48 pixels");
    EXPECT_EQ(v.frameRate, "29.97 fps");
    EXPECT_EQ(v.audioCodec, "");
    EXPECT_EQ(v.audioBitRate, "");
    EXPECT_EQ(v.sampleRate, "");
    EXPECT_EQ(v.channels, "");
    // A name without a folder still gives a folder that ends in '/'.
    EXPECT_EQ(v.folder.back(), '/');

    // A sound stream that declares no bit rate (FLAC, Vorbis, Opus) is there:
    // its fields are not emptied as for a missing stream.
    MediaFacts flac;
    flac.audioStreamCount = 1;
    flac.audioCodecText = "flac, 48000 Hz, stereo, s16";
    // -1 marks a rate the stream does not state. The stream count of 1 keeps the codec, sample
    // rate and channels, and the rate reads unknown.
    flac.audioBitRateBps = -1;
    flac.sampleRate = 48000;
    flac.channels = 2;
    const MediaInfoTexts f = FormatMediaInfo("song.flac", flac, std::nullopt);
    EXPECT_EQ(f.audioCodec, "flac");
    EXPECT_EQ(f.audioBitRate, "unknown");
    EXPECT_EQ(f.sampleRate, "48000 Hz");
    EXPECT_EQ(f.channels, "2");
}

TEST(MediaInfo, EveryStreamHasALine) {
    SetLocaleDecimalSeparator('.');
    using Kind = StreamFacts::Kind;
    struct Case {
        StreamFacts stream;
        std::string text;
    };
    // The fields go in this order: kind, codec, bit rate, channel count, sample rate, width,
    // height, language, title, and a flag that calls a video stream a cover picture. Values of -1
    // and empty strings are left out of the line, except that a missing audio bit rate is stated
    // as unknown.
    const Case cases[] = {
        {{Kind::Video, "h264", 1200000, -1, -1, 720, 576, "", "", false}, "Video: h264, 720 X 576, 1200 kbps"},
        {{Kind::Audio, "aac", 128000, 2, 48000, -1, -1, "eng", "Director's comments", false},
         "Audio: aac, 2 channels, 48000 Hz, 128 kbps, language eng, title Director's comments"},
        {{Kind::Audio, "vorbis", -1, 1, 44100, -1, -1, "", "", false}, "Audio: vorbis, 1 channel, 44100 Hz, bit rate unknown"},
        {{Kind::Subtitle, "subrip", -1, -1, -1, -1, -1, "fre", "", false}, "Subtitle: subrip, language fre"},
        {{Kind::Video, "mjpeg", -1, -1, -1, 300, 300, "", "", true}, "Cover picture: mjpeg, 300 X 300"},
        {{Kind::Other, "bin_data", -1, -1, -1, -1, -1, "", "", false}, "Data: bin_data"},
    };
    MediaFacts facts;
    for (const Case& c : cases) {
        EXPECT_EQ(InfoStreamText(c.stream), c.text);
        facts.streams.push_back(c.stream);
    }
    const MediaInfoTexts t = FormatMediaInfo("film.mkv", facts, std::nullopt);
    // There is one line per stream, in the order the streams were added.
    ASSERT_EQ(t.streams.size(), std::size(cases));
    EXPECT_EQ(t.streams[1], cases[1].text);
}

}  // namespace
}  // namespace tessary
