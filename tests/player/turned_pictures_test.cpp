// Clips stored turned (a display rotation of 0, 90, 180 or 270 degrees, as
// phones and cameras write them) are shown the way they are displayed
// everywhere: in the player at the panel's and the clip dialog's sizes, in
// the picture a snapshot saves, in the probe's picture the crop and effects
// previews show, and in a converted file. The oracle is the ffmpeg program,
// which turns pictures by their display matrix when it decodes them.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "media/converter_harness.h"
#include "media/media_fixtures.h"
#include "platform/media/converter.h"
#include "platform/media/probe.h"
#include "platform/player/player.h"
#include "test_dir.h"
#include "ui/qt_app.h"

namespace tessary {
namespace {

using media_test::MakeMedia;
using media_test::Quote;

// A picture as red, green and blue bytes per pixel, top line first.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    int Luma(int x, int y) const {
        const unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        return (p[0] + 2 * p[1] + p[2]) / 4;
    }
};

Rgb FromBitmap(const BgrBitmap& bitmap) {
    Rgb rgb{bitmap.width(), bitmap.height(), {}};
    rgb.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            const std::uint8_t* from = bitmap.Line(y) + 3 * x;
            unsigned char* to = &rgb.pixels[(static_cast<std::size_t>(y) * rgb.width + x) * 3];
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    return rgb;
}

Rgb FromImage(const QImage& image) {
    const QImage converted = image.convertToFormat(QImage::Format_RGB888);
    Rgb rgb{converted.width(), converted.height(), {}};
    rgb.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
    for (int y = 0; y < rgb.height; ++y)
        std::memcpy(&rgb.pixels[static_cast<std::size_t>(y) * rgb.width * 3], converted.constScanLine(y),
                    static_cast<std::size_t>(rgb.width) * 3);
    return rgb;
}

// The first picture of a file as the ffmpeg program shows it (turned by its
// display matrix).
Rgb DisplayedByFfmpeg(const std::filesystem::path& file, const std::filesystem::path& scratch) {
    const std::filesystem::path ppm = scratch / (file.stem().string() + ".ppm");
    Rgb rgb;
    if (!MakeMedia(ppm, "-i " + Quote(file.string()) + " -frames:v 1 -pix_fmt rgb24 -f image2")) return rgb;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> rgb.width >> rgb.height >> maximum;
    in.get();
    if (magic != "P6" || rgb.width <= 0 || rgb.height <= 0) return {};
    rgb.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 3);
    in.read(reinterpret_cast<char*>(rgb.pixels.data()), static_cast<std::streamsize>(rgb.pixels.size()));
    return rgb;
}

// Which quarter of a picture is the bright one: 0 top left, 1 top right,
// 2 bottom left, 3 bottom right; -1 for an empty picture.
int BrightQuarter(const Rgb& picture) {
    if (picture.width <= 1 || picture.height <= 1) return -1;
    std::array<long, 4> sums{};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            sums[(y * 2 / picture.height) * 2 + x * 2 / picture.width] += picture.Luma(x, y);
    return static_cast<int>(std::max_element(sums.begin(), sums.end()) - sums.begin());
}

struct TurnedClip {
    int degrees;
    std::filesystem::path path;
    Rgb displayed;  // as ffmpeg shows it
};

// "lying.mp4" is stored 64x48 with its top left quarter white; its copies
// carry display rotations of 0, 90, 180 and 270 degrees.
struct TurnedClips {
    TempDir dir;
    std::vector<TurnedClip> clips;
};

