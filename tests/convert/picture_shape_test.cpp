// Pictures of non-square pixels through the whole conversion path: the probe's
// facts make the task record, the output options fit it into the profile's
// frame, and the converter writes it. The picture inside the bars must have
// the shape the player shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/output_options.h"
#include "core/task_edits.h"
#include "media/converter_harness.h"
#include "media/media_fixtures.h"
#include "platform/media/converter.h"
#include "platform/media/probe.h"
#include "platform/program_folder.h"

namespace tessary {
namespace {

using media_test::DisplayShape;
using media_test::Number;
using media_test::ProbeFile;
using media_test::Quote;
using media_test::Run;

// The bounding box of the bright pixels of a decoded frame.
struct BrightBox {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The first picture of path decoded as grey levels, and where its bright
// (white) part lies; the rest is the black bars.
bool MeasureBrightBox(const std::string& path, int width, int height, BrightBox& box) {
    const std::string grey = Run("ffmpeg -nostdin -v error -i " + Quote(path) +
                                 " -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
    if (width <= 0 || height <= 0 || grey.size() != static_cast<std::size_t>(width) * height) return false;
    box = {width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (static_cast<unsigned char>(grey[static_cast<std::size_t>(y) * width + x]) < 128) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box.width() > 0 && box.height() > 0;
}

// "N:M" as a number; 1 for what is not a ratio.
double Ratio(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return 1;
    const double num = std::atof(text.substr(0, colon).c_str());
    const double den = std::atof(text.substr(colon + 1).c_str());
    return num > 0 && den > 0 ? num / den : 1;
}

TEST(PictureShape, OutputKeepsTheShapeThePlayerShows) {
    TempDir dir;
    SetProgramFolder(dir.path());
    struct Source {
        const char* name;
        int width, height;
        const char* sampleAspect;
        const char* codec;
        double shown;  // the displayed shape
    };
    const std::vector<Source> sources = {
        {"square.mp4", 352, 288, "1/1", "-c:v libx264 -preset ultrafast", 352.0 / 288},
        {"pal_wide.mp4", 352, 288, "16/11", "-c:v libx264 -preset ultrafast", 16.0 / 9},
        {"pal_narrow.mp4", 352, 288, "12/11", "-c:v libx264 -preset ultrafast", 4.0 / 3},
        {"pal_wide_dv.mp4", 720, 576, "64/45", "-c:v libx264 -preset ultrafast", 16.0 / 9},
        {"ntsc_wide.ogv", 720, 480, "40/33", "-c:v libtheora", 20.0 / 11},
        {"anamorphic.mpg", 480, 360, "4/3", "-c:v mpeg2video", 16.0 / 9},
    };
    // A square frame bars every one of them above and below; a frame three
    // times as wide as high bars them at the sides.
    struct Frame {
        int width, height;
        bool letterbox;
    };
    const std::vector<Frame> frames = {{320, 320, true}, {480, 160, false}};

    struct Job {
        const Source* source;
        const Frame* frame;
        std::string output;
    };
    std::vector<Job> jobs;
    media_test::RecordingObserver observer;
    Converter converter;
    converter.SetObserver(&observer);
    for (const Source& source : sources) {
        const std::string path = (dir / source.name).string();
        ASSERT_TRUE(media_test::MakeMedia(path, "-f lavfi -i color=c=white:size=" + std::to_string(source.width) +
                                                    "x" + std::to_string(source.height) +
                                                    ":rate=25:duration=0.4 -vf setsar=" + source.sampleAspect + " " +
                                                    source.codec + " -pix_fmt yuv420p"))
            << source.name;
        Probe probe;
        ASSERT_TRUE(probe.Open(path)) << probe.ErrorText();
        EXPECT_NEAR(DisplayShape(probe.Facts()), source.shown, source.shown * 0.005) << source.name;
        const TTree added = NewTaskRecord(path, probe.Facts());
        for (const Frame& frame : frames) {
            // "MP4 - H.264 Video" with Aspect Auto.
            TTree task = added;
            task.ProfileName = "MP4 - H.264 Video";
            task.ProfileIndex = 0;
            task.Status = TaskStatus::Ready;
            task.OutputExt = ".mp4";
            task.Width = frame.width;
            task.Height = frame.height;
            task.VideoBitrate = 800000;
            task.FrameRate = 25;
            task.VideoEncoder = "h264";
            task.AspectRatio = "Auto";
            task.OutputPath = (dir / (std::string(source.name) + "_" + std::to_string(frame.width))).string();
            OutputContext context;
            context.outputFolder = dir.path().string();
            const auto out = BuildOutputOptions(task, context);
            ASSERT_TRUE(out.has_value());
            const int index = converter.AddTask(path, BuildInputOptions(task, ClipMode::Accuracy));
            ASSERT_GE(index, 0) << converter.LastError();
            ASSERT_TRUE(converter.SetOutputFile(index, *out)) << converter.LastError();
            jobs.push_back({&source, &frame, out->OutFileName});
        }
    }
    ASSERT_TRUE(converter.Start(2)) << converter.LastError();
    ASSERT_TRUE(observer.WaitForEnd(std::chrono::seconds(300)));
    for (const media_test::Event& end : observer.Terminations()) {
        if (end.taskIndex >= 0) {
            EXPECT_TRUE(end.finished) << end.taskIndex << ": " << end.errorText;
        }
    }

    for (const Job& job : jobs) {
        SCOPED_TRACE(std::string(job.source->name) + " into " + std::to_string(job.frame->width) + "x" +
                     std::to_string(job.frame->height));
        const auto facts = ProbeFile(job.output);
        const int width = static_cast<int>(Number(facts, "v.width"));
        const int height = static_cast<int>(Number(facts, "v.height"));
        EXPECT_EQ(width, job.frame->width);
        EXPECT_EQ(height, job.frame->height);
        BrightBox picture;
        ASSERT_TRUE(MeasureBrightBox(job.output, width, height, picture));
        // The output's own pixel shape counts: what a player shows.
        const auto sampleAspect = facts.find("v.sample_aspect_ratio");
        const double outputAspect = sampleAspect == facts.end() ? 1 : Ratio(sampleAspect->second);
        const double shown = picture.width() * outputAspect / picture.height();
        EXPECT_NEAR(shown, job.source->shown, job.source->shown * 0.02)
            << picture.width() << "x" << picture.height() << " at " << outputAspect;
        if (job.frame->letterbox) {
            EXPECT_LE(picture.left, 1);
            EXPECT_GE(picture.right, width - 1);
            EXPECT_GT(picture.top, 4) << "bars above and below";
        } else {
            EXPECT_LE(picture.top, 1);
            EXPECT_GE(picture.bottom, height - 1);
            EXPECT_GT(picture.left, 4) << "bars at the sides";
        }
    }
}

}  // namespace
}  // namespace tessary
