// Writes the frames of the old-film texture clip as raw 24-bit BGR pictures
// (top line first) to standard output: a warm, nearly white film base with
// grain, flicker, a soft vignette, dust, hairs, blotches and a faint
// wandering scratch. The old-film effect multiplies it onto the picture, so
// everything stays light and darkens the picture only a little.
//
// Usage: make_oldfilm [width height frames] > frames.raw
// make-oldfilm.sh encodes the frames into data/oldfilm.dat.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct Picture {
    int width;
    int height;
    std::vector<float> shade;  // 1 = film base, lower = darker

    float& at(int x, int y) { return shade[static_cast<std::size_t>(y) * width + x]; }
};

// Darkens a soft disc: full strength inside radius, fading out over the rim.
void Spot(Picture& picture, float cx, float cy, float radius, float rim, float strength) {
    const int x0 = std::max(0, static_cast<int>(cx - radius - rim - 1));
    const int x1 = std::min(picture.width - 1, static_cast<int>(cx + radius + rim + 1));
    const int y0 = std::max(0, static_cast<int>(cy - radius - rim - 1));
    const int y1 = std::min(picture.height - 1, static_cast<int>(cy + radius + rim + 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x - cx, y - cy);
            float weight = d <= radius ? 1.0f : 1.0f - (d - radius) / std::max(rim, 0.01f);
            if (weight <= 0) continue;
            picture.at(x, y) *= 1.0f - strength * weight;
        }
    }
}

// A hair: a thin wandering curve of dark dots.
void Hair(Picture& picture, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float x = unit(random) * picture.width;
    float y = unit(random) * picture.height;
    float angle = unit(random) * 6.2832f;
    const int length = 20 + static_cast<int>(unit(random) * 50);
    const float strength = 0.25f + unit(random) * 0.25f;
    for (int i = 0; i < length; ++i) {
        angle += (unit(random) - 0.5f) * 0.5f;
        x += std::cos(angle);
        y += std::sin(angle);
        Spot(picture, x, y, 0.3f, 0.8f, strength);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 3 ? std::atoi(argv[1]) : 320;
    const int height = argc > 3 ? std::atoi(argv[2]) : 240;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 75;
    if (width <= 0 || height <= 0 || frames <= 0) {
        std::fprintf(stderr, "usage: make_oldfilm [width height frames] > frames.raw\n");
        return 2;
    }
    // Film base colour (blue, green, red): warm and light.
    const float base[3] = {228.0f, 241.0f, 250.0f};

    std::mt19937 random(1895);  // fixed: the clip is the same on every run
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> grain(0.0f, 0.018f);

    float scratchX = width * 0.7f;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 3);
    for (int frame = 0; frame < frames; ++frame) {
        Picture picture{width, height, std::vector<float>(static_cast<std::size_t>(width) * height, 1.0f)};

        // Vignette: up to a tenth darker in the corners.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float dx = (x - width / 2.0f) / (width / 2.0f);
                const float dy = (y - height / 2.0f) / (height / 2.0f);
                picture.at(x, y) *= 1.0f - 0.1f * std::min(1.0f, (dx * dx + dy * dy) / 2.0f);
            }
        }
        // Dust: a few dozen specks, each for one frame.
        const int specks = 15 + static_cast<int>(unit(random) * 30);
        for (int i = 0; i < specks; ++i) {
            Spot(picture, unit(random) * width, unit(random) * height, unit(random) * 1.2f, 0.8f,
                 0.3f + unit(random) * 0.45f);
        }
        // Now and then a hair or a blotch.
        if (unit(random) < 0.2f) Hair(picture, random);
        if (unit(random) < 0.12f) {
            Spot(picture, unit(random) * width, unit(random) * height, 3 + unit(random) * 8,
                 4 + unit(random) * 6, 0.08f + unit(random) * 0.12f);
        }
        // A faint scratch that wanders sideways.
        scratchX = std::clamp(scratchX + (unit(random) - 0.5f) * 3.0f, 5.0f, width - 5.0f);
        if (frame % 40 < 28) {
            for (int y = 0; y < height; ++y) picture.at(static_cast<int>(scratchX), y) *= 0.93f;
        }
        // Flicker of the whole frame.
        const float flicker = 0.97f + unit(random) * 0.03f;

        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float shade = picture.at(x, y) * flicker * (1.0f + grain(random));
                for (int c = 0; c < 3; ++c) {
                    const float value = std::clamp(base[c] * shade, 0.0f, 255.0f);
                    bytes[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                        static_cast<std::uint8_t>(std::lround(value));
                }
            }
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return 1;
    }
    return 0;
}
