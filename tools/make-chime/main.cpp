// make-chime: writes the completion sound, a short two-note chime, as a
// 44100 Hz 16-bit mono PCM wave file.
//
//   make-chime [output.wav]
//
// Without an argument it writes data/Complete.wav of the source tree.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr double lengthSeconds = 1.0;

struct Strike {
    double startSeconds;
    double frequencyHz;
    double level;
};

// A soft bell: the fundamental with two quiet harmonics, each fading on its own.
double bell(double t, double frequency)
{
    struct Partial {
        double ratio, level, decaySeconds;
    };
    constexpr Partial partials[] = {{1.0, 1.0, 0.32}, {2.0, 0.22, 0.16}, {3.0, 0.06, 0.09}};
    double sum = 0.0;
    for (const Partial &p : partials)
        sum += p.level * std::exp(-t / p.decaySeconds) *
               std::sin(2.0 * std::numbers::pi * frequency * p.ratio * t);
    const double attack = std::min(1.0, t / 0.004); // no click at the start
    return sum * attack;
}

void put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

void putText(std::vector<std::uint8_t> &out, const char *text)
{
    for (const char *c = text; *c; ++c)
        out.push_back(static_cast<std::uint8_t>(*c));
}

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : std::string(TESSARY_SOURCE_DIR "/data/Complete.wav");

    // Two strikes a fifth apart, rising: A5, then E6.
    const Strike strikes[] = {{0.0, 880.0, 0.8}, {0.15, 1318.51, 0.7}};
    const int count = static_cast<int>(sampleRate * lengthSeconds);
    std::vector<double> mix(static_cast<size_t>(count), 0.0);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        for (const Strike &s : strikes)
            if (t >= s.startSeconds)
                mix[static_cast<size_t>(i)] += s.level * bell(t - s.startSeconds, s.frequencyHz);
        // Fade the tail out over the last 80 ms so the file ends in silence.
        const double tail = (lengthSeconds - t) / 0.08;
        if (tail < 1.0)
            mix[static_cast<size_t>(i)] *= std::max(0.0, tail);
    }
    double peak = 0.0;
    for (double v : mix)
        peak = std::max(peak, std::abs(v));
    const double gain = peak > 0.0 ? 0.6 / peak : 0.0; // about -4.4 dBFS at the loudest

    std::vector<std::uint8_t> out;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(count) * 2;
    putText(out, "RIFF");
    put32(out, 36 + dataBytes);
    putText(out, "WAVE");
    putText(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, sampleRate);
    put32(out, sampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    putText(out, "data");
    put32(out, dataBytes);
    for (double v : mix) {
        const long s = std::lround(std::clamp(v * gain, -1.0, 1.0) * 32767.0);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
    }

    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        if (f)
            std::fclose(f);
        return 1;
    }
    std::fclose(f);
    std::printf("%s: %zu bytes\n", path.c_str(), out.size());
    return 0;
}
