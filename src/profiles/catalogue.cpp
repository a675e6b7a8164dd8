#include "profiles/catalogue.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/program_folder.h"
#include "platform/text.h"

namespace tessary {
namespace {

constexpr std::string_view kEndMarker = "</Product>";

// CR, LF and CR LF each end a line; a final line break adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The text after the line's first ">" up to the next "<"; empty when either
// is missing.
std::string ElementValue(std::string_view line) {
    const auto open = line.find('>');
    if (open == std::string_view::npos) return {};
    const auto close = line.find('<', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(line.substr(open + 1, close - open - 1));
}

// The texts between successive pairs of double quotes.
std::vector<std::string> QuotedValues(std::string_view line) {
    std::vector<std::string> values;
    std::size_t from = 0;
    for (;;) {
        const auto open = line.find('"', from);
        if (open == std::string_view::npos) break;
        const auto close = line.find('"', open + 1);
        if (close == std::string_view::npos) break;
        values.emplace_back(line.substr(open + 1, close - open - 1));
        from = close + 1;
    }
    return values;
}

bool ParseInt32(std::string_view text, std::int32_t* value) {
    std::int64_t parsed = 0;
    if (!ParseInteger(text, &parsed)) return false;
    if (parsed < std::numeric_limits<std::int32_t>::min() ||
        parsed > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    *value = static_cast<std::int32_t>(parsed);
    return true;
}

// Walks the lines of format.dat by position. Every accessor reports the first
// fault it meets into `result`; once a fault is set the caller stops.
class LineReader {
public:
    LineReader(const std::vector<std::string_view>& lines, CatalogueLoadResult* result)
        : lines_(lines), result_(result) {}

    std::size_t position() const { return position_; }
    void set_position(std::size_t position) { position_ = position; }
    bool AtEnd() const { return position_ >= lines_.size(); }
    std::string_view Current() const { return lines_[position_]; }

    // Takes the next line; a fault when the lines have run out.
    bool Take(std::string_view what, std::string_view* line) {
        if (AtEnd()) {
            Fail(CatalogueStatus::LinesRunOut, lines_.size(),
                 "the file ends before " + std::string(what) + " and its \"</Product>\" end line");
            return false;
        }
        *line = lines_[position_++];
        return true;
    }
    bool Skip(std::string_view what) {
        std::string_view ignored;
        return Take(what, &ignored);
    }
    bool Text(std::string_view what, std::string* value) {
        std::string_view line;
        if (!Take(what, &line)) return false;
        *value = ElementValue(line);
        return true;
    }
    bool Integer(std::string_view what, std::int32_t* value) {
        std::string_view line;
        if (!Take(what, &line)) return false;
        return IntegerOf(what, ElementValue(line), value);
    }
    bool IntegerOf(std::string_view what, const std::string& text, std::int32_t* value) {
        if (ParseInt32(text, value)) return true;
        Fail(CatalogueStatus::NotAnInteger, position_,
             std::string(what) + " \"" + text + "\" is not a whole number");
        return false;
    }
    // An optional line: consumed when it contains `marker`.
    bool Optional(std::string_view marker) {
        if (AtEnd() || !Contains(lines_[position_], marker)) return false;
        ++position_;
        return true;
    }
    std::string_view Previous() const { return lines_[position_ - 1]; }

    // lineNumber counts from 1.
    void Fail(CatalogueStatus status, std::size_t lineNumber, std::string detail) {
        result_->status = status;
        result_->line = static_cast<int>(lineNumber);
        result_->detail = std::move(detail);
    }

private:
    const std::vector<std::string_view>& lines_;
    CatalogueLoadResult* result_;
    std::size_t position_ = 0;
};

// Reads one profile starting at the reader's position (its first line).
bool ReadProfile(LineReader& in, TFormat* profile) {
    std::string_view first;
    if (!in.Take("a profile's first line", &first)) return false;
    const auto quoted = QuotedValues(first);
    if (quoted.size() < 5) {
        in.Fail(CatalogueStatus::FirstLineShort, in.position(),
                "a profile's first line holds " + std::to_string(quoted.size()) +
                    " quoted values, five are needed");
        return false;
    }
    if (!in.IntegerOf("Id", quoted[0], &profile->Id)) return false;
    profile->Extension = quoted[1];
    profile->Kind = quoted[2];
    profile->Icon = quoted[3];
    if (!in.IntegerOf("Category", quoted[4], &profile->Category)) return false;

    if (!in.Text("Name", &profile->Name) || !in.Skip("line 3") ||
        !in.Text("Description", &profile->Description) ||
        !in.Text("SizeList", &profile->SizeList) ||
        !in.Text("FrameRateList", &profile->FrameRateList) ||
        !in.Text("VideoBitrateList", &profile->VideoBitrateList) ||
        !in.Text("AudioBitrateList", &profile->AudioBitrateList) ||
        !in.Text("SampleRateList", &profile->SampleRateList) ||
        !in.Text("ChannelList", &profile->ChannelList)) {
        return false;
    }
    // Optional lines, each tested on the line after what was read before.
    if (in.Optional("<AudioEnclist>")) profile->AudioEncoderList = ElementValue(in.Previous());
    in.Optional("<AudioEnclist/>");
    if (in.Optional("<VideoEnclist>")) profile->VideoEncoderList = ElementValue(in.Previous());
    in.Optional("<VideoEnclist/>");

    std::int32_t videoBitrate = 0, frameRate = 0, sampleRate = 0, audioBitrate = 0;
    if (!in.Skip("line 11") || !in.Integer("Width", &profile->Width) || !in.Skip("line 13") ||
        !in.Integer("Height", &profile->Height) || !in.Integer("VideoBitrate", &videoBitrate) ||
        !in.Integer("FrameRate", &frameRate) || !in.Integer("SampleRate", &sampleRate) ||
        !in.Integer("AudioBitrate", &audioBitrate) ||
        !in.Integer("Channels", &profile->Channels) ||
        !in.Integer("Interpolation", &profile->Interpolation) ||
        !in.Integer("ResizeStyle", &profile->ResizeStyle) ||
        !in.Integer("Zoom", &profile->Zoom)) {
        return false;
    }
    profile->VideoBitrate = videoBitrate;
    // The file holds the frame rate times 1000: 29970 is 29.97 fps.
    profile->FrameRate = static_cast<double>(frameRate) / 1000.0;
    profile->SampleRate = sampleRate;
    profile->AudioBitrate = audioBitrate;

    if (in.Optional("<AudioEncoder>")) profile->AudioEncoder = ElementValue(in.Previous());
    in.Optional("<AudioEncoder/>");
    if (in.Optional("<VideoEncoder>")) profile->VideoEncoder = ElementValue(in.Previous());
    in.Optional("<VideoEncoder/>");
    if (in.Optional("<Norm>") &&
        !in.IntegerOf("Norm", ElementValue(in.Previous()), &profile->Norm)) {
        return false;
    }
    if (in.Optional("<Formate>") &&
        !in.IntegerOf("Formate", ElementValue(in.Previous()), &profile->Formate)) {
        return false;
    }
    return in.Skip("line 23") && in.Skip("line 24");
}

bool ReadFile(const std::filesystem::path& path, std::string* content, CatalogueLoadResult* result) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        result->status = CatalogueStatus::FileMissing;
        result->detail = path.string() + " does not exist";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    const bool isFile = std::filesystem::is_regular_file(path, error);
    if (isFile && in) buffer << in.rdbuf();
    if (!isFile || !in || in.bad()) {
        result->status = CatalogueStatus::Unreadable;
        result->detail = path.string() + " cannot be read";
        return false;
    }
    *content = buffer.str();
    return true;
}

// User.ini integers are 32-bit; a value outside that range reads as the default.
std::int32_t ReadInt32(const IniFile& ini, std::string_view section, std::string_view key,
                       std::int32_t fallback) {
    const std::int64_t value = ini.ReadInteger(section, key, fallback);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return fallback;
    }
    return static_cast<std::int32_t>(value);
}

// A frame rate written with either decimal separator reads back the same.
double ReadFrameRate(const IniFile& ini, std::string_view section) {
    std::string text = ini.ReadString(section, "Frame_Rate", "");
    std::replace(text.begin(), text.end(), ',', '.');
    double value = -1;
    return ParseDecimal(text, &value) ? value : -1.0;
}

// The file stores 64-bit rates as their low 32 bits.
std::int32_t Low32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
}

// One "Save_" section. Every key missing from the file reads as -1 (an empty
// text for the encoders); the parameters' keys are Width, Height,
// Video_Bitrate, Frame_Rate, Sample_Rate, Audio_Bitrate, Channels,
// Interpolation, ResizeStyle, Zoom, AudioEncoder, VideoEncoder, Norm and
// Formate, each a 32-bit integer but for the frame rate and the encoders.
struct UserSection {
    std::int32_t Index = -1;
    std::string Name;
    std::int32_t categoryid = -1;
    OutputParameters values;
};

UserSection ReadUserSection(const IniFile& ini, int n) {
    const std::string section = UserSectionName(n);
    UserSection s;
    s.Index = ReadInt32(ini, section, "Index", -1);
    s.Name = ini.ReadString(section, "Name", "");
    s.categoryid = ReadInt32(ini, section, "categoryid", -1);
    OutputParameters& v = s.values;
    v.Width = ReadInt32(ini, section, "Width", -1);
    v.Height = ReadInt32(ini, section, "Height", -1);
    v.VideoBitrate = ReadInt32(ini, section, "Video_Bitrate", -1);
    v.FrameRate = ReadFrameRate(ini, section);
    v.SampleRate = ReadInt32(ini, section, "Sample_Rate", -1);
    v.AudioBitrate = ReadInt32(ini, section, "Audio_Bitrate", -1);
    v.Channels = ReadInt32(ini, section, "Channels", -1);
    v.Interpolation = ReadInt32(ini, section, "Interpolation", -1);
    v.ResizeStyle = ReadInt32(ini, section, "ResizeStyle", -1);
    v.Zoom = ReadInt32(ini, section, "Zoom", -1);
    v.AudioEncoder = ini.ReadString(section, "AudioEncoder", "");
    v.VideoEncoder = ini.ReadString(section, "VideoEncoder", "");
    v.Norm = ReadInt32(ini, section, "Norm", -1);
    v.Formate = ReadInt32(ini, section, "Formate", -1);
    return s;
}

// Section n as INI text, keys in their fixed order.
std::string SectionText(int n, const UserSection& s) {
    std::string text = "[" + UserSectionName(n) + "]\r\n";
    const auto add = [&text](std::string_view key, std::string value) {
        // A line break inside a value would start a new key.
        for (auto& c : value) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        text += std::string(key) + "=" + value + "\r\n";
    };
    add("Index", std::to_string(s.Index));
    // Quoted so that blanks at either end of a typed name survive the trip.
    add("Name", "\"" + s.Name + "\"");
    add("categoryid", std::to_string(s.categoryid));
    const OutputParameters& v = s.values;
    add("Width", std::to_string(v.Width));
    add("Height", std::to_string(v.Height));
    add("Video_Bitrate", std::to_string(Low32(v.VideoBitrate)));
    add("Frame_Rate", DecimalText(v.FrameRate));
    add("Sample_Rate", std::to_string(Low32(v.SampleRate)));
    add("Audio_Bitrate", std::to_string(Low32(v.AudioBitrate)));
    add("Channels", std::to_string(v.Channels));
    add("Interpolation", std::to_string(v.Interpolation));
    add("ResizeStyle", std::to_string(v.ResizeStyle));
    add("Zoom", std::to_string(v.Zoom));
    add("AudioEncoder", v.AudioEncoder);
    add("VideoEncoder", v.VideoEncoder);
    add("Norm", std::to_string(v.Norm));
    add("Formate", std::to_string(v.Formate));
    return text + "\r\n";
}

// The text of User.ini without its sections "Save_1" to "Save_20"; the other
// lines stay as they are, ended by CR LF. A text without such a section comes
// back unchanged.
std::string WithoutUserSections(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    if (!lines.empty() && lines.front().rfind("\xEF\xBB\xBF", 0) == 0) lines.front().erase(0, 3);
    const auto isUserSection = [](std::string_view name) {
        for (int n = 1; n <= kUserProfileSections; ++n) {
            if (EqualsIgnoreCase(name, UserSectionName(n))) return true;
        }
        return false;
    };
    std::string kept;
    bool inUserSection = false;
    bool found = false;
    for (const std::string& line : lines) {
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
        const auto close = trimmed.find(']');
        if (trimmed.size() >= 2 && trimmed.front() == '[' && close != std::string_view::npos) {
            std::string_view name = trimmed.substr(1, close - 1);
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
            inUserSection = isUserSection(name);
            found = found || inUserSection;
        }
        if (!inUserSection) kept += line + "\r\n";
    }
    return found ? kept : text;
}

}  // namespace