const TurnedClips& Clips() {
    static TurnedClips* made = [] {
        auto* c = new TurnedClips;
        const std::filesystem::path lying = c->dir / "lying.mp4";
        MakeMedia(lying, "-f lavfi -i " +
                             Quote("color=c=black:s=64x48:r=25:d=1,drawbox=x=0:y=0:w=32:h=24:color=white:t=fill") +
                             " -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
        for (int degrees : {0, 90, 180, 270}) {
            const std::filesystem::path turned = c->dir / ("turned" + std::to_string(degrees) + ".mp4");
            if (degrees == 0) std::filesystem::copy_file(lying, turned);
            else media_test::MakeRotatedCopy(lying, turned, degrees);
            c->clips.push_back({degrees, turned, DisplayedByFfmpeg(turned, c->dir.path())});
        }
        return c;
    }();
    return *made;
}

TEST(TurnedPictures, TheClipsShowFourDifferentWays) {
    std::vector<int> quarters;
    for (const TurnedClip& clip : Clips().clips) {
        SCOPED_TRACE(clip.degrees);
        const bool standing = clip.degrees % 180 != 0;
        EXPECT_EQ(clip.displayed.width, standing ? 48 : 64);
        EXPECT_EQ(clip.displayed.height, standing ? 64 : 48);
        quarters.push_back(BrightQuarter(clip.displayed));
    }
    std::sort(quarters.begin(), quarters.end());
    EXPECT_EQ(quarters, (std::vector<int>{0, 1, 2, 3}));
}

// The player at the main window's panel size and at the clip dialog's: it
// renders through libmpv's software path into its view, and the picture a
// snapshot takes is the displayed one at its own size.
TEST(TurnedPictures, ThePlayerAndItsSnapshotShowThemAsDisplayed) {
    TestApp();
    for (const QSize panel : {QSize(280, 209), QSize(400, 300)}) {
        QWidget target;
        target.resize(panel);
        target.show();
        Player player(AudioOutput::Null);
        ASSERT_TRUE(player.Ready());
        for (const TurnedClip& clip : Clips().clips) {
            SCOPED_TRACE(std::to_string(clip.degrees) + " degrees in " + std::to_string(panel.width()));
            int opened = 0;
            const auto connection = QObject::connect(&player, &Player::fileOpened, [&] { ++opened; });
            const int rendered = player.FramesRendered();
            ASSERT_TRUE(player.Open(clip.path.string(), &target, StartMode::Paused));
            ASSERT_TRUE(QTest::qWaitFor([&] { return opened > 0 && player.FramesRendered() > rendered; }, 5000));
            QObject::disconnect(connection);
            // The picture of the file before may show until the first of
            // this one is drawn.
            BgrBitmap snapshot;
            const bool drawn = QTest::qWaitFor(
                [&] {
                    snapshot = player.CurrentFrame();
                    return snapshot.width() == clip.displayed.width &&
                           BrightQuarter(FromBitmap(snapshot)) == BrightQuarter(clip.displayed);
                },
                5000);
            EXPECT_TRUE(drawn);
            EXPECT_EQ(snapshot.width(), clip.displayed.width);
            EXPECT_EQ(snapshot.height(), clip.displayed.height);
            EXPECT_EQ(BrightQuarter(FromBitmap(snapshot)), BrightQuarter(clip.displayed));
            // The view shows it fitted into the panel, with bars where the
            // shapes differ: the bright quarter stays where it is.
            ASSERT_NE(player.View(), nullptr);
            Rgb view;
            const bool shown = QTest::qWaitFor(
                [&] {
                    view = FromImage(player.View()->grab().toImage());
                    return BrightQuarter(view) == BrightQuarter(clip.displayed);
                },
                3000);
            EXPECT_TRUE(shown) << "the view shows quarter " << BrightQuarter(view);
            EXPECT_EQ(view.width, panel.width());
            player.Stop();
        }
    }
}

// The crop and effects previews show the probe's pictures.
TEST(TurnedPictures, TheProbesPicturesAreDisplayed) {
    for (const TurnedClip& clip : Clips().clips) {
        SCOPED_TRACE(clip.degrees);
        Probe probe;
        ASSERT_TRUE(probe.Open(clip.path.string())) << probe.ErrorText();
        // How the ffmpeg program writes a rotation differs between its
        // versions: the turn's direction is checked by the picture.
        EXPECT_EQ(probe.Facts().rotationDegrees % 180, clip.degrees % 180);
        EXPECT_EQ(probe.Facts().width, clip.displayed.width);
        EXPECT_EQ(probe.Facts().height, clip.displayed.height);
        ASSERT_TRUE(probe.DecodeNextFrame());
        BgrBitmap picture;
        ASSERT_TRUE(probe.CopyPicture(picture));
        EXPECT_EQ(picture.width(), clip.displayed.width);
        EXPECT_EQ(picture.height(), clip.displayed.height);
        EXPECT_EQ(BrightQuarter(FromBitmap(picture)), BrightQuarter(clip.displayed));
        // Scaled into a preview box of another shape, still the same way up.
        ASSERT_TRUE(probe.CopyPicture(picture, 120, 90));
        EXPECT_EQ(BrightQuarter(FromBitmap(picture)), BrightQuarter(clip.displayed));
    }
}

// A conversion writes the picture upright: any player, whether or not it
// reads display matrices, shows it as the source is displayed.
TEST(TurnedPictures, AConversionWritesThemAsDisplayed) {
    for (const TurnedClip& clip : Clips().clips) {
        SCOPED_TRACE(clip.degrees);
        const std::filesystem::path output = Clips().dir / ("converted" + std::to_string(clip.degrees) + ".mp4");
        TOutputOptions options;
        options.OutFileName = output.string();
        options.OutVideoCodec = "libx264";
        options.OutNoSubtitles = true;
        Converter converter;
        media_test::RecordingObserver observer;
        converter.SetObserver(&observer);
        ASSERT_EQ(converter.AddTask(clip.path.string(), TInputOptions{}), 0) << converter.LastError().text;
        ASSERT_TRUE(converter.SetOutputFile(0, options)) << converter.LastError().text;
        ASSERT_TRUE(converter.Start(1));
        ASSERT_TRUE(observer.WaitForEnd());
        const auto ends = observer.Terminations();
        ASSERT_FALSE(ends.empty());
        ASSERT_TRUE(ends[0].finished) << ends[0].errorText;
        const auto facts = media_test::ProbeFile(output);
        EXPECT_EQ(media_test::Number(facts, "v.width"), clip.displayed.width);
        EXPECT_EQ(media_test::Number(facts, "v.height"), clip.displayed.height);
        EXPECT_EQ(BrightQuarter(DisplayedByFfmpeg(output, Clips().dir.path())), BrightQuarter(clip.displayed));
    }
}

}  // namespace
}  // namespace tessary
