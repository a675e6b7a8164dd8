// Pictures of the sizes people's files have (phone clips standing up, 240p
// web video, odd sizes) through every path that turns a decoded frame into a
// bitmap: the probe's pictures at their own size and at the sizes of the
// dialogs' preview boxes, a conversion with the frame hook, a crop and the
// progress preview, and snapshots of the pictures. Run under
// AddressSanitizer, a write past any buffer fails the test.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "edit/frame_effects.h"
#include "edit/frame_hook.h"
#include "media/converter_harness.h"
#include "media/media_fixtures.h"
#include "platform/media/converter.h"
#include "platform/media/image_writer_file.h"
#include "platform/media/probe.h"

namespace tessary {
namespace {

using media_test::MakeMedia;
using media_test::Number;
using media_test::ProbeFile;
using media_test::Quote;

struct Size {
    int width;
    int height;
};

// The picture's size as stored; rotation 90 makes it stand the other way up.
const Size kSizes[] = {{202, 360},  {350, 196},  {360, 640},  {426, 240},  {540, 960},  {720, 1280},
                       {1080, 1920}, {1366, 768}, {1912, 1080}, {201, 359}, {97, 55},   {33, 17}};

// A box of boxWidth x boxHeight holding the picture with its shape kept, as
// the crop and effects dialogs show it.
Size Fit(Size picture, int boxWidth, int boxHeight) {
    const double scale = std::min(static_cast<double>(boxWidth) / picture.width,
                                  static_cast<double>(boxHeight) / picture.height);
    return {std::max(1, static_cast<int>(picture.width * scale)), std::max(1, static_cast<int>(picture.height * scale))};
}

// Some pixel of the bitmap is not black: the picture was written.
bool HasPicture(const BgrBitmap& bitmap) {
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* line = bitmap.Line(y);
        for (int x = 0; x < bitmap.width() * 3; ++x) {
            if (line[x] > 16) return true;
        }
    }
    return false;
}

class PictureSizeTest : public ::testing::TestWithParam<std::tuple<Size, int>> {
protected:
    void SetUp() override {
        const auto [size, rotation] = GetParam();
        stored_ = size;
        upright_ = rotation == 90 ? Size{size.height, size.width} : size;
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        // testsrc draws colour bars and a counter at any size, odd ones too.
        const auto plain = dir_ / (name + ".mp4");
        ASSERT_TRUE(MakeMedia(plain, "-f lavfi -i testsrc=size=" + name + ":rate=10 -frames:v 3 -c:v mpeg4 -q:v 4"));
        clip_ = plain;
        if (rotation != 0) {
            clip_ = dir_ / (name + "-turned.mp4");
            ASSERT_TRUE(media_test::MakeRotatedCopy(plain, clip_, rotation));
        }
    }

