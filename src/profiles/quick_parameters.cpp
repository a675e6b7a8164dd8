/*
 * Turns catalogue profiles into task settings and back. A profile's comma lists become parameter
 * boxes, and the item that matches the task's current value is selected. The texts the boxes hold
 * are parsed back into the task through the setters of task_edits.h. ApplyProfile copies a profile
 * onto the selected top-level tasks. ShowTaskParameters builds the boxes for one task, and
 * Video_sizeChange reads every box back after an edit. Snapshots and ResetToProfile put saved or
 * profile parameters back, recomputing the estimated size text.
 */
#include "profiles/quick_parameters.h"

#include "core/task_edits.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace tessary {
namespace {

// Codes 1 to 32 count as blanks (space, tab, CR, LF and the other control characters); NUL does
// not.
bool IsBlankOrControl(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text before its first blank.
std::string_view BeforeBlank(std::string_view text) {
    return text.substr(0, text.find(' '));
}

// The text before its first character that is neither a digit nor a point.
std::string_view LeadingNumber(std::string_view text) {
    // For "29.97 fps" this gives "29.97" and for "2 Channels Stereo" it gives "2"; several points
    // pass, so "1.2.3" is kept whole and left for the parser to refuse.
    std::size_t end = 0;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
    return text.substr(0, end);
}

bool ParseWhole32(std::string_view text, std::int32_t* value) {
    std::int64_t parsed = 0;
    if (!ParseInteger(text, &parsed) || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    *value = static_cast<std::int32_t>(parsed);
    return true;
}

ParameterBox MakeBox(std::string_view list, std::string_view wanted) {
    ParameterBox box;
    box.items = SplitList(list);
    box.Select(wanted);
    return box;
}

}  // namespace

// Commas separate items. An item opening with a double quote runs to its closing quote, with ""
// standing for one quote, so it may hold commas. Blanks before an item and after it are skipped,
// but an unquoted item keeps the blanks before its comma. Example: ` a , "b,c" ,` gives "a ",
// "b,c" and an empty last item.
std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t n = list.size();
    const auto skipBlanks = [&] {
        while (i < n && IsBlankOrControl(list[i])) ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string item;
        if (list[i] == '"') {
            ++i;
            while (i < n) {
                if (list[i] == '"') {
                    if (i + 1 < n && list[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += list[i++];
            }
        } else {
            const std::size_t comma = list.find(',', i);
            const std::size_t end = comma == std::string_view::npos ? n : comma;
            item.assign(list.substr(i, end - i));
            i = end;
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < n && list[i] == ',') {
            ++i;
            // A trailing comma ends the list with one empty item; without this the loop would stop
            // and drop it.
            if (i == n) items.emplace_back();
            skipBlanks();
        }
    }
    return items;
}

// The texts for 1, 2 and 6 channels use the wording of ChannelList items so that Select can find
// them; other counts become a bare number.
std::string ChannelText(int channels) {
    switch (channels) {
        case 1:
            return "1 Channel Mono";
        case 2:
            return "2 Channels Stereo";
        case 6:
            return "6 Channels";
        default:
            return std::to_string(channels);
    }
}

std::string ResolutionText(int width, int height) {
    return std::to_string(width) + "*" + std::to_string(height);
}

// Integer division drops the remainder: 1234567 bits per second shows as "1234 kbps".
std::string VideoBitrateText(std::int64_t bitsPerSecond) {
    return std::to_string(bitsPerSecond / 1000) + " kbps";
}

// Unlike the video rate, the fraction is kept as DecimalText writes it.
std::string AudioBitrateText(std::int64_t bitsPerSecond) {
    return DecimalText(static_cast<double>(bitsPerSecond) / 1000.0) + " kbps";
}

std::string FrameRateText(double framesPerSecond) {
    return DecimalText(framesPerSecond) + " fps";
}

std::string SampleRateText(std::int64_t hertz) { return std::to_string(hertz) + " Hz"; }

// A video profile (nonzero Width) is refused for a task without a video stream. Otherwise the task
// takes the profile's index, name, extension, kind and all its parameters, and becomes Ready.
bool ApplyProfileToTask(TTree& task, const TFormat& profile, int index) {
    if (profile.IsVideo() && !task.HasVideo) return false;
    task.ProfileIndex = index;
    task.ProfileName = profile.Name;
    task.OutputExt = profile.Extension;
    task.OutputKind = profile.Kind;
    task.Parameters() = profile.Parameters();
    task.EstimatedSizeText = EstimatedSizeText(task);
    task.Status = TaskStatus::Ready;
    return true;
}

// The walk starts at the top-level row of the first selected node and takes at most as many steps
// as nodes are selected. It returns the number of tasks changed; `applied` is called once for
// each.
int ApplyProfile(TaskList& list, Catalogue& catalogue, int k,
                 const ProfileAppliedCallback& applied) {
    // A stale index (a remembered profile of a changed catalogue) applies nothing.
    if (!catalogue.IsValidIndex(k)) return 0;
    TaskNode* first = list.FirstSelected();
    if (!first) return 0;
    const std::size_t visits = list.Selected().size();
    const TFormat& profile = catalogue.Profile(k);
    int count = 0;
    TaskNode* row = first->TopLevel();
    for (std::size_t visit = 0; visit < visits && row; ++visit) {
        if (visit > 0) {
            row = list.NextSelected(row);
            if (!row) break;
        }
        // Only top-level rows are tasks; a selected child row uses up a visit but changes nothing.
        if (row->level() != 0) continue;
        if (!ApplyProfileToTask(row->record, profile, k)) continue;
        ++count;
        if (applied) applied(*row);
    }
    return count;
}

std::string ParameterBox::SelectedText() const {
    return HasSelection() ? items[static_cast<std::size_t>(selected)] : std::string();
}

// Matching ignores case and the first match wins; with no match `selected` becomes -1, so no
// earlier selection survives.
bool ParameterBox::Select(std::string_view text) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (EqualsIgnoreCase(items[i], text)) {
            selected = static_cast<int>(i);
            return true;
        }
    }
    selected = -1;
    return false;
}

// An invalid profile index gives an empty view. The video boxes are built for a video profile, or
// for any profile on Refill.
TaskParameterView ShowTaskParameters(TTree& task, Catalogue& catalogue, ParameterFill fill) {
    TaskParameterView view;
    if (!catalogue.IsValidIndex(task.ProfileIndex)) return view;
    const int k = task.ProfileIndex;
    TFormat& profile = catalogue.Profile(k);
    view.videoProfile = profile.IsVideo();

    if (view.videoProfile || fill == ParameterFill::Refill) {
        view.Video_size = MakeBox(profile.SizeList, ResolutionText(task.Width, task.Height));
        // On Show, a size missing from the list selects the list's last item; Refill leaves it
        // unselected.
        if (fill == ParameterFill::Show && !view.Video_size.HasSelection() &&
            !view.Video_size.items.empty()) {
            view.Video_size.selected = static_cast<int>(view.Video_size.items.size()) - 1;
        }
        view.video_quality = MakeBox(profile.VideoBitrateList, VideoBitrateText(task.VideoBitrate));
        view.Video_FrameRate = MakeBox(profile.FrameRateList, FrameRateText(task.FrameRate));
        // This writes into the catalogue profile and the task themselves: an empty list becomes
        // the single item "Default", and an empty task encoder then selects it.
        if (profile.VideoEncoderList.empty()) profile.VideoEncoderList = "Default";
        if (task.VideoEncoder.empty()) task.VideoEncoder = "Default";
        view.Video_Encoder = MakeBox(profile.VideoEncoderList, task.VideoEncoder);
    }

    view.audio_quality = MakeBox(profile.AudioBitrateList, AudioBitrateText(task.AudioBitrate));
    view.Audio_SampleRate = MakeBox(profile.SampleRateList, SampleRateText(task.SampleRate));
    view.Channels = MakeBox(profile.ChannelList, ChannelText(task.Channels));
    if (profile.AudioEncoderList.empty()) profile.AudioEncoderList = "Default";
    if (task.AudioEncoder.empty()) task.AudioEncoder = "Default";
    view.Audio_Encoder = MakeBox(profile.AudioEncoderList, task.AudioEncoder);
    return view;
}

// The box texts are read here; the values are written by the setters of
// task_edits.h, which the command line uses too.

void ApplyResolutionText(TTree& task, std::string_view text) {
    // After "Keep Original", a text that also holds "*" is still parsed as a size.
    if (Contains(text, "Keep Original")) SetOriginalPictureSize(task);
    const auto star = text.find('*');
    if (star != std::string_view::npos) {
        std::int32_t width = task.Width;
        std::int32_t height = task.Height;
        // A half that fails to parse keeps the current value: "640*abc" keeps the task's old
        // height.
        ParseWhole32(text.substr(0, star), &width);
        ParseWhole32(text.substr(star + 1), &height);
        SetPictureSize(task, width, height);
    }
}

void ApplyVideoBitrateText(TTree& task, std::string_view text) {
    std::int64_t kilobits = 0;
    // The bounds keep kilobits * 1000 inside the 64-bit range.
    if (ParseInteger(BeforeBlank(text), &kilobits) && kilobits <= INT64_MAX / 1000 &&
        kilobits >= INT64_MIN / 1000) {
        SetVideoBitrate(task, kilobits * 1000);
    }
}

void ApplyAudioBitrateText(TTree& task, std::string_view text) {
    double kilobits = 0;
    // The bounds keep the product well inside the 64-bit range before it is rounded.
    if (ParseDecimal(BeforeBlank(text), &kilobits) && kilobits < 9.0e15 && kilobits > -9.0e15) {
        SetAudioBitrate(task, RoundHalfEven(kilobits * 1000.0));
    }
}

void ApplyFrameRateText(TTree& task, std::string_view text) {
    double rate = 0;
    const auto number = LeadingNumber(text);
    // A text with no leading number, such as "fps", leaves the frame rate unchanged.
    if (!number.empty() && ParseDecimal(number, &rate)) SetFrameRate(task, rate);
}

void ApplySampleRateText(TTree& task, std::string_view text) {
    std::int64_t rate = 0;
    const auto number = LeadingNumber(text);
    if (!number.empty() && ParseInteger(number, &rate)) SetSampleRate(task, rate);
}

void ApplyChannelsText(TTree& task, std::string_view text) {
    std::int64_t channels = 0;
    const auto number = LeadingNumber(text);
    if (!number.empty() && ParseInteger(number, &channels)) SetChannels(task, channels);
}

void ApplyVolumeText(TTree& task, std::string_view text) {
    std::int32_t volume = -1;
    // An unparsable text, or a volume SetAudioVolume refuses, leaves the volume at -1.
    if (!ParseWhole32(text, &volume) || !SetAudioVolume(task, volume)) task.AudioVolume = -1;
}

// The size and the two bitrates are applied only when their own box or its mirror changed. The
// encoders, frame rate, aspect ratio, sample rate, channels and volume are read back from `texts`
// on every call. The task then becomes Ready and its size estimate is recomputed.
void Video_sizeChange(TTree& task, ParameterBoxId changed, const ParameterTexts& texts) {
    switch (changed) {
        case ParameterBoxId::Video_size:
        case ParameterBoxId::Video_sizeMirror:
            ApplyResolutionText(task, texts.Video_size);
            break;
        case ParameterBoxId::video_quality:
        case ParameterBoxId::video_qualityMirror:
            ApplyVideoBitrateText(task, texts.video_quality);
            break;
        case ParameterBoxId::audio_quality:
        case ParameterBoxId::audio_qualityMirror:
            ApplyAudioBitrateText(task, texts.audio_quality);
            break;
        default:
            break;
    }
    task.VideoEncoder = texts.Video_Encoder;
    ApplyFrameRateText(task, texts.Video_FrameRate);
    task.AspectRatio = texts.AspectRatio;
    task.AudioEncoder = texts.Audio_Encoder;
    ApplySampleRateText(task, texts.Audio_SampleRate);
    ApplyChannelsText(task, texts.Channels);
    ApplyVolumeText(task, texts.Audio_Volume);
    task.Status = TaskStatus::Ready;
    task.EstimatedSizeText = EstimatedSizeText(task);
}

// Null when nothing is selected.
TaskNode* ParameterTarget(const TaskList& list) {
    TaskNode* first = list.FirstSelected();
    return first ? first->TopLevel() : nullptr;
}

ProfileSnapshot TakeSnapshot(const TTree& task) { return task.Parameters(); }

void RestoreSnapshot(TTree& task, const ProfileSnapshot& s) {
    task.Parameters() = s;
    task.EstimatedSizeText = EstimatedSizeText(task);
}

// Returns false and leaves the task unchanged when its profile index is not valid.
bool ResetToProfile(TTree& task, const Catalogue& catalogue) {
    if (!catalogue.IsValidIndex(task.ProfileIndex)) return false;
    task.Parameters() = catalogue.Profile(task.ProfileIndex).Parameters();
    task.EstimatedSizeText = EstimatedSizeText(task);
    return true;
}

// Only format.dat profiles (indices 0 to CatalogueLast) can be saved from; before loading,
// CatalogueLast is -1, so this is false.
bool CanSaveAs(const TTree& task, const Catalogue& catalogue) {
    return task.ProfileIndex >= 0 && task.ProfileIndex <= catalogue.CatalogueLast();
}

}  // namespace tessary
