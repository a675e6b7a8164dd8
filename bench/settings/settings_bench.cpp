// Time to load the profile catalogue with a large User.ini (the user profiles
// are read from it key by key), against the goal of 0.3 s for a 2.6 MB file
// of 10,000 sections, beside a store that reads the whole file again for
// every key (as the settings store did before it kept an index). Both read
// the same keys; the figures (CPU time, the best of a few rounds) are printed
// with their ratio.
//
// Usage: tessary-settings-bench [--sections N] [--repeat N]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../cpu_time.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "profiles/catalogue.h"

namespace {

using namespace tessary;
namespace fs = std::filesystem;

constexpr double kGoalSeconds = 0.3;

// A User.ini the way a long use makes it: sections of profiles, of which the
// program reads the first ones, with lines of another program's keys between.
std::string UserIniText(int sections) {
    std::string text;
    for (int n = 1; n <= sections; ++n) {
        text += "[Save_" + std::to_string(n) + "]\r\nIndex=" + std::to_string(n % 40) + "\r\nName=Profile number " +
                std::to_string(n) +
                "\r\ncategoryid=3\r\nWidth=640\r\nHeight=480\r\nVideo_Bitrate=768000\r\nFrame_Rate=29.97\r\n"
                "Sample_Rate=44100\r\nAudio_Bitrate=128000\r\nChannels=2\r\nInterpolation=0\r\nResizeStyle=0\r\n"
                "Zoom=0\r\nAudioEncoder=aac\r\nVideoEncoder=x264\r\nNorm=0\r\nFormate=0\r\n"
                "Comment=kept by another tool; not read by this program, only carried along\r\n\r\n";
    }
    return text;
}

// The reference: every key read opens the file, reads all its lines and
// looks for the key among them.
std::string ReadWholeFileEachTime(const fs::path& path, std::string_view section, std::string_view key) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    bool inSection = false;
    for (const std::string& text : lines) {
        if (!text.empty() && text.front() == '[') {
            const auto close = text.find(']');
            inSection = close != std::string::npos && EqualsIgnoreCase(std::string_view(text).substr(1, close - 1), section);
            continue;
        }
        if (!inSection) continue;
        const auto eq = text.find('=');
        if (eq != std::string::npos && EqualsIgnoreCase(std::string_view(text).substr(0, eq), key)) {
            return text.substr(eq + 1);
        }
    }
    return {};
}

const char* const kUserKeys[] = {"Index",        "Name",     "categoryid",    "Width",       "Height",
                                 "Video_Bitrate", "Frame_Rate", "Sample_Rate", "Audio_Bitrate", "Channels",
                                 "Interpolation", "ResizeStyle", "Zoom",      "AudioEncoder", "VideoEncoder",
                                 "Norm",          "Formate"};
constexpr int kUserSectionsRead = 20;

}  // namespace

int main(int argc, char** argv) {
    int sections = 10000;
    int repeat = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sections") == 0) sections = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    std::random_device device;
    const fs::path dir = fs::temp_directory_path() / ("tessary-settings-bench-" + std::to_string(device()));
    fs::create_directories(dir);
    const fs::path userIni = dir / "User.ini";
    {
        std::ofstream(userIni, std::ios::binary) << UserIniText(sections);
    }
    const fs::path formatDat = fs::path(TESSARY_SOURCE_DIR) / "data" / "format.dat";
    const double megabytes = static_cast<double>(fs::file_size(userIni)) / 1e6;
    std::printf("User.ini: %d sections, %.1f MB; %d sections of %zu keys read\n", sections, megabytes,
                kUserSectionsRead, std::size(kUserKeys));

    const auto best = [&](const std::function<void()>& work) {
        double fastest = 1e9;
        for (int r = 0; r < repeat; ++r) {
            const double start = bench::ProcessCpuSeconds();
            work();
            fastest = std::min(fastest, bench::ProcessCpuSeconds() - start);
        }
        return fastest;
    };

    std::size_t sink = 0;
    const double store = best([&] {
        const IniFile ini(userIni);
        for (int n = 1; n <= kUserSectionsRead; ++n) {
            for (const char* key : kUserKeys) sink += ini.ReadString("Save_" + std::to_string(n), key, "").size();
        }
    });
    const double reference = best([&] {
        for (int n = 1; n <= kUserSectionsRead; ++n) {
            for (const char* key : kUserKeys) sink += ReadWholeFileEachTime(userIni, "Save_" + std::to_string(n), key).size();
        }
    });
    double catalogue = -1;
    if (fs::exists(formatDat)) {
        catalogue = best([&] {
            Catalogue loaded;
            if (!loaded.Load(formatDat, userIni).ok()) std::printf("the catalogue did not load\n");
            sink += static_cast<std::size_t>(loaded.size());
        });
    }

    std::printf("%-44s %8.3f s\n", "settings store (index, read once)", store);
    std::printf("%-44s %8.3f s\n", "whole file read for every key (before)", reference);
    std::printf("ratio before / now: %.1f\n", reference / std::max(store, 1e-9));
    if (catalogue >= 0) {
        std::printf("%-44s %8.3f s   (goal %.1f s: %s)\n", "catalogue load with this User.ini", catalogue, kGoalSeconds,
                    catalogue <= kGoalSeconds ? "met" : "missed");
    }
    std::printf("(%zu)\n", sink % 10);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
