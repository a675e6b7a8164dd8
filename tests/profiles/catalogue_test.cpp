/*
 * Exercises Catalogue's reading and saving of conversion profiles. Lines and Catalog build
 * catalogue text in the positional layout the reader expects, and Parse passes it to
 * Catalogue::ParseCatalogueText. The reader tests check field values, optional lines, line ends,
 * the end line, category sorting and renumbering, and that each malformed catalogue case is
 * refused as a whole. The load and save tests write format.dat and User.ini into a TempDir.
 * User.ini sections Save_1 to Save_20 hold user profiles that load after the catalogue, each built
 * on the catalogue profile named by its Index, and a save puts the newest in Save_1 and shifts the
 * others down.
 */
#include "profiles/catalogue.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_dir.h"

namespace tessary {
namespace {

// Text of one generated profile. The defaults make a profile the reader accepts, so each test
// changes only the fields it checks. Values are strings so a test can also write text that is no
// number, such as "wide" or an empty height.
struct ProfileText {
    std::string id = "1";
    std::string extension = ".mp4";
    std::string kind = "";
    std::string icon = "ICONMP4";
    std::string category = "1";
    std::string name = "MP4 Video";
    // Lines placed after the channel list and after the zoom line.
    std::vector<std::string> afterLists;
    std::vector<std::string> afterZoom;
    std::string width = "640";
    std::string height = "480";
    // Written as the frame rate times a thousand: "25000" reads back as 25.0 and "29970" as 29.97.
    std::string frameRate = "25000";
};

// One profile in the shipped layout, lines separated by `eol`.
std::string Lines(const ProfileText& p, const std::string& eol = "\n") {
    // Lines are read by position, not by tag. Counting the Product line as 1, Name is 2, Group 3,
    // Description 4, the six lists 5 to 10, Defaults 11, Width 12, Zoom 22 and </Product> 24 when
    // no optional lines are added. The Group and "<x/>" lines fill positions whose text no test
    // checks.
    std::vector<std::string> lines = {
        "<Product Id=\"" + p.id + "\" Extension=\"" + p.extension + "\" Kind=\"" + p.kind +
            "\" Icon=\"" + p.icon + "\" Category=\"" + p.category + "\">",
        "\t<Name>" + p.name + "</Name>",
        "\t<Group>ignored</Group>",
        "\t<Description>Plays everywhere</Description>",
        "\t<SizeList>320*240,640*480,Keep Original</SizeList>",
        "\t<FrameRateList>25 fps,29.97 fps</FrameRateList>",
        "\t<VideoBitrateList>800 kbps,1200 kbps</VideoBitrateList>",
        "\t<AudioBitrateList>96 kbps,128 kbps</AudioBitrateList>",
        "\t<SampleRateList>44100 Hz,48000 Hz</SampleRateList>",
        "\t<ChannelList>1 Channel Mono,2 Channels Stereo</ChannelList>",
    };
    // Optional lines go between ChannelList and Defaults in exactly the order given, so a test can
    // also write them in an order the reader does not expect.
    lines.insert(lines.end(), p.afterLists.begin(), p.afterLists.end());
    const std::vector<std::string> rest = {
        "\t<Defaults>",
        "\t<Width>" + p.width + "</Width>",
        "\t<x/>",
        "\t<Height>" + p.height + "</Height>",
        "\t<VideoBitrate>1200000</VideoBitrate>",
        "\t<FrameRate>" + p.frameRate + "</FrameRate>",
        "\t<SampleRate>44100</SampleRate>",
        "\t<AudioBitrate>128000</AudioBitrate>",
        "\t<Channels>2</Channels>",
        "\t<Interpolation>3</Interpolation>",
        "\t<ResizeStyle>4</ResizeStyle>",
        "\t<Zoom>5</Zoom>",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    // Optional lines go after Zoom and before the closing Defaults line, again in the given order.
    lines.insert(lines.end(), p.afterZoom.begin(), p.afterZoom.end());
    lines.push_back("\t</Defaults>");
    lines.push_back("</Product>");
    std::string text;
    // Every line ends with eol, the last one included, so each generated text ends with a line
    // break of the chosen kind.
    for (const auto& line : lines) text += line + eol;
    return text;
}

// A full catalogue is a first line the reader does not use, then the profiles, then the end line.
// The trailing "</Products>" comes after the end line and is never read.
std::string Catalog(const std::vector<ProfileText>& profiles, const std::string& eol = "\n") {
    std::string text = "<Products>" + eol;
    for (const auto& p : profiles) text += Lines(p, eol);
    return text + "<Product End=\"true\"></Product>" + eol + "</Products>" + eol;
}

// Parses text with Catalogue::ParseCatalogueText. Without a result pointer, any failure is
// reported as a test failure that carries the detail text. With one, the status is handed back and
// the caller checks it.
std::vector<TFormat> Parse(const std::string& text, CatalogueLoadResult* result = nullptr) {
    std::vector<TFormat> profiles;
    const auto r = Catalogue::ParseCatalogueText(text, &profiles);
    if (result) *result = r;
    EXPECT_TRUE(r.ok() || result) << r.detail;
    return profiles;
}

TEST(CatalogueReader, ReadsEveryFieldOfAPlainProfile) {
    ProfileText p;
    // A trailing blank, to show that values are kept as written and are not trimmed.
    p.kind = "PS3 ";
    const auto profiles = Parse(Catalog({p}));
    ASSERT_EQ(profiles.size(), 1u);
    const TFormat& f = profiles[0];
    EXPECT_EQ(f.Id, 1);
    EXPECT_EQ(f.Extension, ".mp4");
    EXPECT_EQ(f.Kind, "PS3 ");
    EXPECT_EQ(f.Icon, "ICONMP4");
    EXPECT_EQ(f.Category, 1);
    EXPECT_EQ(f.Name, "MP4 Video");
    EXPECT_EQ(f.Description, "Plays everywhere");
    EXPECT_EQ(f.SizeList, "320*240,640*480,Keep Original");
    EXPECT_EQ(f.FrameRateList, "25 fps,29.97 fps");
    EXPECT_EQ(f.VideoBitrateList, "800 kbps,1200 kbps");
    EXPECT_EQ(f.AudioBitrateList, "96 kbps,128 kbps");
    EXPECT_EQ(f.SampleRateList, "44100 Hz,48000 Hz");
    EXPECT_EQ(f.ChannelList, "1 Channel Mono,2 Channels Stereo");
    EXPECT_EQ(f.Width, 640);
    EXPECT_EQ(f.Height, 480);
    EXPECT_EQ(f.VideoBitrate, 1200000);
    EXPECT_EQ(f.FrameRate, 25.0);  // 25000 gives exactly 25
    EXPECT_EQ(f.SampleRate, 44100);
    EXPECT_EQ(f.AudioBitrate, 128000);
    EXPECT_EQ(f.Channels, 2);
    EXPECT_EQ(f.Interpolation, 3);
    EXPECT_EQ(f.ResizeStyle, 4);
    EXPECT_EQ(f.Zoom, 5);
    // No encoder, norm or formate lines: empty and zero.
    EXPECT_EQ(f.AudioEncoderList, "");
    EXPECT_EQ(f.VideoEncoderList, "");
    EXPECT_EQ(f.AudioEncoder, "");
    EXPECT_EQ(f.VideoEncoder, "");
    EXPECT_EQ(f.Norm, 0);
    EXPECT_EQ(f.Formate, 0);
}

// The stored number is the rate times a thousand. The double comparison allows for rounding, since
// neither 29.97 nor 23.976 is exact in binary.
TEST(CatalogueReader, FrameRateIsStoredTimesAThousand) {
    ProfileText p;
    p.frameRate = "29970";
    EXPECT_DOUBLE_EQ(Parse(Catalog({p}))[0].FrameRate, 29.97);
    p.frameRate = "23976";
    EXPECT_DOUBLE_EQ(Parse(Catalog({p}))[0].FrameRate, 23.976);
}

TEST(CatalogueReader, ReadsOptionalLinesInOrder) {
    ProfileText p;
    p.afterLists = {"\t<AudioEnclist>aac,mp3</AudioEnclist>", "\t<VideoEnclist>x264,mpeg4</VideoEnclist>"};
    p.afterZoom = {"\t<AudioEncoder>aac</AudioEncoder>", "\t<VideoEncoder>x264</VideoEncoder>",
                   "\t<Norm>1</Norm>", "\t<Formate>7</Formate>"};
    // A second, plain profile follows. Parse requires success, so that profile must be read from
    // the right line after the four optional lines are taken.
    const TFormat f = Parse(Catalog({p, ProfileText{}}))[0];
    EXPECT_EQ(f.AudioEncoderList, "aac,mp3");
    EXPECT_EQ(f.VideoEncoderList, "x264,mpeg4");
    EXPECT_EQ(f.Width, 640);
    EXPECT_EQ(f.AudioEncoder, "aac");
    EXPECT_EQ(f.VideoEncoder, "x264");
    EXPECT_EQ(f.Norm, 1);
    EXPECT_EQ(f.Formate, 7);
}

TEST(CatalogueReader, EmptyElementLinesReadLikeAbsentOnes) {
    ProfileText with;
    // Self-closing lines still take up their positions. The first profile's Width, Height and Zoom
    // and the second profile's Name show that nothing is read out of place.
    with.afterLists = {"\t<AudioEnclist/>", "\t<VideoEnclist/>"};
    with.afterZoom = {"\t<AudioEncoder/>", "\t<VideoEncoder/>"};
    ProfileText second;
    second.id = "2";
    second.name = "Second";
    const auto profiles = Parse(Catalog({with, second}));
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].AudioEncoderList, "");
    EXPECT_EQ(profiles[0].VideoEncoderList, "");
    EXPECT_EQ(profiles[0].Width, 640);
    EXPECT_EQ(profiles[0].Height, 480);
    EXPECT_EQ(profiles[0].Zoom, 5);
    EXPECT_EQ(profiles[1].Name, "Second");
}

TEST(CatalogueReader, VideoListBeforeAudioListShiftsTheAudioLineIntoLineEleven) {
    // The reader tests the optional lines in their fixed order: the video
    // list is consumed, and the audio list line then stands where line 11
    // (ignored) is read, so the profile has no audio list and the following
    // lines are read one position earlier than they were written.
    ProfileText p;
    // The video list comes first and the audio list second, which is the reverse of the order the
    // reader tests them in.
    p.afterLists = {"\t<VideoEnclist>x264</VideoEnclist>", "\t<AudioEnclist>aac</AudioEnclist>"};
    CatalogueLoadResult result;
    const auto profiles = Parse(Catalog({p}), &result);
    // "<Defaults>" becomes the Width line: not a whole number, so the whole
    // catalogue is refused rather than read out of place.
    EXPECT_EQ(result.status, CatalogueStatus::NotAnInteger);
    EXPECT_TRUE(profiles.empty());

    // Written with the positions that reading implies, the profile loads.
    std::string text = "<Products>\n" + Lines(p);
    const std::string defaultsLine = "\t<Defaults>\n";
    text.erase(text.find(defaultsLine), defaultsLine.size());
    // Lines writes no end line of its own, so one is appended after the profile.
    text += "<End></Product>\n";
    const auto shifted = Parse(text, &result);
    ASSERT_TRUE(result.ok()) << result.detail;
    EXPECT_EQ(shifted[0].VideoEncoderList, "x264");
    // The audio list line sat in the ignored position 11, so its value is lost.
    EXPECT_EQ(shifted[0].AudioEncoderList, "");
    EXPECT_EQ(shifted[0].Width, 640);
    EXPECT_EQ(shifted[0].Zoom, 5);
}

TEST(CatalogueReader, ElementValueRules) {
    ProfileText p;
    p.name = "A<b>c";  // the value ends at the next "<"
    auto text = Catalog({p});
    EXPECT_EQ(Parse(text)[0].Name, "A");
    // No "<" after the first ">": an empty value.
    text.replace(text.find("\t<Description>Plays everywhere</Description>"),
                 std::string("\t<Description>Plays everywhere</Description>").size(),
                 "   <Description>open");
    EXPECT_EQ(Parse(text)[0].Description, "");
}

TEST(CatalogueReader, LineEndsOfEveryKind) {
    ProfileText a;
    ProfileText b;
    b.name = "B";
    // Profile b's Name and Zoom lie far into the text, so a line end counted wrongly, such as
    // "\r\n" taken as two breaks, would shift these values.
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        const auto profiles = Parse(Catalog({a, b}, eol));
        ASSERT_EQ(profiles.size(), 2u);
        EXPECT_EQ(profiles[1].Name, "B");
        EXPECT_EQ(profiles[1].Zoom, 5);
    }
    // A byte-order mark does not disturb the ignored first line.
    EXPECT_EQ(Parse("\xEF\xBB\xBF" + Catalog({a})).size(), 1u);
}

