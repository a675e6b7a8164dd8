/*
 * Checks the frame effects against plain pixel-by-pixel versions written here, which follow the
 * definitions directly. Covered are the byte tables for brightness, contrast and colour, saturate,
 * mosaic, the in-place corner kernels for blur, sharpen and emboss, noise and its random source,
 * bilinear resize and the film multiply. Then come the whole chain, regions, and the old-film
 * scratch lines, speckle and film stepping. Tests that switch the wide vector paths off set them
 * allowed again at the end, so later tests start the same way. Memory row 0 is the picture's
 * bottom line, while Line counts from the top.
 */
#include "edit/frame_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tessary {
namespace {

using effects::ByteTable;

// Fills every byte from a Mersenne Twister seeded with seed, keeping the low 8 bits of each draw.
// A given seed therefore always gives the same picture, and fast and reference copies start equal.
BgrBitmap RandomPicture(int width, int height, unsigned seed) {
    BgrBitmap picture(width, height);
    std::mt19937 generator(seed);
    for (int row = 0; row < height; ++row) {
        std::uint8_t* byte = picture.MemoryRow(row);
        for (int i = 0; i < width * 3; ++i) byte[i] = static_cast<std::uint8_t>(generator());
    }
    return picture;
}

// Every pixel gets the same blue, green and red bytes, in that memory order.
BgrBitmap FilledPicture(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    BgrBitmap picture(width, height);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = picture.MemoryRow(row) + x * 3;
            pixel[0] = b;
            pixel[1] = g;
            pixel[2] = r;
        }
    }
    return picture;
}

// Channel c of the pixel in column x of memory row `row`.
std::uint8_t& At(BgrBitmap& picture, int x, int row, int c) {
    // Pixels are 3 bytes in blue, green, red order, so channel c of column x sits at x * 3 + c.
    return picture.MemoryRow(row)[x * 3 + c];
}

// ---------------------------------------------------------------------------
// Straightforward versions of the definitions, pixel by pixel, to compare the
// fast code with.

int Clamp255(int value) {
    return std::clamp(value, 0, 255);
}

// Saturation with factor k. n is the channel mean plus 1, base = n - k * n / 256, and each channel
// becomes base + k * (x + 1) / 256, clamped to 0..255. For 10, 100, 200 with k 356, n is 104 and
// base is -40, giving 0, 100, 239. k 256 gives each channel plus 1, and k 0 gives the grey 104 in
// every channel.
void ReferenceSaturate(BgrBitmap& picture, int k) {
    for (int row = 0; row < picture.height(); ++row) {
        for (int x = 0; x < picture.width(); ++x) {
            const int n = (At(picture, x, row, 0) + At(picture, x, row, 1) + At(picture, x, row, 2)) / 3 + 1;
            const int base = n - (k * n) / 256;
            for (int c = 0; c < 3; ++c) {
                At(picture, x, row, c) =
                    static_cast<std::uint8_t>(Clamp255(base + (k * (At(picture, x, row, c) + 1)) / 256));
            }
        }
    }
}

// Reads from an untouched copy. Every pixel in an m-by-m block, counted from memory row 0 and
// column 0, takes the pixel (m + 1) / 2 further on in both directions, clamped to the last column
// and row. With m 3, the block at the origin samples memory column 2, row 2.
void ReferenceMosaic(BgrBitmap& picture, int m) {
    const BgrBitmap original = picture;
    const int reach = (m + 1) / 2;
    for (int row = 0; row < picture.height(); ++row) {
        for (int x = 0; x < picture.width(); ++x) {
            const int sx = std::min(x - x % m + reach, picture.width() - 1);
            const int sy = std::min(row - row % m + reach, picture.height() - 1);
            for (int c = 0; c < 3; ++c) At(picture, x, row, c) = original.MemoryRow(sy)[sx * 3 + c];
        }
    }
}

// In place in memory order: every read sees the picture as overwritten so far.
template <class Kernel>
void ReferenceCornerPass(BgrBitmap& picture, int d, Kernel kernel) {
    const int w = picture.width();
    const int h = picture.height();
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            // The neighbours are the four corners at distance d, clamped to the edges. Rows
            // before, and pixels to the left in this row, have already been rewritten. The kernel
            // gets the pixel first, then before-left, before-right, after-left and after-right.
            const int l = std::max(x - d, 0), r = std::min(x + d, w - 1);
            const int before = std::max(row - d, 0), after = std::min(row + d, h - 1);
            for (int c = 0; c < 3; ++c) {
                const int p = At(picture, x, row, c);
                At(picture, x, row, c) = static_cast<std::uint8_t>(
                    kernel(p, At(picture, l, before, c), At(picture, r, before, c), At(picture, l, after, c),
                           At(picture, r, after, c)));
            }
        }
    }
}

// Pass i averages the four corners at distance i and leaves the pixel itself out. Each later pass
// sees the earlier passes' results.
void ReferenceBlur(BgrBitmap& picture, int n) {
    for (int i = 1; i <= n; ++i) {
        ReferenceCornerPass(picture, i, [](int, int a, int b, int c, int d) { return (a + b + c + d) / 4; });
    }
}

// Equal to (10p - corners) / 6 cut toward zero. A flat area keeps its value (10p - 4p = 6p), and a
// pixel brighter than its corners is pushed further up.
void ReferenceSharpen(BgrBitmap& picture, int n) {
    ReferenceCornerPass(picture, n, [](int p, int a, int b, int c, int d) {
        return Clamp255((a + b + c + d - 10 * p) / (-6));
    });
}

// Adds the two corners before and takes off the two after, weighted 4 each against 10 for the
// pixel, so flat areas again keep their value.
void ReferenceEmboss(BgrBitmap& picture, int n) {
    ReferenceCornerPass(picture, n, [](int p, int bl, int br, int al, int ar) {
        return Clamp255((10 * p + 4 * (bl + br) - 4 * (al + ar)) / 10);
    });
}