std::string UserSectionName(int n) { return "Save_" + std::to_string(n); }

CatalogueLoadResult Catalogue::ParseCatalogueText(std::string_view content,
                                                  std::vector<TFormat>* profiles) {
    CatalogueLoadResult result;
    // A byte-order mark belongs to no line.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    const auto lines = SplitLines(content);
    LineReader in(lines, &result);

    std::vector<TFormat> read;
    // The file's first line is not read.
    in.set_position(1);
    for (;;) {
        if (in.AtEnd()) {
            in.Fail(CatalogueStatus::LinesRunOut, lines.size(),
                    "the file ends without the \"</Product>\" end line");
            return result;
        }
        if (Contains(in.Current(), kEndMarker)) break;
        TFormat profile;
        if (!ReadProfile(in, &profile)) {
            result.detail = "profile " + std::to_string(read.size() + 1) + ": " + result.detail;
            return result;
        }
        read.push_back(std::move(profile));
    }
    if (read.empty()) {
        result.status = CatalogueStatus::NoProfile;
        result.line = static_cast<int>(in.position()) + 1;
        result.detail = "the catalogue holds no profile";
        return result;
    }

    std::stable_sort(read.begin(), read.end(), [](const TFormat& a, const TFormat& b) {
        return a.Category < b.Category;
    });
    // The first group keeps its number; each later group takes the number
    // after the group before it, so no two groups share one.
    std::int32_t previous = read.front().Category;
    std::int32_t group = read.front().Category;
    for (auto& profile : read) {
        if (profile.Category != previous) {
            previous = profile.Category;
            ++group;
        }
        profile.Category = group;
    }
    *profiles = std::move(read);
    return result;
}