TEST(CatalogueReader, StopsAtTheEndLineAndReadsNothingAfterIt) {
    ProfileText a;
    // Text after the end line that is not profile text. Parse's success check shows it is left
    // unread.
    std::string text = Catalog({a}) + "garbage that is never read\n";
    // The profile's own closing line (line 24) is not taken as the end.
    const auto profiles = Parse(text);
    EXPECT_EQ(profiles.size(), 1u);
}

TEST(CatalogueReader, StableSortByCategoryAndRenumbering) {
    // With categories 5,1,5,1,5, a stable sort puts the 1s first in file order (P1, P3), then the
    // 5s (P0, P2, P4). The 5s are renumbered to 2, one above the group before them.
    std::vector<ProfileText> ps(5);
    const char* categories[] = {"5", "1", "5", "1", "5"};
    for (int i = 0; i < 5; ++i) {
        ps[static_cast<std::size_t>(i)].id = std::to_string(i);
        ps[static_cast<std::size_t>(i)].name = "P" + std::to_string(i);
        ps[static_cast<std::size_t>(i)].category = categories[i];
    }
    const auto profiles = Parse(Catalog(ps));
    std::vector<std::string> names;
    std::vector<int> cats;
    for (const auto& f : profiles) {
        names.push_back(f.Name);
        cats.push_back(f.Category);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"P1", "P3", "P0", "P2", "P4"}));
    EXPECT_EQ(cats, (std::vector<int>{1, 1, 2, 2, 2}));

    // Categories that are already consecutive, 1 and 2, stay within 1 and 2.
    ps[0].category = "2";
    ps[2].category = "2";
    ps[4].category = "2";
    for (const auto& f : Parse(Catalog(ps))) EXPECT_TRUE(f.Category == 1 || f.Category == 2);

    // A lowest category other than 1: the groups still stay apart, each
    // later one numbered after the one before.
    const struct {
        std::vector<const char*> file;
        std::vector<int> read;
    } cases[] = {{{"2", "3", "2", "3", "3"}, {2, 2, 3, 3, 3}},
                 {{"3", "9", "3", "4", "9"}, {3, 3, 4, 5, 5}},
                 {{"0", "1", "2", "1", "0"}, {0, 0, 1, 1, 2}}};
    // Traced: 3,9,3,4,9 sorts to 3,3,4,9,9. The lowest group keeps 3, 4 is already one above it,
    // and 9 becomes 5. With 0,1,2,1,0 the lowest is 0 and only the order changes.
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < 5; ++i) ps[i].category = c.file[i];
        std::vector<int> read;
        for (const auto& f : Parse(Catalog(ps))) read.push_back(f.Category);
        EXPECT_EQ(read, c.read) << c.file[0];
    }
}

