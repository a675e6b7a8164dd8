// Checks the catalogue that ships with the program, data/format.dat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/text.h"
#include "profiles/catalogue.h"
#include "profiles/quick_parameters.h"
#include "test_dir.h"

namespace tessary {
namespace {

// The names of the profile pictures the menu can draw.
const std::set<std::string> kIconNames = {
    "ICON3GP",         "ICON3GP2",        "ICONAAC",          "ICONAC3",        "ICONAIFF",
    "ICONANDROIDPHONE", "ICONAPE",        "ICONAPPLETV",      "ICONARCHOS",     "ICONASF",
    "ICONAV",          "ICONAVI",         "ICONBLACKBERRY",   "ICONDELL",       "ICONDROID",
    "ICONDV",          "ICONF4V",         "ICONFLAC",         "ICONFLV",        "ICONGPHONE",
    "ICONHDASF",       "ICONHDAVI",       "ICONHDMOV",        "ICONHDMP4",      "ICONHDMPG",
    "ICONHDTS",        "ICONHDVOB",       "ICONHDWMV",        "ICONHP",         "ICONHTCG2MAGIC",
    "ICONHTCHERO",     "ICONHTCTATTOO",   "ICONI7500",        "ICONIPAD",       "ICONIPHONE",
    "ICONIPODCLASSIC", "ICONIPODNANO",    "ICONIPODNANOD",    "ICONIPODTOUCH",  "ICONIPODTOUCHB",
    "ICONIPODVIDEO",   "ICONIRIVER",      "ICONM4A",          "ICONM4V",        "ICONMKA",
    "ICONMKV",         "ICONMOBILEPHONE", "ICONMOTOROLA",     "ICONMOTOROLACLIQ", "ICONMOV",
    "ICONMP3",         "ICONMP4",         "ICONMPEG1",        "ICONMPEG2",      "ICONMYTOUCH3G",
    "ICONNDS",         "ICONNEXUS",       "ICONNOKIA",        "ICONOGG",        "ICONPALM",
    "ICONPOCKETPC",    "ICONPS3",         "ICONPSP",          "ICONSWF",        "ICONVOB",
    "ICONWALKMAN",     "ICONWAV",         "ICONWMA",          "ICONWMV",        "ICONXBOX",
    "ICONYTB",         "ICONZEN",         "ICONZUNE",        "ICONMP2",        "ICONWV",
    "ICONTTA",         "ICONOPUS",        "ICONWEBM",
};

// Pictures the menu can draw that no shipped profile names: there is no APE
// encoder, but a catalogue may still name its picture.
const std::set<std::string> kPicturesWithoutProfile = {"ICONAPE"};

// True only for a non-empty run of ASCII digits: "0" and "044" pass, while "", "-1" and "2.5"
// fail.
bool IsWholeNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

// The comparison is strict, so text must have at least one character before end: "25 fps" ends
// with " fps", but " fps" alone does not.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

// "number" + unit, the number a whole or decimal number.
bool IsNumberWithUnit(std::string_view item, std::string_view unit, bool decimalAllowed) {
    if (!EndsWith(item, unit)) return false;
    // EndsWith keeps this part at least one character long.
    const auto number = item.substr(0, item.size() - unit.size());
    // A whole number passes at once, e.g. "30 fps" gives "30"; only a decimal such as "29.97"
    // reaches the check below.
    if (IsWholeNumber(number)) return true;
    double value = 0;
    // A decimal passes only when decimalAllowed is set, ParseDecimal reports success and the value
    // is above zero.
    return decimalAllowed && ParseDecimal(number, &value) && value > 0;
}

// Accepts "Keep Original" or width*height split at the first '*': "320*240" passes, while "320*0",
// "*240" and "320*240*2" fail, since "240*2" holds a non-digit.
bool IsSizeItem(std::string_view item) {
    if (item == "Keep Original") return true;
    const auto star = item.find('*');
    if (star == std::string_view::npos) return false;
    const auto width = item.substr(0, star);
    const auto height = item.substr(star + 1);
    return IsWholeNumber(width) && IsWholeNumber(height) && width != "0" && height != "0";
}

// Only these three exact strings are accepted.
bool IsChannelItem(std::string_view item) {
    return item == "1 Channel Mono" || item == "2 Channels Stereo" || item == "6 Channels";
}

class ShippedCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        const auto result =
            catalogue.Load(TESSARY_SOURCE_DIR "/data/format.dat", dir / "User.ini");
        // A fatal failure in SetUp keeps the test body from running; the message gives the
        // loader's detail and line.
        ASSERT_TRUE(result.ok()) << result.detail << " (line " << result.line << ")";
    }
    TempDir dir;
    Catalogue catalogue;
};