// Each channel looks up its own table: blue in b, green in g, red in r.
void ReferenceTables(BgrBitmap& picture, const ByteTable& b, const ByteTable& g, const ByteTable& r) {
    for (int row = 0; row < picture.height(); ++row) {
        for (int x = 0; x < picture.width(); ++x) {
            At(picture, x, row, 0) = b[At(picture, x, row, 0)];
            At(picture, x, row, 1) = g[At(picture, x, row, 1)];
            At(picture, x, row, 2) = r[At(picture, x, row, 2)];
        }
    }
}

// Uses 16.16 fixed point, with the step (source size - 1) * 65536 / target size, so the last
// target sample falls before the last source column and row. The four weights add to exactly
// 65536, so a flat source keeps its value after the shift by 16.
BgrBitmap ReferenceResize(const BgrBitmap& source, int w, int h) {
    BgrBitmap target(w, h);
    const std::int64_t stepX = (static_cast<std::int64_t>(source.width() - 1) * 65536) / w;
    const std::int64_t stepY = (static_cast<std::int64_t>(source.height() - 1) * 65536) / h;
    for (int j = 0; j < h; ++j) {
        const std::int64_t py = j * stepY;
        const int y0 = static_cast<int>(py >> 16);
        const std::int64_t fy = py & 0xFFFF;
        for (int i = 0; i < w; ++i) {
            const std::int64_t px = i * stepX;
            const int x0 = static_cast<int>(px >> 16);
            const std::int64_t fx = px & 0xFFFF;
            const std::int64_t w2 = (fx * (65536 - fy)) >> 16;
            const std::int64_t w1 = (65536 - fy) - w2;
            const std::int64_t w4 = (fx * fy) >> 16;
            const std::int64_t w3 = fy - w4;
            for (int c = 0; c < 3; ++c) {
                const std::int64_t sum = source.MemoryRow(y0)[x0 * 3 + c] * w1 +
                                         source.MemoryRow(y0)[(x0 + 1) * 3 + c] * w2 +
                                         source.MemoryRow(y0 + 1)[x0 * 3 + c] * w3 +
                                         source.MemoryRow(y0 + 1)[(x0 + 1) * 3 + c] * w4;
                target.MemoryRow(j)[i * 3 + c] = static_cast<std::uint8_t>(sum >> 16);
            }
        }
    }
    return target;
}

// The chain step by step, without the noise (random) and without fusing.
void ReferenceChain(BgrBitmap& picture, const EffectSettings& s) {
    const ByteTable identity = effects::IdentityTable();
    auto all = [&](const ByteTable& t) { ReferenceTables(picture, t, t, t); };
    if (s.Brightness) all(effects::BrightenTable(s.Brightness));
    if (s.Mosaic) ReferenceMosaic(picture, s.Mosaic);
    if (s.Contrast) all(effects::ContrastTable(s.Contrast));
    // The saturation factor is the setting plus 256, so 100 gives 356. Saturation is left out
    // whenever old film is on.
    if (s.Saturation && !s.OldFilm) ReferenceSaturate(picture, s.Saturation + 256);
    if (s.Blur) ReferenceBlur(picture, s.Blur);
    if (s.Sharpen) ReferenceSharpen(picture, s.Sharpen);
    if (s.Emboss) ReferenceEmboss(picture, s.Emboss);
    // Old film desaturates with k = 128 - 4 x OldFilm, not below 0, so 10 gives 88 and 30 gives 8.
    if (s.OldFilm) ReferenceSaturate(picture, std::max(0, 128 - 4 * s.OldFilm));
    // Red, green and blue each brighten only their own channel; red is byte 2.
    if (s.Red) ReferenceTables(picture, identity, identity, effects::BrightenTable(s.Red));
    if (s.Green) ReferenceTables(picture, identity, effects::BrightenTable(s.Green), identity);
    if (s.Blue) ReferenceTables(picture, effects::BrightenTable(s.Blue), identity, identity);
}

// A film clip of `count` frames in memory; frame i is filled with grey
// level values[i]. Records what it was asked to do.
class FakeFilm : public FilmTexture {
public:
    FakeFilm(std::vector<std::uint8_t> levels, int width, int height)
        : levels_(std::move(levels)), width_(width), height_(height) {}

    // Counts every call. A broken film fails each decode without ever setting the end, while
    // reading past the last frame does set it.
    bool DecodeNextFrame() override {
        ++decodes;
        if (broken) return false;
        if (next_ >= static_cast<int>(levels_.size())) {
            end_ = true;
            return false;
        }
        current_ = next_++;
        return true;
    }
    bool EndOfStream() const override { return end_; }
    // Rewinds to frame 0, clears the end flag and counts the seek.
    void SeekToStart() override {
        ++seeks;
        next_ = 0;
        end_ = false;
    }
    // Fails before the first decode. Otherwise it gives a flat picture at the current frame's
    // level and records that frame's index.
    bool CopyFrame(BgrBitmap& picture) override {
        if (current_ < 0) return false;
        picture = FilledPicture(width_, height_, levels_[current_], levels_[current_], levels_[current_]);
        copied.push_back(current_);
        return true;
    }

    bool broken = false;
    int decodes = 0;
    int seeks = 0;
    std::vector<int> copied;

private:
    std::vector<std::uint8_t> levels_;
    int width_, height_;
    int next_ = 0;
    int current_ = -1;
    bool end_ = false;
};

// ---------------------------------------------------------------------------
// Tables

struct TableCase {
    const char* name;
    ByteTable table;
    std::vector<std::pair<int, int>> entries;  // input, expected output
};