TEST(CatalogueReader, MalformedCataloguesAreRefusedAsAWhole) {
    ProfileText good;
    const std::string valid = Catalog({good, good});
    // Each case must fail with its own status and a non-empty detail and hand back no profiles, so
    // none of these cases returns a partly read catalogue.
    struct Case {
        const char* what;
        std::string text;
        CatalogueStatus status;
    };
    ProfileText badWidth;
    badWidth.width = "wide";
    ProfileText badCategory;
    badCategory.category = "x";
    ProfileText overflow;
    // Two to the 32nd does not fit in 32 bits, so it is refused as NotAnInteger, like text that is
    // no number.
    overflow.height = "4294967296";
    ProfileText badNorm;
    // Placed after Zoom, where the optional Norm line is read.
    badNorm.afterZoom = {"<Norm>PAL</Norm>"};
    // A Product line without the Kind value, so it holds four quoted values where the generated
    // line has five.
    const std::string firstLineShort =
        "<Products>\n<Product Id=\"1\" Extension=\".mp4\" Icon=\"ICONMP4\" Category=\"1\">\n";
    // The truncated cases cut the valid text just before the end line or the Zoom line, so the
    // lines run out before reading is done. "four quoted values" joins the short first line to the
    // rest of a good profile.
    const std::vector<Case> cases = {
        {"empty file", "", CatalogueStatus::LinesRunOut},
        {"only a first line", "<Products>\n", CatalogueStatus::LinesRunOut},
        {"no end line", valid.substr(0, valid.find("<Product End")), CatalogueStatus::LinesRunOut},
        {"lines end inside a profile", valid.substr(0, valid.find("\t<Zoom>")),
         CatalogueStatus::LinesRunOut},
        {"width not a number", Catalog({good, badWidth}), CatalogueStatus::NotAnInteger},
        {"category not a number", Catalog({badCategory}), CatalogueStatus::NotAnInteger},
        {"beyond 32 bits", Catalog({overflow}), CatalogueStatus::NotAnInteger},
        {"norm not a number", Catalog({badNorm}), CatalogueStatus::NotAnInteger},
        {"four quoted values", firstLineShort + Lines(good).substr(Lines(good).find('\n') + 1),
         CatalogueStatus::FirstLineShort},
        {"no profile", "<Products>\n<End></Product>\n", CatalogueStatus::NoProfile},
    };
    for (const auto& c : cases) {
        std::vector<TFormat> profiles;
        // Called directly rather than through Parse, which would add its own expectation of
        // success.
        const auto result = Catalogue::ParseCatalogueText(c.text, &profiles);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.detail;
        EXPECT_FALSE(result.detail.empty()) << c.what;
        EXPECT_TRUE(profiles.empty()) << c.what;
    }
}