TEST_F(ShippedCatalogue, CategoriesIconsAndExtensions) {
    EXPECT_GE(catalogue.size(), 80);
    // The catalogue's last index is expected to be the final profile's index.
    EXPECT_EQ(catalogue.CatalogueLast(), catalogue.size() - 1);
    std::set<std::string> used;
    std::set<int> categories;
    for (int k = 0; k < catalogue.size(); ++k) {
        const TFormat& p = catalogue.Profile(k);
        // Adds the profile's name to every failure reported in this pass of the loop.
        SCOPED_TRACE(p.Name);
        EXPECT_FALSE(p.Name.empty());
        EXPECT_FALSE(p.Description.empty());
        // Menu entries have room for two lines of description.
        EXPECT_LE(p.Description.size(), 126u);
        categories.insert(p.Category);
        // Category 1 marks a video profile and 2 an audio one; the check at the end of the loop
        // requires both to occur.
        EXPECT_EQ(p.Category, p.IsVideo() ? 1 : 2);
        EXPECT_TRUE(kIconNames.count(p.Icon)) << p.Icon;
        used.insert(p.Icon);
        // Being fatal, this ends the whole test when an extension is too short, before front() is
        // read; ".m" is the shortest that passes.
        ASSERT_GE(p.Extension.size(), 2u);
        EXPECT_EQ(p.Extension.front(), '.');
        // Extensions must already be all lower case.
        EXPECT_EQ(p.Extension, ToLowerAscii(p.Extension));
        // Profiles for Sony consoles are written with the console's muxer, which
        // only takes MP4 streams.
        if (Contains(p.Name, "PSP") || Contains(p.Name, "PS3")) {
            EXPECT_EQ(p.Extension, ".mp4");
        }
        if (p.IsVideo()) {
            EXPECT_GT(p.Height, 0);
            EXPECT_GT(p.VideoBitrate, 0);
            EXPECT_GT(p.FrameRate, 0);
        } else {
            // Audio profiles carry no picture settings: no height, no size list, no video
            // encoders.
            EXPECT_EQ(p.Height, 0);
            EXPECT_TRUE(p.SizeList.empty());
            EXPECT_TRUE(p.VideoEncoderList.empty());
        }
        // Audio settings are required of every profile, video or not.
        EXPECT_GT(p.SampleRate, 0);
        EXPECT_GT(p.AudioBitrate, 0);
        EXPECT_GT(p.Channels, 0);
    }
    EXPECT_EQ(categories, (std::set<int>{1, 2}));
    // Every picture has a profile, but those named above.
    std::set<std::string> unused;
    for (const std::string& name : kIconNames) {
        if (!used.count(name)) unused.insert(name);
    }
    // Must equal the set exactly: a new picture needs a profile or an entry in
    // kPicturesWithoutProfile, and ICONAPE must stay unused.
    EXPECT_EQ(unused, kPicturesWithoutProfile);

    // The tags that select container rules are in use.
    std::set<std::string> extensions, kinds;
    for (const TFormat& p : catalogue.profiles()) {
        extensions.insert(p.Extension);
        kinds.insert(p.Kind);
    }
    for (const char* ext : {".rm10", ".rm20", ".mkv", ".wmv", ".wma", ".asf", ".3gp", ".3g2",
                            ".mpg", ".flv", ".swf", ".ogg", ".mp4", ".avi", ".webm", ".dv"}) {
        EXPECT_TRUE(extensions.count(ext)) << ext;
    }
    // The trailing space in "PS3 " is part of the kind compared.
    for (const char* kind : {"PS3 ", "mpg1", "mpg2"}) EXPECT_TRUE(kinds.count(kind)) << kind;
}

