// The INI store (Setup.ini, User.ini): reads of every kind, a write and an
// erase on the damaged file, and the user profiles read from it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "platform/ini_file.h"
#include "profiles/catalogue.h"

namespace {

// The smallest catalogue that loads: one profile.
constexpr const char* kCatalogue =
    "<Products>\n<Product Id=\"1\" Extension=\".mp4\" Kind=\"\" Icon=\"I\" Category=\"1\">\n"
    "<Name>A</Name>\n<Group>x</Group>\n<Description>d</Description>\n<SizeList>320*240</SizeList>\n"
    "<FrameRateList>25 fps</FrameRateList>\n<VideoBitrateList>400 kbps</VideoBitrateList>\n"
    "<AudioBitrateList>96 kbps</AudioBitrateList>\n<SampleRateList>44100 Hz</SampleRateList>\n"
    "<ChannelList>2 Channels Stereo</ChannelList>\n<AudioEnclist>aac</AudioEnclist>\n"
    "<VideoEnclist>x264</VideoEnclist>\n<Defaults>\n<Width>320</Width>\n<x/>\n<Height>240</Height>\n"
    "<VideoBitrate>400000</VideoBitrate>\n<FrameRate>25000</FrameRate>\n<SampleRate>44100</SampleRate>\n"
    "<AudioBitrate>96000</AudioBitrate>\n<Channels>2</Channels>\n<Interpolation>0</Interpolation>\n"
    "<ResizeStyle>0</ResizeStyle>\n<Zoom>0</Zoom>\n<AudioEncoder>aac</AudioEncoder>\n"
    "<VideoEncoder>x264</VideoEncoder>\n</Defaults>\n</Product>\n<Product End=\"true\"></Product>\n"
    "</Products>\n";

}  // namespace

// Each input is used three ways: as plain text for the number parsers, as Setup.ini put through
// every kind of read, and as User.ini behind a fixed catalogue. Only three outcomes trap: a failed
// write, a write that does not read back, and a catalogue that will not load. Every other call
// runs only so the sanitisers can watch it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tessary::IniFile;
    // WriteInput truncates the file first, so IniFile sees only this input's bytes and nothing
    // left over from the previous input.
    const auto path = fuzz::WriteInput("Setup.ini", data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::int64_t integer = 0;
    double decimal = 0;
    // The results are not checked; these calls only have to survive any text. Because the string
    // is built with an explicit size, that includes text with NUL bytes.
    tessary::ParseInteger(text, &integer);
    tessary::ParseDecimal(text, &decimal);

    IniFile ini(path);
    // The empty names at the end of both lists put an empty section and an empty key through every
    // read. With the loop below that makes 5 × 6 = 30 pairs, each read four ways.
    const char* sections[] = {"Setup", "ProFiles", "LastClick", "Save_1", ""};
    const char* keys[] = {"OutputDir", "ThreadMode", "Sound", "Frame_Rate", "Default", ""};
    for (const char* section : sections) {
        ini.SectionExists(section);
        for (const char* key : keys) {
            ini.ReadString(section, key, "x");
            ini.ReadInteger(section, key, 3);
            ini.ReadBool(section, key, true);
            ini.ReadFloat(section, key, 1.5);
            ini.KeyExists(section, key);
        }
    }
    // A write changes that key only: it reads back as written afterwards.
    if (!ini.WriteString("Setup", "OutputDir", "/written")) __builtin_trap();
    if (ini.ReadString("Setup", "OutputDir", "") != "/written") __builtin_trap();
    // Erased whether or not the damaged file has such a section; the result is ignored.
    ini.EraseSection("Save_2");

    // The same bytes as User.ini behind a good catalogue.
    const auto userIni = fuzz::WriteInput("User.ini", data, size);
    const std::string catalogueText = kCatalogue;
    const auto formatDat = fuzz::WriteInput(
        "format.dat", reinterpret_cast<const std::uint8_t*>(catalogueText.data()), catalogueText.size());
    tessary::Catalogue catalogue;
    // The catalogue text is fixed and known to load, so a failure here points at the damaged
    // User.ini, and a damaged user file must not make loading fail.
    if (!catalogue.Load(formatDat, userIni).ok()) __builtin_trap();
    // Indices run from 0 to size() − 1, so an empty catalogue makes no call.
    for (int k = 0; k < catalogue.size(); ++k) catalogue.UseDefaultEncoderLists(k);
    catalogue.UserDefinedEntries();
    return 0;
}