// Each case lists input and expected output pairs for one table. Brightening lifts the low end and
// darkening scales values down. Negative contrast squeezes values toward the middle, with -255
// reversing the range, and positive contrast pushes them away from 128.
TEST(EffectTables, MatchTheRampDefinitions) {
    const std::vector<TableCase> cases = {
        {"brighten 0 is the identity", effects::BrightenTable(0), {{0, 0}, {1, 1}, {128, 128}, {255, 255}}},
        {"brighten 20", effects::BrightenTable(20),
         {{0, 20}, {1, 20}, {50, 66}, {100, 112}, {127, 137}, {200, 205}, {254, 255}, {255, 255}}},
        {"brighten -100", effects::BrightenTable(-100),
         {{0, 0}, {50, 30}, {100, 61}, {128, 78}, {200, 122}, {255, 155}}},
        {"contrast -100", effects::ContrastTable(-100),
         {{0, 100}, {50, 110}, {100, 121}, {128, 128}, {200, 143}, {255, 155}}},
        {"contrast -255 turns the range round", effects::ContrastTable(-255),
         {{0, 255}, {1, 254}, {50, 205}, {100, 155}, {127, 128}, {128, 127}, {200, 55}, {255, 1}}},
        {"contrast 50", effects::ContrastTable(50),
         {{0, 0}, {49, 0}, {50, 0}, {100, 82}, {127, 127}, {128, 128}, {200, 247}, {205, 255}, {206, 255}}},
        {"contrast 127", effects::ContrastTable(127), {{126, 0}, {127, 0}, {128, 255}, {255, 255}}},
    };
    for (const TableCase& c : cases) {
        for (const auto& [input, expected] : c.entries) {
            EXPECT_EQ(c.table[input], expected) << c.name << ", entry " << input;
        }
    }
}

// Contrast 200 becomes a threshold at 56 and contrast 255 a threshold at 1. Brightness -255 and
// 255 give all black and all white.
TEST(EffectTables, ExtremesGiveThresholdsBlackAndWhite) {
    const ByteTable contrast200 = effects::ContrastTable(200);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(contrast200[i], i < 56 ? 0 : 255) << i;
    const ByteTable contrast255 = effects::ContrastTable(255);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(contrast255[i], i < 1 ? 0 : 255) << i;
    const ByteTable black = effects::BrightenTable(-255);
    const ByteTable white = effects::BrightenTable(255);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(black[i], 0) << i;
        EXPECT_EQ(white[i], 255) << i;
    }
}

TEST(EffectTables, EmptyRampFillsNothing) {
    ByteTable table = effects::IdentityTable();
    // Ramps over an empty span must leave every entry as the identity had it.
    effects::Ramp(table, 10, 0, 255, 10);
    effects::Ramp(table, 10, 0, 255, 5);
    EXPECT_EQ(table, effects::IdentityTable());
}

// ---------------------------------------------------------------------------
// Single effects against their definitions

TEST(Saturate, FollowsTheDefinitionPerPixel) {
    struct Case {
        int k;
        std::uint8_t b, g, r;
        std::uint8_t eb, eg, er;
    };
    const Case cases[] = {
        {88, 10, 100, 200, 72, 103, 138},  // old film 10
        {356, 10, 100, 200, 0, 100, 239},  // saturation 100
        {256, 10, 100, 200, 11, 101, 201},  // k 256: x + 1
        {0, 10, 100, 200, 104, 104, 104},  // k 0: grey + 1
    };
    for (const Case& c : cases) {
        BgrBitmap picture = FilledPicture(3, 2, c.b, c.g, c.r);
        effects::Saturate(picture, c.k);
        EXPECT_EQ(At(picture, 2, 1, 0), c.eb) << "k " << c.k;
        EXPECT_EQ(At(picture, 2, 1, 1), c.eg) << "k " << c.k;
        EXPECT_EQ(At(picture, 2, 1, 2), c.er) << "k " << c.k;
    }
    // Wide pictures go 64 pixels at a time where the processor can.
    for (bool wide : {true, false}) {
        effects::SetWideVectorsAllowed(wide);
        for (int k : {1, 88, 200, 256, 300, 511}) {
            // Widths 17, 64 and 150 give a picture narrower than 64, exactly 64, and 64s with a
            // remainder. Each runs with wide vectors allowed and refused.
            for (int width : {17, 64, 150}) {
                BgrBitmap fast = RandomPicture(width, 5, 7u + k);
                BgrBitmap reference = fast;
                effects::Saturate(fast, k);
                ReferenceSaturate(reference, k);
                EXPECT_EQ(fast, reference) << "k " << k << " width " << width << (wide ? " wide" : "");
            }
        }
    }
    effects::SetWideVectorsAllowed(true);
}

TEST(Saturate, EveryChannelSumFollowsTheDefinition) {
    // One pixel for each sum 0..765 of the three channels.
    BgrBitmap picture(766, 1);
    // Channels fill low to high, so pixel s has channel sum s; sum 300, for example, is blue 255,
    // green 45, red 0. Every k is then checked for every mean the division by 3 can give.
    for (int sum = 0; sum < 766; ++sum) {
        At(picture, sum, 0, 0) = static_cast<std::uint8_t>(std::min(sum, 255));
        At(picture, sum, 0, 1) = static_cast<std::uint8_t>(std::clamp(sum - 255, 0, 255));
        At(picture, sum, 0, 2) = static_cast<std::uint8_t>(std::clamp(sum - 510, 0, 255));
    }
    for (int k : {0, 1, 8, 88, 128, 255, 256, 257, 400, 511}) {
        BgrBitmap fast = picture, reference = picture;
        effects::Saturate(fast, k);
        ReferenceSaturate(reference, k);
        EXPECT_EQ(fast, reference) << "k " << k;
    }
}