CatalogueLoadResult Catalogue::Load() {
    return Load(InProgramFolder(kCatalogueFileName), UserFile(kUserProfilesFileName));
}

CatalogueLoadResult Catalogue::Load(const std::filesystem::path& formatDat,
                                    const std::filesystem::path& userIni) {
    CatalogueLoadResult result;
    std::string content;
    if (!ReadFile(formatDat, &content, &result)) return result;
    std::vector<TFormat> read;
    result = ParseCatalogueText(content, &read);
    if (!result.ok()) return result;

    profiles_ = std::move(read);
    catalogueLast_ = static_cast<int>(profiles_.size()) - 1;
    userIniPath_ = userIni;
    AppendUserProfiles(IniFile(userIni));
    return result;
}

void Catalogue::AppendUserProfiles(const IniFile& userIni) {
    userSectionLinks_.fill(-1);
    for (int n = 1; n <= kUserProfileSections; ++n) {
        const UserSection s = ReadUserSection(userIni, n);
        if (s.Index == -1) continue;
        TFormat profile;
        if (s.Index >= 0 && s.Index <= catalogueLast_) profile = profiles_[static_cast<std::size_t>(s.Index)];
        profile.Name = s.Name;
        profile.Category = s.categoryid;
        profile.Parameters() = s.values;
        userSectionLinks_[static_cast<std::size_t>(n - 1)] = AppendProfile(std::move(profile));
    }
}