TEST(CatalogueLoad, MissingOrBrokenFileLeavesTheCatalogueAsItWas) {
    TempDir dir;
    Catalogue catalogue;
    // Neither file exists. The catalogue stays empty, and CatalogueLast, the index of the last
    // catalogue profile, is -1.
    auto result = catalogue.Load(dir / "format.dat", dir / "User.ini");
    EXPECT_EQ(result.status, CatalogueStatus::FileMissing);
    EXPECT_EQ(catalogue.size(), 0);
    EXPECT_EQ(catalogue.CatalogueLast(), -1);

    // A directory where the file should be: the path exists but cannot be read as a file.
    std::filesystem::create_directory(dir / "folder.dat");
    EXPECT_EQ(catalogue.Load(dir / "folder.dat", dir / "User.ini").status,
              CatalogueStatus::Unreadable);

    dir.Write("format.dat", Catalog({ProfileText{}}));
    ASSERT_TRUE(catalogue.Load(dir / "format.dat", dir / "User.ini").ok());
    EXPECT_EQ(catalogue.size(), 1);
    // With one profile, CatalogueLast is 0.
    EXPECT_EQ(catalogue.CatalogueLast(), 0);

    ProfileText bad;
    // An empty Height in the third profile.
    bad.height = "";
    dir.Write("broken.dat", Catalog({ProfileText{}, ProfileText{}, bad}));
    result = catalogue.Load(dir / "broken.dat", dir / "User.ini");
    EXPECT_EQ(result.status, CatalogueStatus::NotAnInteger);
    // The result names the line where reading failed.
    EXPECT_GT(result.line, 0);
    // The failed load keeps the one profile from the earlier load.
    EXPECT_EQ(catalogue.size(), 1);
}