TEST(EffectTables, WideAndByteLookUpsAgree) {
    const ByteTable b = effects::BrightenTable(37), g = effects::ContrastTable(-90), r = effects::ContrastTable(61);
    // Different tables per channel and one table for all three are checked separately. 21 and 22
    // pixels are 63 and 66 bytes, one on each side of 64.
    for (int width : {1, 21, 22, 64, 100}) {
        const BgrBitmap original = RandomPicture(width, 3, static_cast<unsigned>(width));
        BgrBitmap reference = original;
        ReferenceTables(reference, b, g, r);
        BgrBitmap same = original;
        ReferenceTables(same, b, b, b);
        for (bool wide : {false, true}) {
            effects::SetWideVectorsAllowed(wide);
            BgrBitmap picture = original;
            effects::ApplyTables(picture, b, g, r);
            EXPECT_EQ(picture, reference) << "width " << width << (wide ? " wide" : " bytes");
            picture = original;
            effects::ApplyTables(picture, b, b, b);
            EXPECT_EQ(picture, same) << "width " << width << (wide ? " wide" : " bytes");
        }
        effects::SetWideVectorsAllowed(true);
    }
}

TEST(Mosaic, OneShiftsThePictureOnePixelDownAndLeft) {
    const BgrBitmap original = RandomPicture(5, 4, 1);
    BgrBitmap picture = original;
    // With m 1, each pixel takes memory column x + 1 and memory row + 1, clamped. Since memory row
    // 0 is the bottom, that is the line above shifted left, and the top line and the right column
    // read themselves.
    effects::Mosaic(picture, 1);
    const int w = 5, h = 4;
    // In picture terms: line y takes line y - 1 (the one above) shifted left.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int sx = std::min(x + 1, w - 1);
            const int sy = std::max(y - 1, 0);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(picture.Line(y)[x * 3 + c], original.Line(sy)[sx * 3 + c]) << x << "," << y;
            }
        }
    }
}

TEST(Mosaic, BlocksStartAtTheBottomLeftAndAreCutAtTheFarEdges) {
    for (int m : {1, 2, 3, 4, 7, 30}) {
        // Block sizes up to 30 run on pictures as small as 1 by 1 and 31 by 2, so blocks larger
        // than the picture and cut edge blocks are both checked.
        for (auto [w, h] : {std::pair{13, 11}, std::pair{8, 8}, std::pair{1, 1}, std::pair{31, 2}}) {
            BgrBitmap fast = RandomPicture(w, h, 100u + m * 7 + w);
            BgrBitmap reference = fast;
            effects::Mosaic(fast, m);
            ReferenceMosaic(reference, m);
            EXPECT_EQ(fast, reference) << "size " << m << " on " << w << "x" << h;
        }
    }
    // Block 3: the bottom-left block takes memory row 2, column 2.
    BgrBitmap picture = RandomPicture(7, 7, 5);
    const std::uint8_t sample = At(picture, 2, 2, 1);
    effects::Mosaic(picture, 3);
    EXPECT_EQ(At(picture, 0, 0, 1), sample);
    EXPECT_EQ(At(picture, 2, 2, 1), sample);
}

TEST(CornerKernels, MatchTheInPlaceDefinitionsInMemoryOrder) {
    // Pictures 1 pixel, 3 rows or 3 columns in size make the corners clamp onto the edges for most
    // pixels.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {7, 5}, {23, 17}, {64, 3}, {3, 40}};
    for (auto [w, h] : sizes) {
        for (int n : {1, 2, 3, 5, 10}) {
            const BgrBitmap original = RandomPicture(w, h, static_cast<unsigned>(w * 131 + h * 7 + n));
            BgrBitmap fast = original, reference = original;
            effects::Blur(fast, n);
            ReferenceBlur(reference, n);
            EXPECT_EQ(fast, reference) << "blur " << n << " on " << w << "x" << h;

            fast = original;
            reference = original;
            effects::Sharpen(fast, n);
            ReferenceSharpen(reference, n);
            EXPECT_EQ(fast, reference) << "sharpen " << n << " on " << w << "x" << h;

            fast = original;
            reference = original;
            effects::Emboss(fast, n);
            ReferenceEmboss(reference, n);
            EXPECT_EQ(fast, reference) << "emboss " << n << " on " << w << "x" << h;
        }
    }
}

TEST(CornerKernels, BlurFeedsProcessedRowsIntoLaterOnes) {
    // A single bright pixel in memory row 0 spreads upwards through rows
    // already blurred; a blur of the untouched copy would stop at row 1.
    BgrBitmap picture = FilledPicture(5, 5, 0, 0, 0);
    At(picture, 2, 0, 0) = 255;
    // This is one pass at distance 1: pixel (1, 1) takes 255 / 4 = 63 from its corner (2, 0).
    effects::BlurPass(picture, 1);
    EXPECT_GT(At(picture, 1, 1, 0), 0);
    EXPECT_GT(At(picture, 2, 2, 0), 0);  // reached through row 1, already blurred
}

