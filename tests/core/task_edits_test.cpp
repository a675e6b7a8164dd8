/*
 * Tests how a task row is built from probe facts and how its output parameters, clip and crop are
 * edited. NewTaskRecord and FileRecord turn a path plus facts, or a null second argument, into a
 * TTree, and take the size from the file on disk when the facts lack it. The setter tests give
 * every case a fresh task with values inside all ranges. A refused call is then seen as the task
 * staying equal to a copy taken before it.
 */
#include "core/task_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/time_text.h"
#include "test_dir.h"

namespace tessary {
namespace {

// The probe reports no size, so the record must take the 2048 bytes the written file really has.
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
    // Same path and same facts, yet the identifier moves on by one, so identifiers come from the
    // calls and not from the file.
    EXPECT_EQ(second.TaskId, first.TaskId + 1);
    EXPECT_EQ(first.Caption, "clip.flv");
    EXPECT_EQ(first.SourcePath, path);
    // The output path starts out as the source path itself.
    EXPECT_EQ(first.OutputPath, path);
    EXPECT_EQ(first.SizeText, SizeColumnText(2048));
    EXPECT_EQ(first.Duration, 1500000);
    EXPECT_EQ(first.DurationText, DurationColumnText(1500000));
    EXPECT_EQ(first.SourceWidth, 320);
    // A new record has no profile yet: no profile name, status NoProfile, index -1, and volume -1,
    // which the setters accept as a kept volume.
    EXPECT_EQ(first.ProfileName, kStatusNone);
    EXPECT_EQ(first.Status, TaskStatus::NoProfile);
    EXPECT_EQ(first.ProfileIndex, -1);
    EXPECT_EQ(first.AudioVolume, -1);

    MediaFacts sound;
    sound.durationUs = -1;
    sound.fileSizeBytes = 10;
    sound.audioStreamCount = 1;
    // There is no video stream, so this width must not become the source picture size. SourceWidth
    // stays -1 and HasVideo false.
    sound.width = 64;  // a cover picture's size is not the task's picture
    const TTree song = NewTaskRecord((dir / "song.mp3").string(), sound);
    EXPECT_EQ(song.Duration, -1);
    EXPECT_EQ(song.SizeText, SizeColumnText(10));
    EXPECT_FALSE(song.HasVideo);
    EXPECT_EQ(song.SourceWidth, -1);
}

TEST(FileRecord, AFileTheProbeCannotOpenStillGetsARowWithUnknownFacts) {
    TempDir dir;
    dir.Write("broken.flv", std::string(100, 'x'));
    const std::string path = (dir / "broken.flv").string();
    // A null result stands for a probe that could not open the file. The size still comes from
    // disk (100 bytes), and TaskId stays 0, so this call takes no identifier.
    const TTree record = FileRecord(path, nullptr);
    EXPECT_EQ(record.TaskId, 0);
    EXPECT_EQ(record.Caption, "broken.flv");
    EXPECT_EQ(record.Duration, -1);
    EXPECT_EQ(record.SourceWidth, -1);
    EXPECT_EQ(record.SourceHeight, -1);
    EXPECT_FALSE(record.HasVideo);
    EXPECT_FALSE(record.HasAudio);
    EXPECT_EQ(record.SizeText, SizeColumnText(100));
    EXPECT_EQ(record.ProfileIndex, -1);
    EXPECT_EQ(record.AudioVolume, -1);
}

// Every setter writes a value inside its range and keeps the old value
// otherwise; the parameter boxes and the command line both go through them.
TEST(OutputParameterSetters, WriteInsideTheirRangesAndKeepTheOldValueOutside) {
    // Each case holds a label, the call made on the task, and whether that call should be
    // accepted.
    struct Case {
        const char* what;
        std::function<bool(TTree&)> set;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"size 1x1", [](TTree& t) { return SetPictureSize(t, 1, 1); }, true},
        {"size at the limit", [](TTree& t) { return SetPictureSize(t, kMaxPictureSide, kMaxPictureSide); }, true},
        {"size 0 wide", [](TTree& t) { return SetPictureSize(t, 0, 480); }, false},
        {"size too high", [](TTree& t) { return SetPictureSize(t, 640, kMaxPictureSide + 1); }, false},
        {"video bit rate", [](TTree& t) { return SetVideoBitrate(t, 768000); }, true},
        {"video bit rate 0", [](TTree& t) { return SetVideoBitrate(t, 0); }, false},
        {"audio bit rate past 32 bits", [](TTree& t) { return SetAudioBitrate(t, kMaxBitrate + 1); }, false},
        {"frame rate 29.97", [](TTree& t) { return SetFrameRate(t, 29.97); }, true},
        {"frame rate 0", [](TTree& t) { return SetFrameRate(t, 0); }, false},
        {"frame rate NaN", [](TTree& t) { return SetFrameRate(t, std::nan("")); }, false},
        {"sample rate 48000", [](TTree& t) { return SetSampleRate(t, 48000); }, true},
        {"sample rate too high", [](TTree& t) { return SetSampleRate(t, kMaxSampleRate + 1); }, false},
        {"8 channels", [](TTree& t) { return SetChannels(t, 8); }, true},
        {"9 channels", [](TTree& t) { return SetChannels(t, 9); }, false},
        {"0 channels", [](TTree& t) { return SetChannels(t, 0); }, false},
        {"volume kept", [](TTree& t) { return SetAudioVolume(t, -1); }, true},
        {"volume too loud", [](TTree& t) { return SetAudioVolume(t, kMaxVolume + 1); }, false},
        {"volume -2", [](TTree& t) { return SetAudioVolume(t, -2); }, false},
    };
    for (const Case& c : cases) {
        TTree task;
        task.Width = 320;
        task.Height = 240;
        task.VideoBitrate = task.AudioBitrate = 1000;
        task.FrameRate = 25;
        task.SampleRate = 44100;
        task.Channels = 2;
        task.AudioVolume = 256;
        // The copy taken before the call is what a refused call must leave the task equal to.
        const TTree before = task;
        EXPECT_EQ(c.set(task), c.accepted) << c.what;
        if (!c.accepted) {
            // All parameters are compared together, so a refused setter may change none of them,
            // not only the one it targets. The volume is checked on its own as well.
            EXPECT_EQ(task.Parameters(), before.Parameters()) << c.what;
            EXPECT_EQ(task.AudioVolume, before.AudioVolume) << c.what;
        }
    }
}

