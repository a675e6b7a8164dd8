// The windows load their pictures and the completion sound by name; every one
// of them must be in data/ with the size the windows lay out.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One expected picture: its path below data/pictures and the pixel size its PNG header must state.
struct Expected {
    std::string path; // below data/pictures
    int width;
    int height;
};

// The source tree root comes from the TESSARY_SOURCE_DIR macro.
std::string picturesDir() { return std::string(TESSARY_SOURCE_DIR) + "/data/pictures/"; }

// Width and height from a PNG file's header; {-1, -1} when it is not a PNG.
std::array<int, 2> pngSize(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 24> head{};
    // The first 24 bytes hold the eight-byte PNG signature, the first chunk's four-byte length and
    // four-byte type, then the width and the height; a shorter or missing file gives {-1, -1}.
    if (!in.read(reinterpret_cast<char *>(head.data()), head.size()))
        return {-1, -1};
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (int i = 0; i < 8; ++i)
        if (head[i] != signature[i])
            return {-1, -1};
    // A PNG must begin with the IHDR chunk, whose type sits at offset 12, after the signature and
    // the length.
    if (std::string(reinterpret_cast<const char *>(&head[12]), 4) != "IHDR")
        return {-1, -1};
    // PNG stores integers big-endian, so the bytes 00 00 01 C2 give 450.
    auto be32 = [&](int at) {
        return static_cast<int>((std::uint32_t(head[at]) << 24) | (std::uint32_t(head[at + 1]) << 16) |
                                (std::uint32_t(head[at + 2]) << 8) | std::uint32_t(head[at + 3]));
    };
    return {be32(16), be32(20)};
}

std::vector<Expected> expectedPictures()
{
    std::vector<Expected> list;
    const char *profiles[] = {
        "ICON3GP", "ICON3GP2", "ICONAAC", "ICONAC3", "ICONAIFF", "ICONANDROIDPHONE", "ICONAPE",
        "ICONAPPLETV", "ICONARCHOS", "ICONASF", "ICONAV", "ICONAVI", "ICONBLACKBERRY", "ICONDELL",
        "ICONDROID", "ICONDV", "ICONF4V", "ICONFLAC", "ICONFLV", "ICONGPHONE", "ICONHDASF", "ICONHDAVI",
        "ICONHDMOV", "ICONHDMP4", "ICONHDMPG", "ICONHDTS", "ICONHDVOB", "ICONHDWMV", "ICONHP",
        "ICONHTCG2MAGIC", "ICONHTCHERO", "ICONHTCTATTOO", "ICONI7500", "ICONIPAD", "ICONIPHONE",
        "ICONIPODCLASSIC", "ICONIPODNANO", "ICONIPODNANOD", "ICONIPODTOUCH", "ICONIPODTOUCHB",
        "ICONIPODVIDEO", "ICONIRIVER", "ICONM4A", "ICONM4V", "ICONMKA", "ICONMKV", "ICONMOBILEPHONE",
        "ICONMOTOROLA", "ICONMOTOROLACLIQ", "ICONMOV", "ICONMP3", "ICONMP4", "ICONMPEG1", "ICONMPEG2",
        "ICONMYTOUCH3G", "ICONNDS", "ICONNEXUS", "ICONNOKIA", "ICONOGG", "ICONPALM", "ICONPOCKETPC",
        "ICONPS3", "ICONPSP", "ICONSWF", "ICONVOB", "ICONWALKMAN", "ICONWAV", "ICONWMA", "ICONWMV",
        "ICONXBOX", "ICONYTB", "ICONZEN", "ICONZUNE", "ICONMP2", "ICONWV", "ICONTTA", "ICONOPUS", "ICONWEBM",
    };
    for (const char *name : profiles) {
        // The one narrow profile icon is 24 by 32; every other profile icon is 32 by 32.
        const bool narrow = std::string(name) == "ICONHTCG2MAGIC";
        list.push_back({std::string("profiles/") + name + ".png", narrow ? 24 : 32, 32});
    }
    list.push_back({"tessary.png", 256, 256});
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        list.push_back({"tessary_" + std::to_string(size) + ".png", size, size});
    list.push_back({"uninstall.png", 32, 32});
    // Tray pictures tray_0 to tray_10, each with an @2x copy at twice the size, 44 by 44.
    for (int n = 0; n <= 10; ++n) {
        list.push_back({"tray_" + std::to_string(n) + ".png", 22, 22});
        list.push_back({"tray_" + std::to_string(n) + "@2x.png", 44, 44});
    }
    list.push_back({"splash.png", 450, 227});
    list.push_back({"background.png", 824, 528});
    list.push_back({"empty_list.png", 515, 300});
    for (const char *row : {"normal_0", "normal_1", "state_0", "state_1", "state_2", "state_3", "state_4",
                            "state_5"})
        list.push_back({std::string("rows/") + row + ".png", 16, 16});
    for (int n = 0; n < 4; ++n)
        list.push_back({"rootpro_" + std::to_string(n) + ".png", 16, 16});
    for (int n = 0; n < 3; ++n)
        list.push_back({"imagelist3_" + std::to_string(n) + ".png", 16, 16});
    list.push_back({"profile_bak.png", 489, 63});
    for (const char *look : {"normal", "hover", "pressed"})
        list.push_back({std::string("profile_bak_") + look + ".png", 489, 21});
    // Round buttons with their square size; open is the smaller one at 20.
    const std::pair<const char *, int> round[] = {
        {"play", 28}, {"pause", 28}, {"stop", 28}, {"shot", 28}, {"open", 20}, {"play_selection", 28},
        {"set_start", 28}, {"set_end", 28}, {"add_to_group", 28}, {"remove_from_group", 28},
    };
    // Each button exists in four looks, the empty suffix being the normal one, so every name in
    // this loop is pushed four times.
    for (const char *suffix : {"", "_hover", "_pressed", "_disabled"}) {
        for (const auto &[name, size] : round)
            list.push_back({std::string("buttons/") + name + suffix + ".png", size, size});
        list.push_back({std::string("buttons/start") + suffix + ".png", 132, 44});
        list.push_back({std::string("buttons/add_files") + suffix + ".png", 168, 44});
        list.push_back({std::string("buttons/marker_start") + suffix + ".png", 9, 13});
        list.push_back({std::string("buttons/marker_end") + suffix + ".png", 9, 13});
        list.push_back({std::string("buttons/slider_handle") + suffix + ".png", 14, 14});
    }
    for (const char *name : {"icon_add", "icon_remove", "icon_merge", "icon_clip", "icon_effect", "icon_crop",
                             "icon_settings", "icon_browse", "icon_open", "icon_info"})
        list.push_back({std::string("buttons/") + name + ".png", 16, 16});
    list.push_back({"buttons/sound_on.png", 15, 12});
    list.push_back({"buttons/sound_off.png", 15, 12});
    // Both bars are one pixel wide and five high.
    list.push_back({"play_bar.png", 1, 5});
    list.push_back({"clip_bar.png", 1, 5});
    return list;
}

