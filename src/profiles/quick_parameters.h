#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task_list.h"
#include "core/task_record.h"
#include "profiles/catalogue.h"
#include "profiles/format.h"

namespace tessary {

// ---- Texts of the parameter boxes ----

// Splits a catalogue list into its items: blanks and control characters
// before an item are skipped; an item starting with a double quote runs to the
// closing quote (two quotes inside stand for one); any other item runs to the
// next comma, blanks included; a comma at the very end adds an empty item.
std::vector<std::string> SplitList(std::string_view list);

// "1 Channel Mono", "2 Channels Stereo", "6 Channels", else the plain number.
std::string ChannelText(int channels);
// Width "*" Height, e.g. "640*480".
std::string ResolutionText(int width, int height);
// Bit rate / 1000 without its fraction + " kbps": 1200000 gives "1200 kbps".
std::string VideoBitrateText(std::int64_t bitsPerSecond);
// Bit rate / 1000 in shortest decimal form + " kbps": 128000 gives "128 kbps".
std::string AudioBitrateText(std::int64_t bitsPerSecond);
// Shortest decimal form + " fps": 29.97 gives "29.97 fps".
std::string FrameRateText(double framesPerSecond);
// "44100 Hz".
std::string SampleRateText(std::int64_t hertz);

// Fixed items of the profile settings dialog's "Aspect Ratio:" and
// "Volume:" boxes; the first item of each is what "Default" and "Cancel"
// select.
inline const std::array<const char*, 5> kAspectRatioItems = {"Auto", "4:3", "16:9", "37:20",
                                                             "47:20"};
inline const std::array<const char*, 9> kAudioVolumeItems = {
    "Keep original volume", "255", "225", "200", "180", "150", "100", "50", "0"};

// ---- Applying a profile ----

// Copies profile `index` into the task: ProfileIndex, ProfileName, OutputExt,
// OutputKind and every output parameter, then the estimated size and the
// status "Ready". AspectRatio, AudioVolume, clip, crop and effects stay.
// Returns false, changing nothing, when a video profile meets a task without
// a video stream.
bool ApplyProfileToTask(TTree& task, const TFormat& profile, int index);

// Called for every row that took the profile, so that the window can show its
// parameters (ShowTaskParameters).
using ProfileAppliedCallback = std::function<void(TaskNode& row)>;

// Applies catalogue profile k to the selected tasks: the first visit goes to
// the top-level row of the first selected row, each further visit (as many
// visits as rows are selected) to the next selected row in list order; rows
// that are not top-level are skipped. Returns how many tasks took the profile
// (0 when nothing is selected or k is no catalogue index). The caller owns
// BusyFlag around this call.
int ApplyProfile(TaskList& list, Catalogue& catalogue, int k,
                 const ProfileAppliedCallback& applied = {});

// ---- Showing a task's parameters ----

// One drop-down box: its items and the selected position.
struct ParameterBox {
    std::vector<std::string> items;
    int selected = -1;  // -1: no item selected