TEST(CornerKernels, EmbossAddsTheRowsBelowInThePicture) {
    // Flat grey with a brighter memory row 0 (the bottom line). Row 0 reads
    // itself as its row before, pixel after pixel as it is overwritten.
    BgrBitmap picture = FilledPicture(4, 3, 100, 100, 100);
    for (int x = 0; x < 4; ++x) At(picture, x, 0, 0) = 150;
    effects::Emboss(picture, 1);
    // Pixel 0: 10 x 150 + 4 x (150 + 150) - 4 x 200 = 1900.
    EXPECT_EQ(At(picture, 0, 0, 0), 190);
    // Pixel 1 already sees the new pixel 0: 1500 + 4 x (190 + 150) - 800.
    EXPECT_EQ(At(picture, 1, 0, 0), 206);
    // Pixel 2 is 1500 + 4 x (206 + 150) - 800 = 2124, cut to 212.
    EXPECT_EQ(At(picture, 2, 0, 0), 212);
    // Row 1 gets brighter from the processed row below it:
    // 1000 + 4 x (190 + 212) - 4 x 200 = 1808.
    EXPECT_EQ(At(picture, 1, 1, 0), 180);
    // Green was flat at 100 everywhere, so it stays 100: 1000 + 800 - 800.
    EXPECT_EQ(At(picture, 1, 1, 1), 100);
}

TEST(CornerKernels, FixedPointDivisionsAreExact) {
    // The kernels divide by 6 and 10 through multiply and shift.
    for (int n = 0; n <= 2550; ++n) ASSERT_EQ((n * 10923) >> 16, n / 6) << n;
    // 6554 / 65536 is just above 1/10. 4590 is 18 x 255, the largest emboss numerator (10 + 4 + 4
    // times 255).
    for (int n = 0; n <= 4590; ++n) ASSERT_EQ((n * 6554) >> 16, n / 10) << n;
}

TEST(Noise, AddsUniformValuesAroundZero) {
    EffectRandom random(42);
    for (int amount : {2, 7, 32, 255, 2, 7, 32, 255}) {
        effects::SetWideVectorsAllowed(!effects::WideVectorsInUse());  // both ways, where there are two
        BgrBitmap picture = FilledPicture(64, 64, 128, 128, 128);
        effects::Noise(picture, amount, random);
        std::vector<int> counts(amount, 0);
        for (int row = 0; row < 64; ++row) {
            for (int i = 0; i < 64 * 3; ++i) {
                // Noise of amount a adds a value from -(a / 2) to a - 1 - a / 2, so adding a / 2
                // gives a bucket from 0 to a - 1. For a 7 the offsets are -3 to 3.
                const int r = picture.MemoryRow(row)[i] - 128 + amount / 2;
                ASSERT_GE(r, 0) << amount;
                ASSERT_LT(r, amount) << amount;
                ++counts[r];
            }
        }
        const double expected = 64.0 * 64 * 3 / amount;
        for (int r = 0; r < amount; ++r) {
            // Each bucket should hold about 12288 / amount bytes and may be 6 standard deviations
            // plus 1 off.
            EXPECT_NEAR(counts[r], expected, 6 * std::sqrt(expected) + 1) << "amount " << amount << " r " << r;
        }
    }
    effects::SetWideVectorsAllowed(true);
}

TEST(EffectRandom, BulkWordsAreTheSameEitherWay) {
    std::vector<std::uint16_t> wide(1000), narrow(1000);
    EffectRandom a(11), b(11);
    effects::SetWideVectorsAllowed(true);
    a.FillWords(wide.data(), 1000);
    // The second fill writes over the second half again, so both paths must also continue the same
    // sequence across calls. distinct > 990 checks that neighbouring words rarely repeat.
    a.FillWords(wide.data() + 500, 500);
    effects::SetWideVectorsAllowed(false);
    b.FillWords(narrow.data(), 1000);
    b.FillWords(narrow.data() + 500, 500);
    effects::SetWideVectorsAllowed(true);
    EXPECT_EQ(wide, narrow);
    int distinct = 0;
    for (std::size_t i = 1; i < wide.size(); ++i) distinct += wide[i] != wide[i - 1];
    EXPECT_GT(distinct, 990);
}

TEST(Noise, ClampsAndDiffersFromFrameToFrame) {
    EffectRandom random(7);
    BgrBitmap dark = FilledPicture(32, 8, 0, 0, 0);
    BgrBitmap bright = FilledPicture(32, 8, 255, 255, 255);
    // Amount 255 on black and on white clamps roughly half the 768 bytes at each end.
    effects::Noise(dark, 255, random);
    effects::Noise(bright, 255, random);
    int zeros = 0, whites = 0;
    for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < 96; ++i) {
            zeros += dark.MemoryRow(row)[i] == 0;
            whites += bright.MemoryRow(row)[i] == 255;
        }
    }
    EXPECT_GT(zeros, 300);  // about half clamp to 0
    EXPECT_GT(whites, 300);
    BgrBitmap first = FilledPicture(32, 8, 128, 128, 128), second = first;
    // One generator gives different noise on successive frames.
    effects::Noise(first, 64, random);
    effects::Noise(second, 64, random);
    EXPECT_NE(first, second);
    // The same seed gives the same noise.
    EffectRandom a(99), b(99);
    BgrBitmap x = FilledPicture(16, 4, 128, 128, 128), y = x;
    effects::Noise(x, 64, a);
    effects::Noise(y, 64, b);
    EXPECT_EQ(x, y);
}

TEST(EffectRandom, BelowStaysInRangeAndCoversIt) {
    EffectRandom random(1);
    std::vector<int> counts(10, 0);
    // 100000 draws of Below(10) must stay in range and give each value about 10000 times, within
    // 600.
    for (int i = 0; i < 100000; ++i) {
        const std::uint32_t value = random.Below(10);
        ASSERT_LT(value, 10u);
        ++counts[value];
    }
    for (int count : counts) EXPECT_NEAR(count, 10000, 600);
    EXPECT_EQ(random.Below(1), 0u);
}