    TempDir dir_;
    std::filesystem::path clip_;
    Size stored_{};
    Size upright_{};
};

TEST_P(PictureSizeTest, ProbePicturesAndSnapshots) {
    Probe probe;
    ASSERT_TRUE(probe.Open(clip_.string())) << probe.ErrorText();
    EXPECT_EQ(probe.Facts().width, upright_.width);
    EXPECT_EQ(probe.Facts().height, upright_.height);
    ASSERT_TRUE(probe.DecodeNextFrame());
    BgrBitmap picture;
    ASSERT_TRUE(probe.CopyPicture(picture));
    EXPECT_EQ(picture.width(), upright_.width);
    EXPECT_EQ(picture.height(), upright_.height);
    EXPECT_TRUE(HasPicture(picture));
    // The crop dialog's box, the effects dialog's preview and a few odd
    // widths, each for two pictures in a row (the kept scaler and work
    // picture are reused).
    for (const Size box : {Fit(upright_, 280, 210), Fit(upright_, 320, 240), Size{157, 279}, Size{1, 1}}) {
        BgrBitmap shown;
        ASSERT_TRUE(probe.CopyPicture(shown, box.width, box.height));
        EXPECT_EQ(shown.width(), box.width);
        EXPECT_EQ(shown.height(), box.height);
        ASSERT_TRUE(probe.DecodeNextFrame() || probe.SeekToStart());
        if (!probe.CopyPicture(shown, box.width, box.height)) {
            ASSERT_TRUE(probe.DecodeNextFrame());
            ASSERT_TRUE(probe.CopyPicture(shown, box.width, box.height));
        }
    }
    // Snapshots of the picture in the formats that go through FFmpeg's and
    // Qt's writers; read back at the picture's size.
    FileImageWriter writer;
    for (const auto& [format, extension] : {std::pair{ImageFormat::Png, ".png"}, std::pair{ImageFormat::Jpeg, ".jpg"},
                                            std::pair{ImageFormat::Bmp, ".bmp"}, std::pair{ImageFormat::Gif, ".gif"}}) {
        const auto path = dir_ / (std::string("snapshot") + extension);
        std::string error;
        ASSERT_TRUE(writer.Save(picture, path.string(), format, {}, &error)) << extension << ": " << error;
        const QImage image(QString::fromStdString(path.string()));
        EXPECT_EQ(image.width(), upright_.width) << extension;
        EXPECT_EQ(image.height(), upright_.height) << extension;
    }
}

TEST_P(PictureSizeTest, ConversionWithTheFrameHookACropAndThePreview) {
    // Every picture through the hook with brightness, an effect region of
    // odd edges, a crop of odd edges, and a preview picture asked for.
    EffectSnapshot effect;
    effect.hasEffect = true;
    effect.left = 1;
    effect.top = 3;
    effect.right = upright_.width - 1;
    effect.bottom = upright_.height;
    effect.settings.Brightness = 20;
    effect.settings.Mosaic = 3;
    FrameEffects effects(3);
    media_test::RecordingObserver observer;
    Converter converter;
    converter.SetObserver(&observer);
    converter.SetPreviewBitmap(true);
    // A hook slow enough that the preview, asked for while the pictures
    // are still on their way, is made from one of them.
    converter.SetCustomHook([&](int, BgrBitmap& frame) {
        ApplyEffectSnapshot(effect, frame, effects);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
    TOutputOptions options;
    options.OutFileName = (dir_ / "converted.avi").string();
    options.OutVideoCodec = "mpeg4";
    options.OutFrameHook = true;
    options.OutNoSubtitles = true;
    const int cropLeft = upright_.width > 8 ? 3 : 0;
    const int cropTop = upright_.height > 8 ? 1 : 0;
    options.OutExtraOptions = "cropleft=" + std::to_string(cropLeft) + "\r\ncroptop=" + std::to_string(cropTop);
    const int index = converter.AddTask(clip_.string(), {});
    ASSERT_GE(index, 0) << converter.LastError();
    ASSERT_TRUE(converter.SetOutputFile(index, options)) << converter.LastError();
    ASSERT_TRUE(converter.Start(1)) << converter.LastError();
    ASSERT_TRUE(observer.WaitForEnd());
    const auto ends = observer.Terminations();
    ASSERT_FALSE(ends.empty());
    EXPECT_TRUE(ends.front().finished) << ends.front().errorText;
    EXPECT_FALSE(ends.front().error) << ends.front().errorText;
    const auto facts = ProbeFile(dir_ / "converted.avi");
    // The encoder may round an odd size down to even.
    EXPECT_NEAR(Number(facts, "v.width"), upright_.width - cropLeft, 1);
    EXPECT_NEAR(Number(facts, "v.height"), upright_.height - cropTop, 1);
    const std::string frames = media_test::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                               "stream=nb_read_frames -of csv=p=0 " +
                                               Quote((dir_ / "converted.avi").string()));
    EXPECT_EQ(std::atoi(frames.c_str()), 3);
    // The preview picture came, in the output's shape.
    bool preview = false;
    for (const media_test::Event& event : observer.Events()) {
        if (event.kind == media_test::Event::Preview) {
            preview = true;
            EXPECT_GT(event.previewWidth, 0);
            EXPECT_GT(event.previewHeight, 0);
        }
    }
    EXPECT_TRUE(preview);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Size, int>>& info) {
    const auto [size, rotation] = info.param;
    return std::to_string(size.width) + "x" + std::to_string(size.height) + "_rotation" + std::to_string(rotation);
}

INSTANTIATE_TEST_SUITE_P(UsersSizes, PictureSizeTest,
                         ::testing::Combine(::testing::ValuesIn(kSizes), ::testing::Values(0, 90)), CaseName);

}  // namespace
}  // namespace tessary