    bool HasSelection() const { return selected >= 0 && selected < static_cast<int>(items.size()); }
    // The selected item, or empty.
    std::string SelectedText() const;
    // Selects the item equal to text (case ignored); false, and no selection,
    // when there is none.
    bool Select(std::string_view text);
};

// What every parameter box shows for one task. Mirrored boxes (Video_sizeMirror,
// video_qualityMirror, audio_qualityMirror of the settings dialog) show the same as
// their main-window boxes.
struct TaskParameterView {
    bool videoProfile = false;
    ParameterBox Video_size;
    ParameterBox video_quality;
    ParameterBox Video_FrameRate;
    ParameterBox Video_Encoder;
    ParameterBox audio_quality;
    ParameterBox Audio_SampleRate;
    ParameterBox Channels;
    ParameterBox Audio_Encoder;
};

enum class ParameterFill {
    // Showing a task (selection, profile choice): video boxes only for a video
    // profile, and the resolution falls back to the last item.
    Show,
    // Refilling after the settings dialog's "Default" or "Cancel": the video
    // boxes are filled from the lists also for an audio profile, and the
    // resolution has no fall-back.
    Refill,
};

// The boxes for `task` and its profile. An empty encoder list of the profile
// becomes "Default" in the catalogue, and an empty encoder of the task becomes
// "Default". A task without a valid profile gives empty boxes (the cleared
// state).
TaskParameterView ShowTaskParameters(TTree& task, Catalogue& catalogue,
                                     ParameterFill fill = ParameterFill::Show);

// ---- Writing a changed box back into the task ----

// The thirteen boxes whose change handler is Video_sizeChange.
enum class ParameterBoxId {
    Video_size,
    video_quality,
    audio_quality,
    Video_sizeMirror,
    video_qualityMirror,
    audio_qualityMirror,
    Video_FrameRate,
    Video_Encoder,
    AspectRatio,
    Audio_SampleRate,
    Channels,
    Audio_Encoder,
    Audio_Volume,
};

// The texts the boxes show at the moment of a change. A mirrored pair shows
// one text, so the main-window box's text stands for both.
struct ParameterTexts {
    std::string Video_size;
    std::string video_quality;
    std::string audio_quality;
    std::string Video_FrameRate;
    std::string Video_Encoder;
    std::string AspectRatio;
    std::string Audio_SampleRate;
    std::string Channels;
    std::string Audio_Encoder;
    std::string Audio_Volume;
};

// Each of these reads one box's text and writes it through the setter of
// task_edits.h (SetPictureSize, SetChannels, ...): a value outside the
// setter's range keeps the old value.
// "Keep Original" takes the source size; "640*480" sets Width and Height, a
// part that is not a whole number keeps its field.
void ApplyResolutionText(TTree& task, std::string_view text);
// "1200 kbps" gives 1200000; unparsable text keeps the value.
void ApplyVideoBitrateText(TTree& task, std::string_view text);
// "128 kbps" gives 128000, "12.2 kbps" 12200 (rounded); unparsable keeps it.
void ApplyAudioBitrateText(TTree& task, std::string_view text);
// "29.97 fps" gives 29.97; empty or unparsable keeps it.
void ApplyFrameRateText(TTree& task, std::string_view text);
// "44100 Hz" gives 44100; empty or unparsable keeps it.
void ApplySampleRateText(TTree& task, std::string_view text);
// The leading number ("2 Channels Stereo" gives 2, "8 Channels" 8); else unchanged.
void ApplyChannelsText(TTree& task, std::string_view text);
// A whole number in the volume's range, else -1 ("Keep original volume").
void ApplyVolumeText(TTree& task, std::string_view text);

// Video_sizeChange without its window: the changed box's own field (for the
// resolution and bit-rate boxes and their mirrors), then every dialog box
// (encoders, frame rate, aspect ratio, sample rate, channels, volume), then
// Status Ready and the estimated size. BusyFlag is the caller's check.
void Video_sizeChange(TTree& task, ParameterBoxId changed, const ParameterTexts& texts);

// The task every box change and every dialog action works on: the top-level
// row of the first selected row, or null when nothing is selected.
TaskNode* ParameterTarget(const TaskList& list);

// ---- What the profile settings dialog needs ----

// The parameters the dialog copies when it becomes active and puts back on
// "Cancel": the output parameters a profile gives (AspectRatio and
// AudioVolume are not part of it).
using ProfileSnapshot = OutputParameters;
ProfileSnapshot TakeSnapshot(const TTree& task);
// Writes the snapshot back and recomputes the estimated size.
void RestoreSnapshot(TTree& task, const ProfileSnapshot& snapshot);
// "Default": the task's parameters from its catalogue profile, and the
// estimated size. False when the task has no valid profile.
bool ResetToProfile(TTree& task, const Catalogue& catalogue);
// "Save as" is offered only for a task whose profile comes from format.dat.
bool CanSaveAs(const TTree& task, const Catalogue& catalogue);

}  // namespace tessary