// Eight catalogue profiles, indexes 0 to 7, with Ids 100 to 107 and their own name, icon and
// extension. A user profile's copied fields therefore show which base it was built on.
class UserProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<ProfileText> ps(8);
        for (int i = 0; i < 8; ++i) {
            auto& p = ps[static_cast<std::size_t>(i)];
            p.id = std::to_string(100 + i);
            p.name = "Catalogue " + std::to_string(i);
            p.icon = "ICON" + std::to_string(i);
            p.extension = ".e" + std::to_string(i);
        }
        dir.Write("format.dat", Catalog(ps));
    }
    // Loads both files from the test's folder. Each call gives a fresh Catalogue, as a new start
    // would.
    Catalogue Load() {
        Catalogue catalogue;
        const auto result = catalogue.Load(dir / "format.dat", dir / "User.ini");
        EXPECT_TRUE(result.ok()) << result.detail;
        return catalogue;
    }
    // Temporary folder that holds format.dat and, once a test writes it, User.ini.
    TempDir dir;
};

TEST_F(UserProfiles, AppendedAfterTheCatalogueWithTheirBaseProfile) {
    // Save_1 builds on catalogue profile 7 and Save_2 has Index -1, so it is skipped. Save_3 names
    // an index past the catalogue, Save_4 is absent, and Save_5 writes its frame rate with a
    // decimal comma.
    dir.Write("User.ini",
              "[Save_1]\nIndex=7\nName=Mine\ncategoryid=3\nWidth=320\nHeight=240\n"
              "Video_Bitrate=500000\nFrame_Rate=29.97\nSample_Rate=22050\nAudio_Bitrate=64000\n"
              "Channels=1\nInterpolation=0\nResizeStyle=0\nZoom=0\nAudioEncoder=mp3\n"
              "VideoEncoder=xvid\nNorm=0\nFormate=0\n"
              "[Save_2]\nIndex=-1\nName=Skipped\n"
              "[Save_3]\nIndex=99\nName=Orphan\ncategoryid=3\nWidth=176\n"
              "[Save_5]\nIndex=0\nName=Comma\nFrame_Rate=23,976\n");
    Catalogue catalogue = Load();
    // 8 catalogue profiles plus the 3 sections loaded give 11.
    ASSERT_EQ(catalogue.CatalogueLast(), 7);
    ASSERT_EQ(catalogue.size(), 11);

    // User profiles follow the catalogue in section order: Save_1 at 8, Save_3 at 9 and Save_5 at
    // 10.
    const TFormat& mine = catalogue.Profile(8);
    EXPECT_EQ(mine.Name, "Mine");
    // Icon, extension, Id, description and lists come from base profile 7; the values come from
    // the section.
    EXPECT_EQ(mine.Icon, "ICON7");
    EXPECT_EQ(mine.Extension, ".e7");
    EXPECT_EQ(mine.Id, 107);
    EXPECT_EQ(mine.Description, "Plays everywhere");
    EXPECT_EQ(mine.SizeList, "320*240,640*480,Keep Original");
    EXPECT_EQ(mine.Category, 3);
    EXPECT_EQ(mine.Width, 320);
    EXPECT_EQ(mine.VideoBitrate, 500000);
    EXPECT_DOUBLE_EQ(mine.FrameRate, 29.97);
    EXPECT_EQ(mine.SampleRate, 22050);
    EXPECT_EQ(mine.Channels, 1);
    EXPECT_EQ(mine.AudioEncoder, "mp3");
    EXPECT_EQ(mine.VideoEncoder, "xvid");
    EXPECT_TRUE(catalogue.IsUserProfile(8));
    EXPECT_FALSE(catalogue.IsUserProfile(7));

    // Index outside the catalogue: only the values read, the rest defaults.
    const TFormat& orphan = catalogue.Profile(9);
    EXPECT_EQ(orphan.Name, "Orphan");
    EXPECT_EQ(orphan.Icon, "");
    EXPECT_EQ(orphan.SizeList, "");
    EXPECT_EQ(orphan.Width, 176);
    EXPECT_EQ(orphan.Height, -1);
    EXPECT_EQ(orphan.FrameRate, -1);
    EXPECT_EQ(orphan.Norm, -1);

    EXPECT_EQ(catalogue.Profile(10).Name, "Comma");
    EXPECT_DOUBLE_EQ(catalogue.Profile(10).FrameRate, 23.976);
    // Category is taken from the section, not from the base. With no categoryid it is -1, even
    // though base 0 has category 1.
    EXPECT_EQ(catalogue.Profile(10).Category, -1);

    // One link per section, with Save_1 at [0]. Each link holds the profile index loaded from that
    // section, or -1 for a section that is skipped or absent.
    const auto links = catalogue.UserSectionLinks();
    EXPECT_EQ(links[0], 8);
    EXPECT_EQ(links[1], -1);
    EXPECT_EQ(links[2], 9);
    EXPECT_EQ(links[3], -1);
    EXPECT_EQ(links[4], 10);
    // One entry per loaded user profile, with its section number and profile index.
    const auto entries = catalogue.UserDefinedEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Mine");
    EXPECT_EQ(entries[2].section, 5);
    EXPECT_EQ(entries[2].index, 10);
}