TEST(Resize, BilinearFixedPointMatchesTheDefinition) {
    // Sources down to 2 by 2 and targets from 1 by 1 up to 640 wide, enlarging and shrinking, must
    // match the fixed-point reference exactly.
    const std::pair<int, int> sources[] = {{320, 240}, {7, 5}, {2, 2}};
    const std::pair<int, int> targets[] = {{64, 48}, {13, 29}, {640, 3}, {1, 1}};
    for (auto [sw, sh] : sources) {
        const BgrBitmap source = RandomPicture(sw, sh, static_cast<unsigned>(sw + sh));
        for (auto [w, h] : targets) {
            BgrBitmap target(w, h);
            effects::ResizeBilinear(source, target);
            EXPECT_EQ(target, ReferenceResize(source, w, h)) << sw << "x" << sh << " to " << w << "x" << h;
        }
    }
}

TEST(Resize, SourceOnePixelWideStaysInside) {
    // A 1 by 1 source gives its single colour to every target pixel.
    const BgrBitmap source = FilledPicture(1, 1, 10, 20, 30);
    BgrBitmap target(5, 4);
    effects::ResizeBilinear(source, target);
    EXPECT_EQ(target, FilledPicture(5, 4, 10, 20, 30));
}

TEST(Multiply, DarkensByTheResizedFilm) {
    const BgrBitmap film = RandomPicture(9, 7, 3);
    BgrBitmap picture = RandomPicture(20, 15, 4);
    const BgrBitmap before = picture;
    // The film is first resized to the picture's size, then each byte becomes picture x film /
    // 256. Even a white film (255) therefore darkens slightly.
    effects::MultiplyResized(picture, film);
    const BgrBitmap resized = ReferenceResize(film, 20, 15);
    for (int row = 0; row < 15; ++row) {
        for (int i = 0; i < 60; ++i) {
            ASSERT_EQ(picture.MemoryRow(row)[i], before.MemoryRow(row)[i] * resized.MemoryRow(row)[i] / 256);
        }
    }
}

// ---------------------------------------------------------------------------
// The chain

TEST(EffectChain, MatchesTheStepsOneByOne) {
    // Covers every effect but noise, negative values, and old film together with saturation. Noise
    // is left out because the reference chain has no random source.
    const EffectSettings cases[] = {
        {.Brightness = 20, .Mosaic = 4, .Contrast = 30, .Saturation = 40, .Blur = 2, .Sharpen = 2,
         .Emboss = 2, .Red = 10, .Green = -10, .Blue = 5},
        {.Brightness = -40, .Contrast = -60, .Saturation = -100},
        {.Mosaic = 3, .Contrast = 80, .Red = 255},
        {.Saturation = 100, .OldFilm = 10},
        {.Brightness = 5, .Blur = 1, .OldFilm = 30, .Green = -255},
        {.Sharpen = 10, .Blue = -30},
    };
    for (bool wide : {true, false}) {
        effects::SetWideVectorsAllowed(wide);
        for (const EffectSettings& settings : cases) {
            BgrBitmap fast = RandomPicture(37, 21, 11);
            BgrBitmap reference = fast;
            EffectRandom random(5);
            // The same picture and seed are used each time, so both wide settings are compared
            // with the same reference.
            RunEffectChain(fast, settings, random);
            ReferenceChain(reference, settings);
            EXPECT_EQ(fast, reference) << "brightness " << settings.Brightness << " mosaic " << settings.Mosaic;
        }
    }
    effects::SetWideVectorsAllowed(true);
}

TEST(EffectChain, KnownPictures) {
    FrameEffects state(1);
    {
        BgrBitmap picture = RandomPicture(10, 6, 1);
        // A full-frame region of 0, 0, 10, 6 with brightness -255 turns every byte to 0.
        ApplyFrameEffects(picture, 0, 0, 10, 6, {.Brightness = -255}, state);
        EXPECT_EQ(picture, FilledPicture(10, 6, 0, 0, 0));
    }
    {
        BgrBitmap picture = RandomPicture(10, 6, 2);
        const BgrBitmap before = picture;
        // Red 255 sets channel 2 to 255 and leaves blue and green as they were.
        ApplyFrameEffects(picture, 0, 0, 10, 6, {.Red = 255}, state);
        for (int row = 0; row < 6; ++row) {
            for (int x = 0; x < 10; ++x) {
                EXPECT_EQ(At(picture, x, row, 2), 255);
                EXPECT_EQ(At(picture, x, row, 0), before.MemoryRow(row)[x * 3]);
                EXPECT_EQ(At(picture, x, row, 1), before.MemoryRow(row)[x * 3 + 1]);
            }
        }
    }
    {
        BgrBitmap picture = RandomPicture(10, 6, 3);
        const BgrBitmap before = picture;
        // Contrast 200 thresholds every byte at 56.
        ApplyFrameEffects(picture, 0, 0, 10, 6, {.Contrast = 200}, state);
        for (int row = 0; row < 6; ++row) {
            for (int i = 0; i < 30; ++i) {
                EXPECT_EQ(picture.MemoryRow(row)[i], before.MemoryRow(row)[i] < 56 ? 0 : 255);
            }
        }
    }
    {
        BgrBitmap picture = RandomPicture(10, 6, 4);
        const BgrBitmap before = picture;
        // Settings with every effect off leave the picture untouched.
        ApplyFrameEffects(picture, 0, 0, 10, 6, {}, state);
        EXPECT_EQ(picture, before);
    }
}