// A sound format is told by its picture: two audio profiles that write
// different file types never share one, and no two pictures look the same.
TEST_F(ShippedCatalogue, EachAudioFormatHasAPictureOfItsOwn) {
    // Maps each picture used by an audio profile to the extension of the first profile that used
    // it.
    std::map<std::string, std::string> extensionOfIcon;
    for (const TFormat& p : catalogue.profiles()) {
        if (p.IsVideo()) continue;
        // On a repeated picture, emplace keeps the first entry and returns it: two ".mp3" profiles
        // sharing a picture pass, while a ".m4a" one would fail.
        const auto [it, fresh] = extensionOfIcon.emplace(p.Icon, p.Extension);
        EXPECT_TRUE(fresh || it->second == p.Extension) << p.Name << ": " << p.Icon << " also shows " << it->second;
    }
    // Looks a profile up by its exact name; on no match it records a non-fatal failure and returns
    // an empty string, which then fails the comparison too.
    const auto iconOf = [&](const char* name) {
        for (const TFormat& p : catalogue.profiles()) {
            if (p.Name == name) return p.Icon;
        }
        ADD_FAILURE() << name;
        return std::string();
    };
    EXPECT_EQ(iconOf("WavPack - Lossless Audio"), "ICONWV");
    EXPECT_EQ(iconOf("TTA - True Audio Lossless"), "ICONTTA");
    EXPECT_EQ(iconOf("MP2 - MPEG Layer-2 Audio"), "ICONMP2");

    // Keyed by the picture file's whole content, so two byte-identical files collide.
    std::map<std::string, std::string> iconOfPicture;
    for (const std::string& name : kIconNames) {
        std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/data/pictures/profiles/" + name + ".png",
                         std::ios::binary);
        // A missing picture file ends the test.
        ASSERT_TRUE(in.good()) << name;
        // Reads the whole file in binary mode.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto [it, fresh] = iconOfPicture.emplace(bytes, name);
        EXPECT_TRUE(fresh) << name << " looks like " << it->second;
    }
}

TEST_F(ShippedCatalogue, ListItemsHaveTheirFormsAndHoldTheDefaults) {
    for (int k = 0; k < catalogue.size(); ++k) {
        TFormat& p = catalogue.Profile(k);
        SCOPED_TRACE(p.Name);
        for (const auto& item : SplitList(p.SizeList)) EXPECT_TRUE(IsSizeItem(item)) << item;
        for (const auto& item : SplitList(p.FrameRateList)) {
            // Frame rates and audio bitrates may be decimals; video bitrates and sample rates must
            // be whole numbers.
            EXPECT_TRUE(IsNumberWithUnit(item, " fps", true)) << item;
        }
        for (const auto& item : SplitList(p.VideoBitrateList)) {
            EXPECT_TRUE(IsNumberWithUnit(item, " kbps", false)) << item;
        }
        for (const auto& item : SplitList(p.AudioBitrateList)) {
            EXPECT_TRUE(IsNumberWithUnit(item, " kbps", true)) << item;
        }
        for (const auto& item : SplitList(p.SampleRateList)) {
            EXPECT_TRUE(IsNumberWithUnit(item, " Hz", false)) << item;
        }
        for (const auto& item : SplitList(p.ChannelList)) EXPECT_TRUE(IsChannelItem(item)) << item;
        // Encoder names must be non-empty and contain no space.
        for (const auto& list : {p.AudioEncoderList, p.VideoEncoderList}) {
            for (const auto& item : SplitList(list)) {
                EXPECT_FALSE(item.empty());
                EXPECT_EQ(item.find(' '), std::string::npos) << item;
            }
        }

        // Showing a task that took the profile selects every default in its
        // own list (the resolution without falling back to the last item).
        TTree task;
        task.HasVideo = true;
        task.Duration = 1000000;
        // The profile is applied together with its index k.
        ASSERT_TRUE(ApplyProfileToTask(task, p, k));
        const TaskParameterView view = ShowTaskParameters(task, catalogue, ParameterFill::Refill);
        if (p.IsVideo()) {
            // The picture size must be selected by its exact text; for the other lists any
            // selection will do, and the expected default's text is printed on failure.
            EXPECT_EQ(view.Video_size.SelectedText(), ResolutionText(p.Width, p.Height));
            EXPECT_TRUE(view.video_quality.HasSelection()) << VideoBitrateText(p.VideoBitrate);
            EXPECT_TRUE(view.Video_FrameRate.HasSelection()) << FrameRateText(p.FrameRate);
            EXPECT_TRUE(view.Video_Encoder.HasSelection()) << p.VideoEncoder;
        }
        EXPECT_TRUE(view.audio_quality.HasSelection()) << AudioBitrateText(p.AudioBitrate);
        EXPECT_TRUE(view.Audio_SampleRate.HasSelection()) << SampleRateText(p.SampleRate);
        EXPECT_TRUE(view.Channels.HasSelection()) << ChannelText(p.Channels);
        EXPECT_TRUE(view.Audio_Encoder.HasSelection()) << p.AudioEncoder;
    }
}

TEST_F(ShippedCatalogue, EveryProfileNameIsUnique) {
    std::set<std::string> names;
    // insert returns false in .second for a name already seen.
    for (const TFormat& p : catalogue.profiles()) EXPECT_TRUE(names.insert(p.Name).second) << p.Name;
}

}  // namespace
}  // namespace tessary