TEST_F(UserProfiles, EncoderListsBecomeDefaultWhenShown) {
    Catalogue catalogue = Load();
    catalogue.Profile(0).AudioEncoderList = "mp3,aac";
    // An encoder list with content is kept; an empty one is set to "Default".
    catalogue.UseDefaultEncoderLists(0);
    EXPECT_EQ(catalogue.Profile(0).AudioEncoderList, "mp3,aac");
    EXPECT_EQ(catalogue.Profile(0).VideoEncoderList, "Default");
    catalogue.UseDefaultEncoderLists(99);  // no such profile: nothing happens
}

// A task to be saved. ProfileIndex picks the catalogue profile it builds on, and most values
// differ from the catalogue defaults so a test can see which ones were written.
TTree SavedTarget(int profileIndex, int width, double frameRate) {
    TTree task;
    task.ProfileIndex = profileIndex;
    task.Width = width;
    task.Height = 240;
    task.VideoBitrate = 768000;
    task.FrameRate = frameRate;
    task.SampleRate = 44100;
    task.AudioBitrate = 96000;
    task.Channels = 2;
    task.Interpolation = 1;
    task.ResizeStyle = 2;
    task.Zoom = 3;
    task.AudioEncoder = "aac";
    task.VideoEncoder = "x264";
    task.Norm = 1;
    task.Formate = 4;
    return task;
}

