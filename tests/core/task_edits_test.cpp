#include "core/task_edits.h"

#include <gtest/gtest.h>

#include "core/time_text.h"
#include "test_dir.h"

namespace tessary {
namespace {

TEST(NewTaskRecord, FromTheProbesFactsWithTheFileSystemsSizeAsFallback) {
    TempDir dir;
    dir.Write("clip.flv", std::string(2048, 'x'));
    MediaFacts facts;
    facts.durationUs = 1500000;
    facts.fileSizeBytes = -1;  // the probe could not tell
    facts.videoStreamCount = 1;
    facts.audioStreamCount = 1;
    facts.width = 320;
    facts.height = 240;
    const std::string path = (dir / "clip.flv").string();
    const TTree first = NewTaskRecord(path, facts);
    const TTree second = NewTaskRecord(path, facts);
    EXPECT_EQ(second.TaskId, first.TaskId + 1);
    EXPECT_EQ(first.Caption, "clip.flv");
    EXPECT_EQ(first.SourcePath, path);
    EXPECT_EQ(first.OutputPath, path);
    EXPECT_EQ(first.SizeText, SizeColumnText(2048));
    EXPECT_EQ(first.Duration, 1500000);
    EXPECT_EQ(first.DurationText, DurationColumnText(1500000));
    EXPECT_EQ(first.SourceWidth, 320);
    EXPECT_EQ(first.ProfileName, kStatusNone);
    EXPECT_EQ(first.StatusText, kStatusNone);
    EXPECT_EQ(first.ProfileIndex, -1);
    EXPECT_EQ(first.AudioVolume, -1);

    MediaFacts sound;
    sound.durationUs = -1;
    sound.fileSizeBytes = 10;
    sound.audioStreamCount = 1;
    sound.width = 64;  // a cover picture's size is not the task's picture
    const TTree song = NewTaskRecord((dir / "song.mp3").string(), sound);
    EXPECT_EQ(song.Duration, -1);
    EXPECT_EQ(song.SizeText, SizeColumnText(10));
    EXPECT_FALSE(song.HasVideo);
    EXPECT_EQ(song.SourceWidth, -1);
}

TEST(WriteClipAndCrop, SetTheirFlagsOnlyForARealClipOrRectangle) {
    TTree task;
    task.VideoBitrate = 800000;
    task.AudioBitrate = 128000;
    task.EstimatedSizeText = "old";
    EXPECT_FALSE(WriteClip(task, 0, 0));
    EXPECT_EQ(task.EstimatedSizeText, "old");
    EXPECT_TRUE(WriteClip(task, 2000000, 12000000));
    EXPECT_EQ(task.ClipStart, 2000000);
    EXPECT_EQ(task.ClipEnd, 12000000);
    EXPECT_EQ(task.EstimatedSizeText, EstimatedSizeText(10.0, 128000, 800000));

    const struct {
        int left, right, top, bottom;
        bool cropped;
    } cases[] = {{0, 320, 0, 240, true}, {10, 10, 0, 240, false}, {0, 320, 50, 40, false}, {8, 312, 6, 234, true}};
    for (const auto& c : cases) {
        TTree t;
        EXPECT_EQ(WriteCrop(t, c.left, c.right, c.top, c.bottom), c.cropped) << c.left << "," << c.right;
        EXPECT_EQ(t.HasCrop, c.cropped);
        EXPECT_EQ(t.CropLeft, c.left);
        EXPECT_EQ(t.CropBottom, c.bottom);
    }
}

}  // namespace
}  // namespace tessary