void Catalogue::UseDefaultEncoderLists(int k) {
    if (!IsValidIndex(k)) return;
    TFormat& profile = Profile(k);
    if (profile.AudioEncoderList.empty()) profile.AudioEncoderList = "Default";
    if (profile.VideoEncoderList.empty()) profile.VideoEncoderList = "Default";
}

int Catalogue::AppendProfile(TFormat profile) {
    profiles_.push_back(std::move(profile));
    return size() - 1;
}

std::vector<UserProfileEntry> Catalogue::UserDefinedEntries() const {
    std::vector<UserProfileEntry> entries;
    for (int n = 1; n <= kUserProfileSections; ++n) {
        const int index = userSectionLinks_[static_cast<std::size_t>(n - 1)];
        if (!IsValidIndex(index)) continue;
        entries.push_back({n, index, Profile(index).Name});
    }
    return entries;
}

int Catalogue::SaveUserProfile(const TTree& target, const std::string& name, std::vector<int>* renumbered) {
    const auto path =
        userIniPath_.empty() ? UserFile(kUserProfilesFileName) : userIniPath_;
    return SaveUserProfile(path, target, name, renumbered);
}

int Catalogue::SaveUserProfile(const std::filesystem::path& userIni, const TTree& target,
                               const std::string& name, std::vector<int>* renumbered) {
    // Only a format.dat profile can be the base of a user profile.
    if (target.ProfileIndex < 0 || target.ProfileIndex > catalogueLast_) return -1;

    UserSection newest;
    newest.Index = target.ProfileIndex;
    newest.Name = name;
    newest.categoryid = kUserCategory;
    newest.values = target.Parameters();

    // Sections 1 to 19 move down one place; the old section 20 is dropped.
    // A User.ini that is there but cannot be read is never written over:
    // the profiles it holds would be lost.
    const IniFile current(userIni);
    if (!current.ReadProblem().empty()) return -1;
    std::string sections = SectionText(1, newest);
    for (int n = 1; n < kUserProfileSections; ++n) {
        sections += SectionText(n + 1, ReadUserSection(current, n));
    }

    // The file is replaced whole, so a failure or a crash leaves the old file
    // whole. Anything else the file holds besides the twenty sections is kept.
    std::string kept;
    {
        std::ifstream in(userIni, std::ios::binary);
        if (in) kept.assign(std::istreambuf_iterator<char>(in), {});
        std::error_code missing;
        if ((!in || in.bad()) && std::filesystem::exists(userIni, missing)) return -1;
    }
    kept = WithoutUserSections(kept);
    if (!kept.empty() && kept.back() != '\n') kept += "\r\n";
    const bool written = ReplaceFileContent(userIni, kept + sections);
    if (!written) return -1;

    TFormat profile = Profile(target.ProfileIndex);
    profile.Name = name;
    profile.Category = kUserCategory;
    profile.Parameters() = target.Parameters();
    const int appended = AppendProfile(std::move(profile));
    std::move_backward(userSectionLinks_.begin(), userSectionLinks_.end() - 1,
                       userSectionLinks_.end());
    userSectionLinks_[0] = appended;

    // The user profiles take the places the next start gives them (the
    // order of User.ini, newest first), so that an index stored now (the
    // recent slots, the default profile) names the same profile after a
    // restart. A profile pushed out of User.ini leaves the catalogue.
    std::vector<int> moved(static_cast<std::size_t>(size()), -1);
    std::vector<TFormat> reordered(profiles_.begin(), profiles_.begin() + (catalogueLast_ + 1));
    for (int k = 0; k <= catalogueLast_; ++k) moved[static_cast<std::size_t>(k)] = k;
    for (int& link : userSectionLinks_) {
        if (link < 0) continue;
        const int place = static_cast<int>(reordered.size());
        reordered.push_back(std::move(profiles_[static_cast<std::size_t>(link)]));
        moved[static_cast<std::size_t>(link)] = place;
        link = place;
    }
    profiles_ = std::move(reordered);
    if (renumbered) *renumbered = std::move(moved);
    return userSectionLinks_[0];
}

}  // namespace tessary