TEST_F(UserProfiles, FirstSaveWritesTwentySections) {
    Catalogue catalogue = Load();
    // There are eight catalogue profiles, so the first user profile lands at index 8. The name
    // keeps its leading and trailing blanks.
    const int index = catalogue.SaveUserProfile(SavedTarget(2, 320, 29.97), "  My phone ");
    ASSERT_EQ(index, 8);
    const TFormat& saved = catalogue.Profile(index);
    EXPECT_EQ(saved.Name, "  My phone ");
    EXPECT_EQ(saved.Category, 3);
    EXPECT_EQ(saved.Icon, "ICON2");
    EXPECT_EQ(saved.Width, 320);
    EXPECT_EQ(saved.VideoEncoder, "x264");
    EXPECT_EQ(catalogue.UserSectionLinks()[0], 8);

    // After a first save the file holds Save_1 to Save_20. Every section but the first carries
    // Index -1, which loading skips.
    IniFile ini(dir / "User.ini");
    for (int n = 1; n <= 20; ++n) {
        EXPECT_TRUE(ini.SectionExists(UserSectionName(n))) << n;
        if (n > 1) {
            EXPECT_EQ(ini.ReadInteger(UserSectionName(n), "Index", 0), -1) << n;
        }
    }
    EXPECT_EQ(ini.ReadInteger("Save_1", "Index", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Save_1", "categoryid", -1), 3);
    EXPECT_EQ(ini.ReadInteger("Save_1", "Video_Bitrate", -1), 768000);
    // No User.ini.saving file is left in the folder after the save.
    EXPECT_FALSE(std::filesystem::exists(dir / "User.ini.saving"));

    // The next start reads the same profile back.
    Catalogue next = Load();
    ASSERT_EQ(next.size(), 9);
    const TFormat& read = next.Profile(8);
    EXPECT_EQ(read.Name, "  My phone ");
    EXPECT_EQ(read.Icon, "ICON2");
    EXPECT_DOUBLE_EQ(read.FrameRate, 29.97);
    EXPECT_EQ(read.SampleRate, 44100);
    EXPECT_EQ(read.AudioBitrate, 96000);
    EXPECT_EQ(read.Channels, 2);
    EXPECT_EQ(read.Interpolation, 1);
    EXPECT_EQ(read.ResizeStyle, 2);
    EXPECT_EQ(read.Zoom, 3);
    EXPECT_EQ(read.AudioEncoder, "aac");
    EXPECT_EQ(read.Norm, 1);
    EXPECT_EQ(read.Formate, 4);
}

TEST_F(UserProfiles, LaterSavesShiftSectionsAndTheTwentyFirstDropsTheOldest) {
    Catalogue catalogue = Load();
    ASSERT_EQ(catalogue.SaveUserProfile(SavedTarget(1, 100, 29.97), "first"), 8);
    for (int i = 2; i <= 21; ++i) {
        // The newest profile stands first after the catalogue, as the next
        // start reads it.
        std::vector<int> renumbered;
        EXPECT_EQ(catalogue.SaveUserProfile(SavedTarget(1, 100 + i, 25), "save " + std::to_string(i),
                                            &renumbered),
                  8);
        // One entry per profile before the save, plus one for the new record: 8 catalogue
        // profiles, i - 1 user profiles and 1 give 8 + i.
        ASSERT_EQ(renumbered.size(), static_cast<std::size_t>(8 + i));
        EXPECT_EQ(renumbered[7], 7);                      // catalogue profiles stay
        EXPECT_EQ(renumbered[8], 9);                      // the older ones move down
        if (i == 21) {
            EXPECT_EQ(renumbered[27], -1);  // the oldest falls out
        }
        EXPECT_EQ(renumbered.back(), 8);                  // the new record's place
        if (i == 20) {
            // "first" has moved down to the last section and kept its rate.
            IniFile ini(dir / "User.ini");
            EXPECT_EQ(ini.ReadString("Save_20", "Name", ""), "first");
            EXPECT_EQ(ini.ReadString("Save_20", "Frame_Rate", ""), "29.97");
        }
    }
    IniFile ini(dir / "User.ini");
    // Twenty-one saves go into twenty sections. "save 21" is in Save_1, "save 2" is in Save_20,
    // and "first" has fallen out.
    EXPECT_EQ(ini.ReadString("Save_1", "Name", ""), "save 21");
    EXPECT_EQ(ini.ReadString("Save_20", "Name", ""), "save 2");
    // Pushed out of the file, the profile leaves the catalogue; the others
    // stand where the next start puts them.
    ASSERT_EQ(catalogue.size(), 28);
    EXPECT_EQ(catalogue.Profile(8).Name, "save 21");
    const auto entries = catalogue.UserDefinedEntries();
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries.front().name, "save 21");
    // The newest profile is at index 8 and the oldest one kept is at 27, which is 8 + 19.
    EXPECT_EQ(entries.front().index, 8);
    EXPECT_EQ(entries.back().name, "save 2");
    EXPECT_EQ(entries.back().index, 27);

    // The next start: newest first, twenty profiles after the catalogue.
    Catalogue next = Load();
    ASSERT_EQ(next.size(), 28);
    EXPECT_EQ(next.Profile(8).Name, "save 21");
    EXPECT_EQ(next.Profile(27).Name, "save 2");
    // Width is 100 + 2, from the second save.
    EXPECT_EQ(next.Profile(27).Width, 102);
}

TEST_F(UserProfiles, SaveKeepsOtherContentAndOldSections) {
    // CRLF line ends, another section and no final line break. Loading reads one user profile
    // built on base 3.
    dir.Write("User.ini", "[Save_1]\r\nIndex=3\r\nName=Older\r\nFrame_Rate=23.976\r\n"
                          "[Other]\r\nKey=kept");  // no final line break
    Catalogue catalogue = Load();
    // 8 catalogue profiles plus 1 user profile.
    ASSERT_EQ(catalogue.size(), 9);
    ASSERT_EQ(catalogue.SaveUserProfile(SavedTarget(4, 320, 25), "Newer"), 8);
    IniFile ini(dir / "User.ini");
    EXPECT_EQ(ini.ReadString("Other", "Key", ""), "kept");
    EXPECT_EQ(ini.ReadString("Save_1", "Name", ""), "Newer");
    // The old profile moves from Save_1 to Save_2 with its Index and values, and the other section
    // is left as it was.
    EXPECT_EQ(ini.ReadInteger("Save_2", "Index", -1), 3);
    EXPECT_EQ(ini.ReadString("Save_2", "Name", ""), "Older");
    EXPECT_EQ(ini.ReadString("Save_2", "Frame_Rate", ""), "23.976");
    // Missing keys of the old section are written with their read defaults.
    EXPECT_EQ(ini.ReadInteger("Save_2", "Width", 0), -1);
    EXPECT_EQ(catalogue.UserSectionLinks()[0], 8);
    EXPECT_EQ(catalogue.UserSectionLinks()[1], 9);
    EXPECT_EQ(catalogue.Profile(9).Name, "Older");
    EXPECT_EQ(catalogue.UserSectionLinks()[2], -1);
}

TEST_F(UserProfiles, SaveIsRefusedWithoutACatalogueBaseOrAWritableFile) {
    Catalogue catalogue = Load();
    // Index -1 has no base, and index 8 is past the last catalogue profile (7). Both saves are
    // refused with -1 and no file is written.
    EXPECT_EQ(catalogue.SaveUserProfile(SavedTarget(-1, 320, 25), "none"), -1);
    EXPECT_EQ(catalogue.SaveUserProfile(SavedTarget(8, 320, 25), "user based"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "User.ini"));

    // A folder that cannot take the file: nothing changes in memory.
    const auto missingFolder = dir / "no such folder" / "User.ini";
    // The overload that takes a User.ini path. Its folder does not exist, so the write fails and
    // the catalogue keeps 8 profiles and no link.
    EXPECT_EQ(catalogue.SaveUserProfile(missingFolder, SavedTarget(1, 320, 25), "lost"), -1);
    EXPECT_EQ(catalogue.size(), 8);
    EXPECT_EQ(catalogue.UserSectionLinks()[0], -1);
}

// A User.ini that is there but cannot be read (here: no read permission, for
// a user other than its owner) is never written over with only the new
// profile: it keeps the profiles it holds.
TEST_F(UserProfiles, AnUnreadableUserIniIsNeverWrittenOver) {
    Catalogue catalogue = Load();
    const std::string held = "[Save_1]\r\nIndex=1\r\nName=Kept\r\n[Other]\r\nKey=1\r\n";
    dir.Write("User.ini", held);
    // The file gets no permissions at all, while the folder is opened to every user so that only
    // the file itself blocks the save.
    std::filesystem::permissions(dir / "User.ini", std::filesystem::perms::none);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const auto save = [&] { return catalogue.SaveUserProfile(SavedTarget(1, 320, 25), "new") == -1; };
    // File permissions do not stop root. Under root the save runs in a forked child that first
    // switches to group and user 65534. The child exits with 0 only if both switches succeed and
    // the save returns -1.
    if (geteuid() == 0) {
        const pid_t child = fork();
        // _exit ends the child without running exit handlers or test teardown inherited from the
        // parent.
        if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 && save() ? 0 : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
        EXPECT_TRUE(save());
    }
    // Read access is given back to the owner so the content can be compared.
    std::filesystem::permissions(dir / "User.ini", std::filesystem::perms::owner_read);
    // The file is unchanged byte for byte, including Save_1 and the other section.
    EXPECT_EQ(dir.Read("User.ini"), held);
}

}  // namespace
}  // namespace tessary