TEST(EffectChain, OldFilmSkipsSaturationAndDesaturates) {
    // Old film 10 with a white film and no scratch lines: the film multiply
    // (x 255 div 256) and then saturate with k = 88; saturation 100 is skipped.
    FrameEffects state(3);
    FakeFilm film({255, 255, 255}, 8, 8);
    state.SetFilm(&film);
    BgrBitmap picture = RandomPicture(12, 9, 8);
    BgrBitmap expected = picture;
    ApplyFrameEffects(picture, 0, 0, 12, 9, {.Saturation = 100, .OldFilm = 10}, state);
    for (int row = 0; row < 9; ++row) {
        for (int i = 0; i < 36; ++i) {
            std::uint8_t& byte = expected.MemoryRow(row)[i];
            // The white film multiplies each byte by 255 / 256, so 200 becomes 199.
            byte = static_cast<std::uint8_t>(byte * 255 / 256);
        }
    }
    ReferenceSaturate(expected, 88);
    EXPECT_EQ(picture, expected);

    // Old film 30: k = 8, nearly grey.
    BgrBitmap colourful = FilledPicture(4, 4, 0, 128, 255);
    ApplyFrameEffects(colourful, 0, 0, 4, 4, {.OldFilm = 30}, state);
    const int spread = std::max({At(colourful, 0, 0, 0), At(colourful, 0, 0, 1), At(colourful, 0, 0, 2)}) -
                       std::min({At(colourful, 0, 0, 0), At(colourful, 0, 0, 1), At(colourful, 0, 0, 2)});
    // k 8 keeps only 8/256 of each channel's distance from the mean, so 0, 128 and 255 end within
    // 8 of each other.
    EXPECT_LE(spread, 8);
}

TEST(EffectChain, OutOfRangeValuesAreLimited) {
    // Brightness -1000 acts as -255 (black), mosaic 99 as 30, blur -3 as off
    // and noise 400 as 255, which lifts black by at most 127.
    FrameEffects state(1);
    BgrBitmap picture = RandomPicture(9, 7, 1);
    ApplyFrameEffects(picture, 0, 0, 9, 7, {.Brightness = -1000, .Mosaic = 99, .Blur = -3, .Noise = 400},
                      state);
    int lifted = 0;
    for (int row = 0; row < 7; ++row) {
        for (int i = 0; i < 27; ++i) {
            // Black plus noise 255 lies from -127 to 127, so after clamping no byte is above 127
            // and some are above 0.
            ASSERT_LE(picture.MemoryRow(row)[i], 127);
            lifted += picture.MemoryRow(row)[i] > 0;
        }
    }
    EXPECT_GT(lifted, 0);
}

// ---------------------------------------------------------------------------
// Regions

TEST(EffectRegion, OnlyTheRegionChanges) {
    FrameEffects state(1);
    const BgrBitmap original = RandomPicture(20, 12, 9);
    BgrBitmap frame = original;
    // Mosaic and blur read neighbours, so matching a cut-out run shows they read nothing outside
    // the region.
    const EffectSettings settings{.Brightness = 30, .Mosaic = 2, .Blur = 1, .Emboss = 1};
    // Region x 3..11, lines 2..9 (picture coordinates, top line 0).
    ApplyFrameEffects(frame, 3, 2, 11, 9, settings, state);

    BgrBitmap region(8, 7);
    for (int y = 0; y < 7; ++y) {
        // The region is cut out line by line, top first: 8 pixels starting at column 3.
        std::copy_n(original.Line(2 + y) + 3 * 3, 8 * 3, region.Line(y));
    }
    EffectRandom random(1);
    RunEffectChain(region, settings, random);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 3 && x < 11 && y >= 2 && y < 9;
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t expected =
                    inside ? region.Line(y - 2)[(x - 3) * 3 + c] : original.Line(y)[x * 3 + c];
                ASSERT_EQ(frame.Line(y)[x * 3 + c], expected) << x << "," << y << (inside ? " inside" : " outside");
            }
        }
    }
}

TEST(EffectRegion, IsClippedToTheFrame) {
    FrameEffects state(1);
    const BgrBitmap original = RandomPicture(10, 8, 2);
    BgrBitmap frame = original;
    // Reaches past the right and bottom edges: only x 6..9, lines 5..7 go black.
    ApplyFrameEffects(frame, 6, 5, 400, 300, {.Brightness = -255}, state);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 6 && y >= 5;
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(frame.Line(y)[x * 3 + c], inside ? 0 : original.Line(y)[x * 3 + c]) << x << "," << y;
            }
        }
    }
    // Empty, inverted or wholly outside regions change nothing.
    for (auto [l, t, r, b] : {std::array{3, 3, 3, 6}, std::array{5, 5, 2, 2}, std::array{20, 0, 30, 8},
                              std::array{-10, -10, 0, 0}}) {
        // The four regions are zero width, right before left, wholly right of the frame, and
        // wholly above-left, where right and bottom 0 are exclusive.
        BgrBitmap untouched = original;
        ApplyFrameEffects(untouched, l, t, r, b, {.Brightness = -255}, state);
        EXPECT_EQ(untouched, original) << l << "," << t << "," << r << "," << b;
    }
}

// ---------------------------------------------------------------------------
// Old film

TEST(ScratchLine, DrawsAFullColumnAtTheRoundedPositionAndAges) {
    BgrBitmap picture = FilledPicture(8, 5, 200, 200, 200);
    // The checks show the arguments as x 2.5, black, dx 1.0 and life 2. Each Draw paints the
    // rounded column, adds dx to x and takes 1 from life, and finished is set once life runs out.
    TOLDLine line(2.5, 0x000000, 1.0, 2);
    line.Draw(picture);  // 2.5 rounds to even: column 2
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(At(picture, 2, row, 0), 0);
        EXPECT_EQ(At(picture, 2, row, 2), 0);
        EXPECT_EQ(At(picture, 3, row, 0), 200);
    }
    EXPECT_EQ(line.canvas, &picture);
    EXPECT_DOUBLE_EQ(line.x, 3.5);
    EXPECT_EQ(line.life, 1);
    EXPECT_FALSE(line.finished);
    line.Draw(picture);  // 3.5 rounds to even: column 4
    EXPECT_EQ(At(picture, 4, 0, 1), 0);
    EXPECT_EQ(At(picture, 3, 0, 1), 200);
    EXPECT_TRUE(line.finished);
    // Outside the picture: nothing drawn, still ages.
    TOLDLine outside(-3, 0x000000, -1, 5);
    // x -3 lies left of the picture, yet life still drops from 5 to 4.
    const BgrBitmap before = picture;
    outside.Draw(picture);
    EXPECT_EQ(picture, before);
    EXPECT_EQ(outside.life, 4);
}

