// The frame hook inside real conversions: the converter hands every decoded
// frame of a task that asks for it to the hook, which applies that task's
// stored effects.

#include <gtest/gtest.h>

#include <cmath>

#include "core/task_list.h"
#include "edit/film_clip.h"
#include "edit/frame_effects.h"
#include "edit/frame_hook.h"
#include "media/converter_harness.h"
#include "media/media_fixtures.h"
#include "platform/media/converter.h"
#include "platform/media/probe.h"
#include "platform/program_folder.h"

namespace tessary {
namespace {

using media_test::AverageLuma;

class EffectsConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(media_test::MakeFlashClip(dir_.path()));
        converter_.SetObserver(&observer_);
    }

    TTree Task(std::int32_t taskId) {
        TTree task;
        task.SourcePath = (dir_ / "clip.flv").string();
        task.Caption = "clip.flv";
        task.TaskId = taskId;
        task.HasVideo = true;
        return task;
    }

    // Queues clip.flv -> name for the task with taskId, asking for the hook.
    void Queue(const std::string& name, std::int32_t taskId) {
        TOutputOptions options;
        options.OutFileName = (dir_ / name).string();
        options.OutVideoCodec = "libx264";
        options.OutNoSubtitles = true;
        options.OutFrameHook = true;
        options.OutUserTag = taskId;
        const int index = converter_.AddTask((dir_ / "clip.flv").string(), {});
        ASSERT_GE(index, 0) << converter_.LastError();
        ASSERT_TRUE(converter_.SetOutputFile(index, options)) << converter_.LastError();
        outputs_.push_back(options);
    }

    void Run() {
        std::vector<std::int32_t> taskIds;
        for (const TOutputOptions& output : outputs_) taskIds.push_back(output.OutUserTag);
        converter_.SetCustomHook(
            MakeRunFrameHook(MakeTaskFrameHooks(tasks_, taskIds, effects_.SharedScratchLines(), OpenOwnFilmClip)));
        ASSERT_TRUE(converter_.Start(1)) << converter_.LastError();
        ASSERT_TRUE(observer_.WaitForEnd());
        for (const media_test::Event& end : observer_.Terminations()) {
            if (end.taskIndex >= 0) {
                EXPECT_TRUE(end.finished) << end.taskIndex << ": " << end.errorText;
            }
        }
    }

    TempDir dir_;
    TaskList tasks_;
    FrameEffects effects_{1};
    std::vector<TOutputOptions> outputs_;
    media_test::RecordingObserver observer_;
    Converter converter_;  // last: stopped before everything its worker uses
};

TEST_F(EffectsConversionTest, BrightnessMakesWhiteFramesAndTasksWithoutEffectsStayAsTheyWere) {
    TaskNode* white = tasks_.AddRoot(Task(100));
    tasks_.AddHeader(white, kHeaderEffect);
    white->record.EffectWholeFrame = true;
    white->record.Brightness = 255;
    TaskNode* plain = tasks_.AddRoot(Task(101));  // no effects: HasEffect stays off
    plain->record.Brightness = -255;
    Queue("white.mp4", 100);
    Queue("plain.mp4", 101);
    Run();

    const double source = AverageLuma(dir_ / "clip.flv");
    ASSERT_GT(source, 20);
    EXPECT_GT(AverageLuma(dir_ / "white.mp4"), 230);  // white in the video range
    EXPECT_NEAR(AverageLuma(dir_ / "plain.mp4"), source, 3);
    // The hook works on its snapshot and touches no task record.
    EXPECT_EQ(white->record.EffectRight, 0);
    EXPECT_EQ(white->record.EffectBottom, 0);
}

TEST_F(EffectsConversionTest, RegionAndOldFilmRunThroughTheConverter) {
    TaskNode* task = tasks_.AddRoot(Task(7));
    tasks_.AddHeader(task, kHeaderEffect);
    // Black inside the left half only.
    task->record.EffectLeft = 0;
    task->record.EffectTop = 0;
    task->record.EffectRight = 80;
    task->record.EffectBottom = 120;
    task->record.Brightness = -255;
    task->record.OldFilm = 10;
    effects_.ScratchLines().Rebuild(10, 80, effects_.random());
    SetProgramFolder(TESSARY_SOURCE_DIR);
    ASSERT_TRUE(OpenOwnFilmClip());  // each task's hook opens its own reading
    Queue("half.mp4", 7);
    Run();
    const double source = AverageLuma(dir_ / "clip.flv");
    const double half = AverageLuma(dir_ / "half.mp4");
    EXPECT_LT(half, source * 0.75);
    EXPECT_GT(half, 16 + (source - 16) * 0.25);
}

}  // namespace
}  // namespace tessary