TEST(Pictures, EveryPictureIsThereWithItsSize)
{
    for (const Expected &e : expectedPictures()) {
        // A missing or non-PNG file reads as {-1, -1}, which fails both checks with the path as
        // the message.
        const auto size = pngSize(picturesDir() + e.path);
        EXPECT_EQ(size[0], e.width) << e.path;
        EXPECT_EQ(size[1], e.height) << e.path;
    }
}

TEST(Pictures, SeventyEightProfilePictures)
{
    int profiles = 0;
    for (const Expected &e : expectedPictures())
        profiles += e.path.rfind("profiles/", 0) == 0;
    // The profile icon list above has 78 names.
    EXPECT_EQ(profiles, 78);
}

TEST(Pictures, ReadmeNamesEveryPicture)
{
    std::ifstream in(picturesDir() + "README.md");
    ASSERT_TRUE(in.good());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const Expected &e : expectedPictures()) {
        if (e.path.rfind("profiles/", 0) == 0)
            continue; // listed by name in one table
        std::string base = e.path;
        for (const char *suffix : {"_hover", "_pressed", "_disabled", "@2x"}) {
            const auto at = base.find(suffix);
            if (at != std::string::npos)
                base.erase(at, std::string(suffix).size());
        }
        // The base name must appear in README.md with its folder prefix, as a path below
        // data/pictures.
        EXPECT_NE(text.find(base), std::string::npos) << e.path;
    }
}

TEST(CompletionSound, IsShortPcmWave)
{
    std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/data/Complete.wav", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 bytes is the size of a canonical WAV header, the smallest file the offsets below can
    // read.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The fmt chunk must follow WAVE directly, so the fixed offsets below point into it.
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    // WAV integers are little-endian.
    auto le16 = [&](size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
    auto le32 = [&](size_t at) {
        return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) |
               (std::uint32_t(bytes[at + 2]) << 16) | (std::uint32_t(bytes[at + 3]) << 24);
    };
    // Format tag 1 at offset 20 is uncompressed PCM.
    EXPECT_EQ(le16(20), 1);                  // PCM
    EXPECT_EQ(le32(24), 44100u);             // sample rate
    EXPECT_EQ(le16(34), 16);                 // bits per sample
    // The data chunk's size at offset 40, where a 16-byte fmt chunk is followed by data, divided
    // by the byte rate at offset 28 gives the length: 88200 bytes at 44100 Hz, 16-bit mono (88200
    // bytes per second) is 1 second.
    const double seconds = double(le32(40)) / (le32(28));
    EXPECT_GE(seconds, 0.5);
    EXPECT_LE(seconds, 1.5);
    // The whole file must stay below 200 KiB.
    EXPECT_LT(bytes.size(), 200u * 1024u);
}

} // namespace