TEST(OriginalPictureSize, NeedsASourcePicture) {
    TTree task;
    task.Width = 320;
    task.Height = 240;
    // A plain TTree has no source size for the call to copy, so it refuses and keeps 320.
    EXPECT_FALSE(SetOriginalPictureSize(task));
    EXPECT_EQ(task.Width, 320);
    task.SourceWidth = 720;
    task.SourceHeight = 576;
    EXPECT_TRUE(SetOriginalPictureSize(task));
    EXPECT_EQ(task.Height, 576);
}

TEST(WriteClipAndCrop, SetTheirFlagsOnlyForARealClipOrRectangle) {
    TTree task;
    task.VideoBitrate = 800000;
    task.AudioBitrate = 128000;
    task.EstimatedSizeText = "old";
    // Start and end both 0 is no clip: the call refuses and the old estimate text stays.
    EXPECT_FALSE(WriteClip(task, 0, 0));
    EXPECT_EQ(task.EstimatedSizeText, "old");
    // From 2 s to 12 s the clip lasts 10 s. The estimate is recomputed from those 10.0 seconds
    // with the task's audio and video rates.
    EXPECT_TRUE(WriteClip(task, 2000000, 12000000));
    EXPECT_EQ(task.ClipStart, 2000000);
    EXPECT_EQ(task.ClipEnd, 12000000);
    EXPECT_EQ(task.EstimatedSizeText, EstimatedSizeText(10.0, 128000, 800000));

    // A crop counts only when right is past left and bottom past top. Equal sides (10,10) or top
    // below bottom (50,40) are refused.
    const struct {
        int left, right, top, bottom;
        bool cropped;
    } cases[] = {{0, 320, 0, 240, true}, {10, 10, 0, 240, false}, {0, 320, 50, 40, false}, {8, 312, 6, 234, true}};
    for (const auto& c : cases) {
        TTree t;
        EXPECT_EQ(WriteCrop(t, c.left, c.right, c.top, c.bottom), c.cropped) << c.left << "," << c.right;
        EXPECT_EQ(t.HasCrop, c.cropped);
        // The sides are stored even when the crop is refused; only HasCrop and the result depend
        // on the rectangle.
        EXPECT_EQ(t.CropLeft, c.left);
        EXPECT_EQ(t.CropBottom, c.bottom);
    }
}

}  // namespace
}  // namespace tessary
