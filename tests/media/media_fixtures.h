#pragma once

// Media fixtures made at test time with the ffmpeg program, and checks of
// outputs with ffprobe.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_dir.h"

namespace media_test {

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// Runs a shell command line and returns its standard output.
inline std::string Run(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int result = pclose(pipe);
    if (status != nullptr) *status = result;
    return output;
}

// ffmpeg -y <args> <path>; true on success.
inline bool MakeMedia(const std::filesystem::path& path, const std::string& args) {
    int status = 0;
    Run("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " " + Quote(path.string()) + " 2>&1", &status);
    return status == 0 && std::filesystem::exists(path);
}

// A stream copy of source whose video carries a display rotation of degrees
// (clockwise, as a phone records it). The older ffmpeg program takes it as
// stream metadata, the newer as an input option; whichever this one
// understands is used.
inline bool MakeRotatedCopy(const std::filesystem::path& source, const std::filesystem::path& path, int degrees) {
    const std::string angle = std::to_string(degrees);
    const std::string counterclockwise = std::to_string(-degrees);
    if (MakeMedia(path, "-display_rotation:v:0 " + counterclockwise + " -i " + Quote(source.string()) + " -c copy")) {
        return true;
    }
    return MakeMedia(path, "-i " + Quote(source.string()) + " -c copy -metadata:s:v rotate=" + angle);
}

// Common recipes: a small test picture and a tone.
inline std::string VideoSource(int width, int height, double seconds, int rate = 25) {
    std::ostringstream s;
    s << "-f lavfi -i testsrc=size=" << width << "x" << height << ":rate=" << rate
      << ":duration=" << seconds;
    return s.str();
}
inline std::string AudioSource(double seconds, int rate = 44100) {
    std::ostringstream s;
    s << "-f lavfi -i sine=frequency=440:sample_rate=" << rate << ":duration=" << seconds;
    return s.str();
}

// Clips several suites use, made the same way wherever they are, into folder
// under their names.
// "clip.flv": 160x120, 2 s, Sorenson video and MP3 sound at 22050 Hz.
inline bool MakeFlashClip(const std::filesystem::path& folder) {
    return MakeMedia(folder / "clip.flv",
                     VideoSource(160, 120, 2) + " " + AudioSource(2, 22050) + " -c:v flv -c:a libmp3lame -b:a 64k");
}
// "cover.mp3": a second of sound with a 32x32 red cover picture, "cover.png".
inline bool MakeCoverSong(const std::filesystem::path& folder) {
    return MakeMedia(folder / "cover.png", "-f lavfi -i color=red:size=32x32 -frames:v 1") &&
           MakeMedia(folder / "cover.mp3", AudioSource(1) + " -i " + Quote((folder / "cover.png").string()) +
                                               " -map 0:a -map 1:v -c:v png -disposition:v attached_pic");
}
// "rotated.mp4": "upright.mp4" (64x48, 1 s, H.264) shown turned a quarter
// clockwise, as a phone records it.
inline bool MakeRotatedClip(const std::filesystem::path& folder) {
    return MakeMedia(folder / "upright.mp4", VideoSource(64, 48, 1) + " -c:v libx264 -preset ultrafast") &&
           MakeRotatedCopy(folder / "upright.mp4", folder / "rotated.mp4", 90);
}

// ffprobe facts as key=value of the container (format.*) and each stream
// (v.* for the first video stream, a.* for the first audio stream).
inline std::map<std::string, std::string> ProbeFile(const std::filesystem::path& path) {
    std::map<std::string, std::string> facts;
    auto read = [&](const std::string& selector, const std::string& prefix, const std::string& what) {
        std::string out = Run("ffprobe -v error " + selector + " -show_entries " + what +
                              " -of default=noprint_wrappers=1 " + Quote(path.string()) + " 2>/dev/null");
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = prefix + line.substr(0, eq);
            if (facts.count(key) == 0) facts[key] = line.substr(eq + 1);
        }
    };
    read("", "format.", "format=format_name,duration,nb_streams");
    read("-select_streams v:0", "v.",
         "stream=codec_name,codec_tag_string,width,height,sample_aspect_ratio,display_aspect_ratio,r_frame_rate,avg_frame_rate,pix_fmt,duration,nb_frames");
    read("-select_streams a:0", "a.", "stream=codec_name,sample_rate,channels,duration");
    return facts;
}

inline double Number(const std::map<std::string, std::string>& facts, const std::string& key) {
    auto it = facts.find(key);
    if (it == facts.end() || it->second.empty() || it->second == "N/A") return -1;
    return std::atof(it->second.c_str());
}

// Average luma (YAVG) of each frame of the first video stream, in order.
inline std::vector<double> FrameLumas(const std::filesystem::path& path) {
    std::string out = Run("ffprobe -v error -f lavfi -i " + Quote("movie=" + path.string() + ",signalstats") +
                          " -show_entries frame_tags=lavfi.signalstats.YAVG -of csv=p=0 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    std::vector<double> lumas;
    while (std::getline(lines, line)) {
        if (!line.empty()) lumas.push_back(std::atof(line.c_str()));
    }
    return lumas;
}

// Average luma (YAVG) of all frames of the first video stream.
inline double AverageLuma(const std::filesystem::path& path) {
    std::string out = Run("ffprobe -v error -f lavfi -i " +
                          Quote("movie=" + path.string() + ",signalstats") +
                          " -show_entries frame_tags=lavfi.signalstats.YAVG -of csv=p=0 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    double sum = 0;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        sum += std::atof(line.c_str());
        ++count;
    }
    return count == 0 ? -1 : sum / count;
}

}  // namespace media_test

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/bitmap.h"
#include "platform/media/probe.h"

namespace media_test {

// Reads an uncompressed 24-bit bottom-up BMP as ffmpeg writes it.
inline bool ReadBmp(const std::filesystem::path& path, tessary::BgrBitmap& bitmap) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    auto le32 = [&](std::size_t at) {
        std::int32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    std::int32_t offset = le32(10), width = le32(18), height = le32(22);
    if (width <= 0 || height <= 0) return false;
    bitmap.Resize(width, height);
    if (bytes.size() < offset + bitmap.size_bytes()) return false;
    std::memcpy(bitmap.data(), &bytes[offset], bitmap.size_bytes());
    return true;
}

// Largest difference of one byte between two pictures of the same size; -1
// when the sizes differ.
inline int LargestDifference(const tessary::BgrBitmap& a, const tessary::BgrBitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return -1;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width() * 3; ++x) {
            int d = std::abs(int(a.Line(y)[x]) - int(b.Line(y)[x]));
            if (d > largest) largest = d;
        }
    }
    return largest;
}

// The displayed width over the height of the upright picture the probe
// describes: its stored size times its sample aspect.
inline double DisplayShape(const tessary::MediaFacts& facts) {
    if (facts.width <= 0 || facts.height <= 0) return 0;
    return static_cast<double>(facts.width) * facts.sampleAspectNum / facts.sampleAspectDen / facts.height;
}

}  // namespace media_test
