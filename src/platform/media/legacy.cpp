/*
 * Turns names from an older generation of settings into today's: encoder names, the option lines
 * of a preset turned into one "x264-params" value, and old option names turned into LegacyOption
 * values. All three lookups walk the one table kTable and keep only the rows of their Kind.
 * Matching is a linear, case-sensitive comparison in which the first match wins. An unknown name
 * comes back unchanged, as false, or as LegacyOption::None.
 */
#include "platform/media/legacy.h"

#include <cstring>

namespace tessary::media {

namespace {

// Selects the lookup that a row of kTable belongs to.
enum class Kind { Encoder, PresetLine, Option };

// Every name of the older generation and what it is today, in one place.
//   Encoder:    old encoder name -> today's encoder name.
//   PresetLine: scope is the preset; old is the preset's option line as the
//               preset file had it; today is the libx264 setting that does the
//               same (key=value inside "x264-params").
//   Option:     old option name -> the LegacyOption it turns into (by name).
struct Row {
    Kind kind;
    // Only PresetLine rows use scope; it is empty in the others.
    const char* scope;
    const char* old;
    const char* today;
};

// Row order matters, since PresetLine rows are joined into x264-params in this order. Several old
// names may lead to the same name of today.
constexpr Row kTable[] = {
    {Kind::Encoder, "", "libfaac", "aac"},
    {Kind::Encoder, "", "faac", "aac"},
    {Kind::Encoder, "", "mp3", "libmp3lame"},
    {Kind::Encoder, "", "x264", "libx264"},
    {Kind::Encoder, "", "h264", "libx264"},
    {Kind::Encoder, "", "xvid", "libxvid"},
    {Kind::Encoder, "", "divx", "mpeg4"},
    // No encoder for Windows Media Video 9 / Audio 7 exists; the nearest do.
    {Kind::Encoder, "", "wmv3", "wmv2"},
    {Kind::Encoder, "", "wma7", "wmav2"},
    {Kind::Encoder, "", "mp2a", "mp2"},
    {Kind::Encoder, "", "vorbis", "libvorbis"},
    {Kind::Encoder, "", "theora", "libtheora"},
    {Kind::Encoder, "", "vp8", "libvpx"},
    {Kind::Encoder, "", "amr_nb", "aac"},
    {Kind::Encoder, "", "libopencore_amrnb", "aac"},

    {Kind::PresetLine, "libx264-default", "coder=1", "cabac=1"},
    {Kind::PresetLine, "libx264-default", "flags=+loop", "deblock=1"},
    {Kind::PresetLine, "libx264-default", "cmp=+chroma", "chroma-me=1"},
    {Kind::PresetLine, "libx264-default", "partitions=+parti8x8+parti4x4+partp8x8+partb8x8",
     "partitions=i8x8,i4x4,p8x8,b8x8"},
    {Kind::PresetLine, "libx264-default", "me_method=hex", "me=hex"},
    {Kind::PresetLine, "libx264-default", "subq=7", "subme=7"},
    {Kind::PresetLine, "libx264-default", "me_range=16", "merange=16"},
    {Kind::PresetLine, "libx264-default", "g=250", "keyint=250"},
    {Kind::PresetLine, "libx264-default", "keyint_min=25", "min-keyint=25"},
    {Kind::PresetLine, "libx264-default", "sc_threshold=40", "scenecut=40"},
    {Kind::PresetLine, "libx264-default", "i_qfactor=0.71", "ipratio=1.40845"},
    {Kind::PresetLine, "libx264-default", "b_strategy=1", "b-adapt=1"},
    {Kind::PresetLine, "libx264-default", "qcomp=0.6", "qcomp=0.6"},
    {Kind::PresetLine, "libx264-default", "qmin=10", "qpmin=10"},
    {Kind::PresetLine, "libx264-default", "qmax=51", "qpmax=51"},
    {Kind::PresetLine, "libx264-default", "qdiff=4", "qpstep=4"},
    {Kind::PresetLine, "libx264-default", "bf=3", "bframes=3"},
    {Kind::PresetLine, "libx264-default", "refs=3", "ref=3"},
    {Kind::PresetLine, "libx264-default", "directpred=1", "direct=spatial"},
    {Kind::PresetLine, "libx264-default", "trellis=1", "trellis=1"},
    {Kind::PresetLine, "libx264-default", "flags2=+mixed_refs", "mixed-refs=1"},
    {Kind::PresetLine, "libx264-default", "flags2=+wpred", "weightb=1"},
    {Kind::PresetLine, "libx264-default", "flags2=+dct8x8", "8x8dct=1"},
    {Kind::PresetLine, "libx264-default", "flags2=+fastpskip", "fast-pskip=1"},
    {Kind::PresetLine, "libx264-default", "flags2=+mbtree", "mbtree=1"},
    {Kind::PresetLine, "libx264-default", "wpredp=2", "weightp=2"},

    {Kind::Option, "", "croptop", "CropTop"},
    {Kind::Option, "", "cropbottom", "CropBottom"},
    {Kind::Option, "", "cropleft", "CropLeft"},
    {Kind::Option, "", "cropright", "CropRight"},
    {Kind::Option, "", "padtop", "PadTop"},
    {Kind::Option, "", "padbottom", "PadBottom"},
    {Kind::Option, "", "padleft", "PadLeft"},
    {Kind::Option, "", "padright", "PadRight"},
    {Kind::Option, "", "padcolor", "PadColor"},
    {Kind::Option, "", "vn", "NoVideo"},
    {Kind::Option, "", "an", "NoAudio"},
    {Kind::Option, "", "sn", "NoSubtitles"},
};

// Turns the today text of an Option row into its LegacyOption; both texts must match exactly for
// the lookup to succeed.
struct OptionName {
    const char* name;
    LegacyOption option;
};
constexpr OptionName kOptionNames[] = {
    {"CropTop", LegacyOption::CropTop},       {"CropBottom", LegacyOption::CropBottom},
    {"CropLeft", LegacyOption::CropLeft},     {"CropRight", LegacyOption::CropRight},
    {"PadTop", LegacyOption::PadTop},         {"PadBottom", LegacyOption::PadBottom},
    {"PadLeft", LegacyOption::PadLeft},       {"PadRight", LegacyOption::PadRight},
    {"PadColor", LegacyOption::PadColor},     {"NoVideo", LegacyOption::NoVideo},
    {"NoAudio", LegacyOption::NoAudio},       {"NoSubtitles", LegacyOption::NoSubtitles},
};

}  // namespace

// Example: "h264" gives "libx264", while "libx264" and any unknown name come back as they are.
std::string TodaysEncoderName(const std::string& name) {
    for (const Row& row : kTable) {
        if (row.kind == Kind::Encoder && name == row.old) return row.today;
    }
    return name;
}

// Every row of the preset is joined with ':' in table order, so its first two rows give
// "cabac=1:deblock=1". One pair is appended without clearing options. An unknown preset leaves
// options untouched and returns false.
bool PresetOptions(const std::string& preset, std::vector<std::pair<std::string, std::string>>& options) {
    std::string x264;
    bool known = false;
    for (const Row& row : kTable) {
        if (row.kind != Kind::PresetLine || preset != row.scope) continue;
        known = true;
        if (!x264.empty()) x264 += ':';
        x264 += row.today;
    }
    if (known) options.emplace_back("x264-params", x264);
    return known;
}

// Works in two steps, from the old name to the row's today text and from that text to the enum.
// Example: "vn" gives "NoVideo" and then LegacyOption::NoVideo.
LegacyOption LegacyOptionOf(const std::string& name) {
    for (const Row& row : kTable) {
        if (row.kind != Kind::Option || name != row.old) continue;
        for (const OptionName& option : kOptionNames) {
            if (std::strcmp(option.name, row.today) == 0) return option.option;
        }
    }
    return LegacyOption::None;
}

}  // namespace tessary::media
