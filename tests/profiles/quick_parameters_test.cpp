/*
 * Tests the layer that moves values between catalogue profiles, tasks and the parameter boxes.
 * SplitList and the *Text formatters turn profile lists and values into box items.
 * ApplyProfileToTask and ApplyProfile copy a profile into one task or into the selected rows of a
 * TaskList. ShowTaskParameters fills a TaskParameterView from a task, and Video_sizeChange and the
 * Apply*Text functions parse box texts back into it, keeping old values when text does not parse.
 * Most tests use an in-memory catalogue of one video profile and one audio profile, and the
 * settings dialog's snapshot, reset and save-as helpers come last.
 */
#include "profiles/quick_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "test_dir.h"

namespace tessary {
namespace {

using Items = std::vector<std::string>;

TEST(SplitList, DelimitedTextRules) {
    struct Case {
        const char* list;
        Items items;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"640*480", {"640*480"}},
        {"320*240,640*480,Keep Original", {"320*240", "640*480", "Keep Original"}},
        // Blanks before an item are skipped; blanks inside and after stay.
        {"1 Channel Mono, 2 Channels Stereo", {"1 Channel Mono", "2 Channels Stereo"}},
        {"  \t25 fps ,30 fps", {"25 fps ", "30 fps"}},
        // Quoted items may hold commas and doubled quotes.
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        // A comma at the very end adds one empty item; empty items between commas stay.
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitList(c.list), c.items) << c.list;
}

// Channel counts 1, 2 and 6 have names, and other counts are bare numbers. Rates drop trailing
// zeros. Audio bitrate keeps a fraction of a kbps (12200 gives 12.2), while video bitrate drops it
// (1200999 gives 1200, not 1201).
TEST(ParameterTexts, ShortestForms) {
    EXPECT_EQ(ChannelText(1), "1 Channel Mono");
    EXPECT_EQ(ChannelText(2), "2 Channels Stereo");
    EXPECT_EQ(ChannelText(6), "6 Channels");
    EXPECT_EQ(ChannelText(4), "4");
    EXPECT_EQ(FrameRateText(29.97), "29.97 fps");
    EXPECT_EQ(FrameRateText(25), "25 fps");
    // The values the catalogue reader makes from its times-a-thousand numbers print in the short
    // form.
    EXPECT_EQ(FrameRateText(29970 / 1000.0), "29.97 fps");
    EXPECT_EQ(FrameRateText(23976 / 1000.0), "23.976 fps");
    EXPECT_EQ(AudioBitrateText(128000), "128 kbps");
    EXPECT_EQ(AudioBitrateText(12200), "12.2 kbps");
    EXPECT_EQ(VideoBitrateText(1200999), "1200 kbps");
    EXPECT_EQ(SampleRateText(44100), "44100 Hz");
    EXPECT_EQ(ResolutionText(640, 480), "640*480");
}

// Every list holds the profile's own value, so each box shows a selection. 1000 kbps sits in the
// middle of the video bitrate list.
TFormat VideoProfile() {
    TFormat p;
    p.Name = "MP4 Video";
    p.Extension = ".mp4";
    p.Kind = "PS3 ";
    p.SizeList = "320*240,640*480,Keep Original";
    p.FrameRateList = "25 fps,29.97 fps";
    p.VideoBitrateList = "800 kbps,1000 kbps,1200 kbps";
    p.AudioBitrateList = "96 kbps,128 kbps";
    p.SampleRateList = "44100 Hz,48000 Hz";
    p.ChannelList = "1 Channel Mono,2 Channels Stereo,6 Channels";
    p.AudioEncoderList = "aac,mp3";
    p.VideoEncoderList = "x264,mpeg4";
    p.Width = 640;
    p.Height = 480;
    p.VideoBitrate = 1000000;
    p.FrameRate = 29.97;
    p.SampleRate = 44100;
    p.AudioBitrate = 128000;
    p.Channels = 2;
    p.Interpolation = 1;
    p.ResizeStyle = 2;
    p.Zoom = 3;
    p.AudioEncoder = "aac";
    p.VideoEncoder = "x264";
    p.Norm = 1;
    p.Formate = 5;
    return p;
}

// Only audio lists and values are set; no video or encoder lists.
TFormat AudioProfile() {
    TFormat p;
    p.Name = "MP3 Audio";
    p.Extension = ".mp3";
    p.AudioBitrateList = "128 kbps,192 kbps";
    p.SampleRateList = "44100 Hz";
    p.ChannelList = "2 Channels Stereo";
    p.SampleRate = 44100;
    p.AudioBitrate = 192000;
    p.Channels = 2;
    return p;
}

// A task as it stands before any profile: no profile name or size, status NoProfile, volume -1.
// Video tasks have a 1280*720 source and audio tasks -1. The duration defaults to 60 000 000 µs,
// which is 60 s.
TTree NewTask(bool hasVideo, std::int64_t durationUs = 60000000) {
    TTree t;
    t.ProfileName = kStatusNone;
    t.EstimatedSizeText = kStatusNone;
    t.Status = TaskStatus::NoProfile;
    t.ProfileIndex = -1;
    t.AudioVolume = -1;
    t.Duration = durationUs;
    t.HasAudio = true;
    t.HasVideo = hasVideo;
    t.SourceWidth = hasVideo ? 1280 : -1;
    t.SourceHeight = hasVideo ? 720 : -1;
    return t;
}

class QuickParameters : public ::testing::Test {
protected:
    void SetUp() override {
        // Box texts such as "29.97 fps" use '.' as the decimal separator in every run of these
        // tests.
        SetLocaleDecimalSeparator('.');
        // The video profile goes to index 0 and the audio profile to index 1.
        catalogue.AppendProfile(VideoProfile());
        catalogue.AppendProfile(AudioProfile());
    }
    Catalogue catalogue;
};

TEST_F(QuickParameters, ApplyingCopiesTheProfileAndEstimatesTheSize) {
    TTree task = NewTask(true);
    task.AspectRatio = "16:9";
    task.AudioVolume = 200;
    task.Status = TaskStatus::Done;
    // Applying copies the profile's values, extension and Kind into the task and makes it Ready.
    // Size: 1128 kbit/s for 60 s is 67 680 kbit, or 8 460 000 bytes, which shows as "8.46 MB" at a
    // million bytes per MB.
    ASSERT_TRUE(ApplyProfileToTask(task, catalogue.Profile(0), 0));
    EXPECT_EQ(task.ProfileIndex, 0);
    EXPECT_EQ(task.ProfileName, "MP4 Video");
    EXPECT_EQ(task.OutputExt, ".mp4");
    EXPECT_EQ(task.OutputKind, "PS3 ");
    EXPECT_EQ(task.Width, 640);
    EXPECT_EQ(task.FrameRate, 29.97);
    EXPECT_EQ(task.Interpolation, 1);
    EXPECT_EQ(task.Norm, 1);
    EXPECT_EQ(task.Formate, 5);
    EXPECT_EQ(task.VideoEncoder, "x264");
    // 60 s at 1000 + 128 kbit/s.
    EXPECT_EQ(task.EstimatedSizeText, "8.46 MB");
    EXPECT_EQ(task.Status, TaskStatus::Ready);
    // Not touched by a profile choice.
    EXPECT_EQ(task.AspectRatio, "16:9");
    EXPECT_EQ(task.AudioVolume, 200);

    TTree song = NewTask(false);
    // A video profile is refused for a task without video, and the task is left as it was.
    EXPECT_FALSE(ApplyProfileToTask(song, catalogue.Profile(0), 0));
    EXPECT_EQ(song.ProfileName, kStatusNone);
    EXPECT_EQ(song.Status, TaskStatus::NoProfile);
    EXPECT_EQ(song.ProfileIndex, -1);
    EXPECT_TRUE(ApplyProfileToTask(song, catalogue.Profile(1), 1));
    // The audio profile's unset Width is copied over, giving 0.
    EXPECT_EQ(song.Width, 0);
}

TEST_F(QuickParameters, ApplyProfileVisitsTheSelectedTopLevelRows) {
    TaskList list;
    TaskNode* a = list.AddRoot(NewTask(true));
    TaskNode* song = list.AddRoot(NewTask(false));
    TaskNode* b = list.AddRoot(NewTask(true));
    TaskNode* unselected = list.AddRoot(NewTask(true));
    a->selected = song->selected = b->selected = true;

    std::vector<TaskNode*> shown;
    // Returns how many rows took the profile and calls the callback for each of them: a and b. The
    // song refuses the video profile, and the unselected row is not visited.
    EXPECT_EQ(ApplyProfile(list, catalogue, 0, [&](TaskNode& row) { shown.push_back(&row); }), 2);
    EXPECT_EQ(shown, (std::vector<TaskNode*>{a, b}));
    EXPECT_EQ(song->record.ProfileName, kStatusNone);
    EXPECT_EQ(unselected->record.ProfileIndex, -1);

    // The first selected row is an annotation row: its task takes the profile,
    // and the selected rows after it are still visited.
    list.ClearSelection();
    TaskNode* clip = list.AddHeader(unselected, kHeaderClip);
    clip->selected = true;
    EXPECT_EQ(ApplyProfile(list, catalogue, 1), 1);
    EXPECT_EQ(unselected->record.ProfileIndex, 1);

    list.ClearSelection();
    a->selected = true;
    clip->selected = true;
    EXPECT_EQ(ApplyProfile(list, catalogue, 1), 1);  // the header row is skipped
    EXPECT_EQ(a->record.ProfileIndex, 1);

    list.ClearSelection();
    EXPECT_EQ(ApplyProfile(list, catalogue, 0), 0);
    a->selected = true;
    // Profile indexes outside the catalogue, which holds 0 and 1, apply to no row and leave a's
    // profile at 1.
    EXPECT_EQ(ApplyProfile(list, catalogue, 5), 0);  // no such profile
    EXPECT_EQ(ApplyProfile(list, catalogue, -1), 0);
    EXPECT_EQ(a->record.ProfileIndex, 1);
}

TEST_F(QuickParameters, ShowingAVideoTask) {
    TTree task = NewTask(true);
    ApplyProfileToTask(task, catalogue.Profile(0), 0);
    TaskParameterView view = ShowTaskParameters(task, catalogue);
    EXPECT_TRUE(view.videoProfile);
    EXPECT_EQ(view.Video_size.items, (Items{"320*240", "640*480", "Keep Original"}));
    // The selected item is the list entry that equals the formatter's text for the task's value:
    // Width 640 and Height 480 give "640*480".
    EXPECT_EQ(view.Video_size.SelectedText(), "640*480");
    EXPECT_EQ(view.video_quality.SelectedText(), "1000 kbps");
    EXPECT_EQ(view.Video_FrameRate.SelectedText(), "29.97 fps");
    EXPECT_EQ(view.Video_Encoder.SelectedText(), "x264");
    EXPECT_EQ(view.audio_quality.SelectedText(), "128 kbps");
    EXPECT_EQ(view.Audio_SampleRate.SelectedText(), "44100 Hz");
    EXPECT_EQ(view.Channels.SelectedText(), "2 Channels Stereo");
    EXPECT_EQ(view.Audio_Encoder.SelectedText(), "aac");

    // A size that is not listed falls back to the last item; other boxes
    // whose value is not listed show no selection.
    task.Width = 720;
    task.Channels = 4;
    task.VideoBitrate = 1100000;
    view = ShowTaskParameters(task, catalogue);
    EXPECT_EQ(view.Video_size.SelectedText(), "Keep Original");
    // ChannelText(4) is "4", which the list does not hold.
    EXPECT_FALSE(view.Channels.HasSelection());
    // 1100000 gives "1100 kbps", which is not listed.
    EXPECT_FALSE(view.video_quality.HasSelection());

    // Refilling for the dialog has no fall-back.
    view = ShowTaskParameters(task, catalogue, ParameterFill::Refill);
    EXPECT_FALSE(view.Video_size.HasSelection());
}

TEST_F(QuickParameters, ShowingAnAudioTaskAndEmptyEncoderLists) {
    TTree task = NewTask(false);
    ApplyProfileToTask(task, catalogue.Profile(1), 1);
    TaskParameterView view = ShowTaskParameters(task, catalogue);
    EXPECT_FALSE(view.videoProfile);
    EXPECT_TRUE(view.Video_size.items.empty());
    EXPECT_FALSE(view.Video_size.HasSelection());
    EXPECT_TRUE(view.video_quality.items.empty());
    EXPECT_TRUE(view.Video_FrameRate.items.empty());
    EXPECT_TRUE(view.Video_Encoder.items.empty());
    EXPECT_EQ(view.audio_quality.SelectedText(), "192 kbps");
    // The empty list and the empty encoder both become "Default".
    EXPECT_EQ(view.Audio_Encoder.items, (Items{"Default"}));
    EXPECT_EQ(view.Audio_Encoder.SelectedText(), "Default");
    // Showing writes "Default" into the task and into the catalogue profile, not only into the
    // box.
    EXPECT_EQ(task.AudioEncoder, "Default");
    EXPECT_EQ(catalogue.Profile(1).AudioEncoderList, "Default");
    // The video list of an audio profile is left as it is when showing...
    EXPECT_EQ(catalogue.Profile(1).VideoEncoderList, "");
    // ...and filled when the dialog refills every box.
    view = ShowTaskParameters(task, catalogue, ParameterFill::Refill);
    EXPECT_EQ(view.Video_Encoder.items, (Items{"Default"}));

    // A task with no profile shows empty boxes.
    TTree none = NewTask(true);
    view = ShowTaskParameters(none, catalogue);
    EXPECT_TRUE(view.Video_size.items.empty());
    EXPECT_TRUE(view.Audio_Encoder.items.empty());
}

// Builds the texts the dialog would pass back: each box's selected text, with aspect ratio and
// volume set to the first item of their lists.
ParameterTexts ShownTexts(const TaskParameterView& view) {
    ParameterTexts t;
    t.Video_size = view.Video_size.SelectedText();
    t.video_quality = view.video_quality.SelectedText();
    t.audio_quality = view.audio_quality.SelectedText();
    t.Video_FrameRate = view.Video_FrameRate.SelectedText();
    t.Video_Encoder = view.Video_Encoder.SelectedText();
    t.AspectRatio = kAspectRatioItems[0];
    t.Audio_SampleRate = view.Audio_SampleRate.SelectedText();
    t.Channels = view.Channels.SelectedText();
    t.Audio_Encoder = view.Audio_Encoder.SelectedText();
    t.Audio_Volume = kAudioVolumeItems[0];
    return t;
}

TEST_F(QuickParameters, WritingABoxBack) {
    TTree task = NewTask(true);
    ApplyProfileToTask(task, catalogue.Profile(0), 0);
    ParameterTexts texts = ShownTexts(ShowTaskParameters(task, catalogue));

    texts.Video_size = "Keep Original";
    Video_sizeChange(task, ParameterBoxId::Video_size, texts);
    // "Keep Original" takes the source size, 1280*720.
    EXPECT_EQ(task.Width, 1280);
    EXPECT_EQ(task.Height, 720);
    // Every text in texts is written, not only the named box. The first aspect and volume items
    // give "Auto" and -1.
    EXPECT_EQ(task.AudioVolume, -1);
    EXPECT_EQ(task.AspectRatio, "Auto");

    texts.Video_size = "320*240";
    Video_sizeChange(task, ParameterBoxId::Video_sizeMirror, texts);  // the dialog's mirror
    EXPECT_EQ(task.Width, 320);
    EXPECT_EQ(task.Height, 240);

    texts.video_quality = "1200 kbps";
    texts.Audio_Volume = "200";
    task.Status = TaskStatus::Done;
    // The box id names video_quality, yet the volume text is written too. Size: 1328 kbit/s for 60
    // s is 79 680 kbit, or 9 960 000 bytes.
    Video_sizeChange(task, ParameterBoxId::video_quality, texts);
    EXPECT_EQ(task.VideoBitrate, 1200000);
    EXPECT_EQ(task.AudioVolume, 200);
    // A Done task becomes Ready again after a change.
    EXPECT_EQ(task.Status, TaskStatus::Ready);
    EXPECT_EQ(task.EstimatedSizeText, "9.96 MB");  // 60 s at 1200 + 128 kbit/s

    texts.audio_quality = "96 kbps";
    texts.Video_FrameRate = "25 fps";
    texts.Audio_SampleRate = "48000 Hz";
    texts.Channels = "6 Channels";
    texts.Video_Encoder = "mpeg4";
    texts.Audio_Encoder = "mp3";
    texts.AspectRatio = "16:9";
    texts.Audio_Volume = "Keep original volume";
    // With the mirror id of the audio box, all eight changed texts still reach the task. "Keep
    // original volume" is not a whole number, so the volume is -1.
    Video_sizeChange(task, ParameterBoxId::audio_qualityMirror, texts);
    EXPECT_EQ(task.AudioBitrate, 96000);
    EXPECT_EQ(task.FrameRate, 25);
    EXPECT_EQ(task.SampleRate, 48000);
    EXPECT_EQ(task.Channels, 6);
    EXPECT_EQ(task.VideoEncoder, "mpeg4");
    EXPECT_EQ(task.AudioEncoder, "mp3");
    EXPECT_EQ(task.AspectRatio, "16:9");
    EXPECT_EQ(task.AudioVolume, -1);
}

TEST_F(QuickParameters, UnparsableTextsKeepTheOldValues) {
    TTree task = NewTask(true);
    ApplyProfileToTask(task, catalogue.Profile(0), 0);
    task.AudioVolume = 150;
    // Text that does not parse as two positive numbers leaves both width and height as they were.
    ApplyResolutionText(task, "wide*480x");
    EXPECT_EQ(task.Width, 640);
    EXPECT_EQ(task.Height, 480);
    ApplyResolutionText(task, "800*600");
    EXPECT_EQ(task.Width, 800);
    EXPECT_EQ(task.Height, 600);
    ApplyVideoBitrateText(task, "fast kbps");
    ApplyVideoBitrateText(task, "");
    EXPECT_EQ(task.VideoBitrate, 1000000);
    // A fractional kbps is accepted: 12.2 kbps gives 12200.
    ApplyAudioBitrateText(task, "12.2 kbps");
    EXPECT_EQ(task.AudioBitrate, 12200);
    ApplyAudioBitrateText(task, "loud");
    EXPECT_EQ(task.AudioBitrate, 12200);
    ApplyFrameRateText(task, "");
    ApplyFrameRateText(task, "fps");
    ApplyFrameRateText(task, "1.2.3 fps");
    EXPECT_EQ(task.FrameRate, 29.97);
    ApplySampleRateText(task, "");
    // "44.1 kHz" is refused, and the rate stays 44100.
    ApplySampleRateText(task, "44.1 kHz");
    EXPECT_EQ(task.SampleRate, 44100);
    // "Stereo" holds no number and is refused.
    ApplyChannelsText(task, "Stereo");
    EXPECT_EQ(task.Channels, 2);
    // The channels' range is the command line's: 1 to 8, the whole number read.
    ApplyChannelsText(task, "10 Channels");
    EXPECT_EQ(task.Channels, 2);
    ApplyChannelsText(task, "8 Channels");
    EXPECT_EQ(task.Channels, 8);
    // Zero is refused for width and frame rate, just as channel counts below 1 are.
    ApplyResolutionText(task, "0*480");
    EXPECT_EQ(task.Width, 800);
    ApplyFrameRateText(task, "0 fps");
    EXPECT_EQ(task.FrameRate, 29.97);
    // The volume is the exception: anything but a whole number is -1.
    ApplyVolumeText(task, "");
    EXPECT_EQ(task.AudioVolume, -1);
}

TEST_F(QuickParameters, TargetIsTheTopLevelRowOfTheFirstSelection) {
    TaskList list;
    EXPECT_EQ(ParameterTarget(list), nullptr);
    TaskNode* a = list.AddRoot(NewTask(true));
    TaskNode* b = list.AddRoot(NewTask(true));
    // Only the header under b is selected, so the target is b, its top-level row.
    TaskNode* header = list.AddHeader(b, kHeaderCrop);
    header->selected = true;
    a->selected = false;
    EXPECT_EQ(ParameterTarget(list), b);
    // With a selected as well, a comes first in the list and becomes the target.
    a->selected = true;
    EXPECT_EQ(ParameterTarget(list), a);
}

TEST_F(QuickParameters, SettingsDialogSnapshotDefaultAndSaveAs) {
    TTree task = NewTask(true);
    ApplyProfileToTask(task, catalogue.Profile(0), 0);
    // The snapshot holds the task's values and its size text; restoring brings both back.
    const ProfileSnapshot snapshot = TakeSnapshot(task);
    task.Width = 320;
    task.VideoBitrate = 2000000;
    task.VideoEncoder = "mpeg4";
    RestoreSnapshot(task, snapshot);
    EXPECT_EQ(task.Width, 640);
    EXPECT_EQ(task.VideoBitrate, 1000000);
    EXPECT_EQ(task.VideoEncoder, "x264");
    EXPECT_EQ(task.EstimatedSizeText, "8.46 MB");

    task.VideoBitrate = 2000000;
    // The size text now matches 2000 kbps, so the reset must recompute it from the profile's 1000
    // kbps.
    task.EstimatedSizeText = EstimatedSizeText(task);
    ASSERT_TRUE(ResetToProfile(task, catalogue));
    EXPECT_EQ(task.VideoBitrate, 1000000);
    EXPECT_EQ(task.EstimatedSizeText, "8.46 MB");

    // The catalogue here has no format.dat part: nothing can be saved from it.
    EXPECT_FALSE(CanSaveAs(task, catalogue));
    // A task with no profile has nothing to reset to, so it is refused.
    TTree none = NewTask(true);
    EXPECT_FALSE(ResetToProfile(none, catalogue));
}

TEST(QuickParametersCatalogue, SaveAsIsOfferedOnlyForFormatDatProfiles) {
    TempDir dir;
    // A one-profile format.dat written by hand, with "<x/>" in the Group position and an empty
    // Description.
    std::string text = "<Products>\n<Product Id=\"1\" Extension=\".mp4\" Kind=\"\" Icon=\"ICONMP4\" Category=\"1\">\n";
    for (const char* line : {"<Name>MP4</Name>", "<x/>", "<Description></Description>",
                             "<SizeList>640*480</SizeList>", "<FrameRateList>25 fps</FrameRateList>",
                             "<VideoBitrateList>1000 kbps</VideoBitrateList>",
                             "<AudioBitrateList>128 kbps</AudioBitrateList>",
                             "<SampleRateList>44100 Hz</SampleRateList>",
                             "<ChannelList>2 Channels Stereo</ChannelList>", "<Defaults>",
                             "<Width>640</Width>", "<x/>", "<Height>480</Height>",
                             "<VideoBitrate>1000000</VideoBitrate>", "<FrameRate>25000</FrameRate>",
                             "<SampleRate>44100</SampleRate>", "<AudioBitrate>128000</AudioBitrate>",
                             "<Channels>2</Channels>", "<Interpolation>0</Interpolation>",
                             "<ResizeStyle>0</ResizeStyle>", "<Zoom>0</Zoom>", "</Defaults>",
                             "</Product>", "<End></Product>"}) {
        text += std::string(line) + "\n";
    }
    dir.Write("format.dat", text);
    Catalogue catalogue;
    ASSERT_TRUE(catalogue.Load(dir / "format.dat", dir / "User.ini").ok());
    TTree task = NewTask(true);
    ApplyProfileToTask(task, catalogue.Profile(0), 0);
    // A task on a profile loaded from format.dat may be saved as a new profile.
    EXPECT_TRUE(CanSaveAs(task, catalogue));
    const int saved = catalogue.SaveUserProfile(task, "Mine");
    // There is one catalogue profile, so the user profile lands at index 1.
    ASSERT_EQ(saved, 1);
    ApplyProfileToTask(task, catalogue.Profile(saved), saved);
    EXPECT_EQ(task.ProfileName, "Mine");
    // A task on a user profile is not offered save-as.
    EXPECT_FALSE(CanSaveAs(task, catalogue));
}

}  // namespace
}  // namespace tessary