TEST(ScratchLine, NewLinesFollowTheRules) {
    EffectRandom random(4);
    for (int i = 0; i < 2000; ++i) {
        // For width 50, x is whole from 0 to 49, dx runs from -1 to 0.8, life from 10 to 99, the
        // colour is black and the line is not finished.
        const TOLDLine line = NewScratchLine(50, random);
        ASSERT_GE(line.x, 0);
        ASSERT_LT(line.x, 50);
        ASSERT_EQ(line.x, std::floor(line.x));
        ASSERT_GE(line.dx, -1.0);
        ASSERT_LE(line.dx, 0.8 + 1e-12);
        ASSERT_GE(line.life, 10);
        ASSERT_LE(line.life, 99);
        ASSERT_EQ(line.colour, 0u);
        ASSERT_FALSE(line.finished);
    }
    TOLDLineList lines;
    // RebuildScratchLines with 12 gives 3 lines, and with 0 it still keeps 1.
    RebuildScratchLines(lines, 12, 280, random);
    EXPECT_EQ(lines.size(), 3u);
    RebuildScratchLines(lines, 0, 280, random);
    EXPECT_EQ(lines.size(), 1u);
}

TEST(OldFilm, FinishedLinesAreReplacedAndTheMovedLineWaits) {
    FrameEffects state(6);
    // The first line has life 1 and finishes on this step; the other two have life 5.
    state.ScratchLines().Replace({TOLDLine(1, 0, 0, 1), TOLDLine(3, 0, 0, 5), TOLDLine(5, 0, 0, 5)});
    BgrBitmap picture = FilledPicture(8, 4, 90, 90, 90);
    OldFilmStep(picture, state);
    const TOLDLineList lines = state.ScratchLines().Copy();
    ASSERT_EQ(lines.size(), 3u);
    // The first finished and went; the second moved into its place unaged;
    // the third was drawn; the new one at the end was drawn in the same walk.
    EXPECT_DOUBLE_EQ(lines[0].x, 3);
    EXPECT_EQ(lines[0].life, 5);
    EXPECT_EQ(lines[0].canvas, nullptr);
    EXPECT_DOUBLE_EQ(lines[1].x, 5);
    EXPECT_EQ(lines[1].life, 4);
    EXPECT_EQ(lines[2].canvas, &picture);
    // The new line starts with a life of 10 to 99 and was drawn once, leaving 9 to 98.
    EXPECT_GE(lines[2].life, 9);
    EXPECT_LE(lines[2].life, 98);
}

TEST(OldFilm, SpeckleRestoresAboutAQuarterOfTheLineBytes) {
    // The picture keeps its bytes where no line is; on a line each byte is
    // restored with probability 1 - (1 - 1/(3wh))^(wh), about 0.283.
    FrameEffects state(8);
    int restored = 0, total = 0;
    for (int frame = 0; frame < 20; ++frame) {
        state.ScratchLines().Replace({TOLDLine(10, 0, 0, 50), TOLDLine(30, 0, 0, 50)});
        BgrBitmap picture = FilledPicture(60, 200, 200, 200, 200);
        OldFilmStep(picture, state);
        for (int row = 0; row < 200; ++row) {
            for (int x = 0; x < 60; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const std::uint8_t value = At(picture, x, row, c);
                    if (x == 10 || x == 30) {
                        ASSERT_TRUE(value == 0 || value == 200);
                        restored += value == 200;
                        ++total;
                    } else {
                        ASSERT_EQ(value, 200);
                    }
                }
            }
        }
    }
    // (1 - 1/(3wh))^(wh) tends to exp(-1/3) for large pictures; here wh is 12000.
    EXPECT_NEAR(static_cast<double>(restored) / total, 1 - std::exp(-1.0 / 3), 0.02);
}

TEST(OldFilm, FilmAdvancesTwoFramesAndLoops) {
    FakeFilm film({10, 20, 30, 40, 50}, 4, 4);
    BgrBitmap picture;
    // Each call decodes two frames and copies the second: 1, then 3. The third call meets the end,
    // seeks once and starts again, so 1 and 3 come again and frame 4 is never copied.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(NextFilmFrame(film, picture));
    EXPECT_EQ(film.copied, (std::vector<int>{1, 3, 1, 3}));
    EXPECT_EQ(film.seeks, 1);
    // The last frame copied is frame 3, at level 40.
    EXPECT_EQ(picture.MemoryRow(0)[0], 40);
}

TEST(OldFilm, BrokenFilmGivesUpAndKeepsTheLastFrame) {
    FakeFilm film({128, 128, 128, 128}, 4, 4);
    FrameEffects state(2);
    state.SetFilm(&film);
    BgrBitmap picture = FilledPicture(6, 6, 200, 200, 200);
    OldFilmStep(picture, state);
    EXPECT_EQ(At(picture, 0, 0, 0), 100);  // 200 x 128 div 256
    film.broken = true;
    BgrBitmap next = FilledPicture(6, 6, 200, 200, 200);
    OldFilmStep(next, state);  // returns instead of spinning
    EXPECT_EQ(At(next, 3, 3, 1), 100);
    // Broken decodes never report the end of stream, yet the step gives up after fewer than 200
    // decodes. It still multiplies by the last frame, 128.
    EXPECT_LT(film.decodes, 200);
}

}  // namespace
}  // namespace tessary
