#include "edit/frame_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "app/task_record.h"

namespace tessary {

// ---------------------------------------------------------------------------
// Settings

bool EffectSettings::AllOff() const {
    return *this == EffectSettings{};
}

const std::array<EffectRange, 12>& EffectRanges() {
    static const std::array<EffectRange, 12> ranges = {{
        {"brightness", -255, 255, &EffectSettings::Brightness, &TTree::Brightness},
        {"mosaic", 0, 30, &EffectSettings::Mosaic, &TTree::Mosaic},
        {"contrast", -255, 255, &EffectSettings::Contrast, &TTree::Contrast},
        {"saturation", -255, 255, &EffectSettings::Saturation, &TTree::Saturation},
        {"blur", 0, 10, &EffectSettings::Blur, &TTree::Blur},
        {"sharpen", 0, 10, &EffectSettings::Sharpen, &TTree::Sharpen},
        {"emboss", 0, 10, &EffectSettings::Emboss, &TTree::Emboss},
        {"noise", 0, 255, &EffectSettings::Noise, &TTree::Noise},
        {"oldfilm", 0, 30, &EffectSettings::OldFilm, &TTree::OldFilm},
        {"red", -255, 255, &EffectSettings::Red, &TTree::Red},
        {"green", -255, 255, &EffectSettings::Green, &TTree::Green},
        {"blue", -255, 255, &EffectSettings::Blue, &TTree::Blue},
    }};
    return ranges;
}

EffectSettings EffectSettings::Limited() const {
    EffectSettings limited = *this;
    for (const EffectRange& range : EffectRanges()) {
        std::int32_t& value = limited.*range.setting;
        value = std::clamp(value, range.min, range.max);
    }
    return limited;
}

EffectSettings EffectSettingsOf(const TTree& task) {
    EffectSettings settings;
    for (const EffectRange& range : EffectRanges()) settings.*range.setting = task.*range.field;
    return settings;
}

// ---------------------------------------------------------------------------
// Random numbers

namespace {

std::uint64_t SplitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline std::uint64_t RotateLeft(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

EffectRandom::EffectRandom(std::uint64_t seed) {
    for (std::uint64_t& word : s_) word = SplitMix64(seed);
}

std::uint64_t EffectRandom::SeedFromDevice() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

EffectRandom::result_type EffectRandom::operator()() {
    const std::uint64_t result = RotateLeft(s_[0] + s_[3], 23) + s_[0];
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = RotateLeft(s_[3], 45);
    return result;
}

std::uint32_t EffectRandom::Below(std::uint32_t bound) {
    // Multiply and shift, rejecting the few low parts that would favour some
    // results (Lemire's method).
    std::uint64_t product = static_cast<std::uint64_t>(static_cast<std::uint32_t>((*this)())) * bound;
    auto low = static_cast<std::uint32_t>(product);
    if (low < bound) {
        const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(static_cast<std::uint32_t>((*this)())) * bound;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

// ---------------------------------------------------------------------------
// Scratch lines

TOLDLine::TOLDLine(double x_, std::uint32_t colour_, double dx_, std::int32_t life_)
    : x(x_), dx(dx_), life(life_), colour(colour_) {}

void TOLDLine::Draw(BgrBitmap& picture) {
    canvas = &picture;
    // Rounding halves to even, as the default floating-point mode does.
    const double column = std::nearbyint(x);
    if (column >= 0 && column < picture.width()) {
        const std::size_t offset = static_cast<std::size_t>(column) * 3;
        const auto blue = static_cast<std::uint8_t>(colour);
        const auto green = static_cast<std::uint8_t>(colour >> 8);
        const auto red = static_cast<std::uint8_t>(colour >> 16);
        for (int row = 0; row < picture.height(); ++row) {
            std::uint8_t* pixel = picture.MemoryRow(row) + offset;
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    }
    x += dx;
    --life;
    if (life <= 0) finished = true;
}

TOLDLine NewScratchLine(int width, EffectRandom& random) {
    const double dx = (static_cast<double>(random.Below(10)) - 5) / 5;
    const auto life = static_cast<std::int32_t>(random.Below(90)) + 10;
    const double x = width > 0 ? static_cast<double>(random.Below(static_cast<std::uint32_t>(width))) : 0.0;
    return TOLDLine(x, 0x000000, dx, life);
}

void RebuildScratchLines(TOLDLineList& lines, int oldFilm, int width, EffectRandom& random) {
    lines.clear();
    const int count = std::max(oldFilm, 0) / 5 + 1;
    for (int i = 0; i < count; ++i) lines.push_back(NewScratchLine(width, random));
}

// ---------------------------------------------------------------------------
// Film texture

bool NextFilmFrame(FilmTexture& film, BgrBitmap& picture) {
    // A clip that decodes nothing at all would keep the retry loop going for
    // ever; this many failed tries in a row means the clip is broken.
    constexpr int kMaxFailedDecodes = 64;
    film.DecodeNextFrame();
    int failed = 0;
    while (!film.DecodeNextFrame()) {
        if (++failed > kMaxFailedDecodes) return false;
        if (film.EndOfStream()) film.SeekToStart();
        film.DecodeNextFrame();
    }
    return film.CopyFrame(picture);
}

// ---------------------------------------------------------------------------
// Tables and single steps

namespace effects {

ByteTable IdentityTable() {
    ByteTable table;
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
    return table;
}

void Ramp(ByteTable& table, int p, int a, int b, int q) {
    if (q <= p) return;
    p = std::max(p, 0);
    q = std::min(q, 255);
    // Integer division truncates toward zero, as the definition wants even
    // for a falling ramp.
    const std::int64_t step = (static_cast<std::int64_t>(b - a + 1) * 65536) / (q - p);
    for (int i = p; i <= q; ++i) {
        const std::int64_t value = (static_cast<std::int64_t>(a) * 65536 + (i - p) * step) / 65536;
        table[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
    }
}

ByteTable BrightenTable(int b) {
    ByteTable table = IdentityTable();
    if (b >= 0) {
        Ramp(table, 0, std::min(b, 255), 255, 255);
    } else {
        Ramp(table, 0, 0, 255 + std::max(b, -255), 255);
    }
    return table;
}

ByteTable ContrastTable(int c) {
    ByteTable table = IdentityTable();
    if (c < 0) {
        c = std::max(c, -255);
        Ramp(table, 0, -c, 255 + c, 255);
    } else if (c > 0) {
        c = std::min(c, 255);
        for (int i = 0; i < c; ++i) table[i] = 0;
        Ramp(table, c, 0, 255, 255 - c);
        for (int i = 256 - c; i <= 255; ++i) table[i] = 255;
    }
    return table;
}

namespace {

// Composes per-channel tables so that consecutive colour steps (and the
// mosaic, which only copies pixels and so commutes with them) cost one pass.
struct PendingTables {
    ByteTable blue = IdentityTable();
    ByteTable green = IdentityTable();
    ByteTable red = IdentityTable();
    bool active = false;

    static void Compose(ByteTable& first, const ByteTable& then) {
        for (auto& entry : first) entry = then[entry];
    }
    void Then(const ByteTable& all) {
        Compose(blue, all);
        Compose(green, all);
        Compose(red, all);
        active = true;
    }
    void ThenChannel(ByteTable& channel, const ByteTable& table) {
        Compose(channel, table);
        active = true;
    }
    void Reset() {
        blue = green = red = IdentityTable();
        active = false;
    }
    void Flush(BgrBitmap& picture) {
        if (active) ApplyTables(picture, blue, green, red);
        Reset();
    }
};

void SaturateThrough(BgrBitmap& picture, int k, const ByteTable& blue, const ByteTable& green,
                     const ByteTable& red) {
    // base(sum of the channels) and (k x (x + 1)) div 256 looked up, not computed.
    std::array<std::int16_t, 766> baseOfSum;
    for (int sum = 0; sum < 766; ++sum) {
        const int n = sum / 3 + 1;
        baseOfSum[sum] = static_cast<std::int16_t>(n - (k * n) / 256);
    }
    std::array<std::int16_t, 256> scaled;
    for (int x = 0; x < 256; ++x) scaled[x] = static_cast<std::int16_t>((k * (x + 1)) / 256);

    const int width = picture.width();
    for (int row = 0; row < picture.height(); ++row) {
        std::uint8_t* pixel = picture.MemoryRow(row);
        for (int x = 0; x < width; ++x, pixel += 3) {
            const std::uint8_t b = blue[pixel[0]];
            const std::uint8_t g = green[pixel[1]];
            const std::uint8_t r = red[pixel[2]];
            const int base = baseOfSum[b + g + r];
            pixel[0] = static_cast<std::uint8_t>(std::clamp(base + scaled[b], 0, 255));
            pixel[1] = static_cast<std::uint8_t>(std::clamp(base + scaled[g], 0, 255));
            pixel[2] = static_cast<std::uint8_t>(std::clamp(base + scaled[r], 0, 255));
        }
    }
}

void NoiseThrough(BgrBitmap& picture, int amount, EffectRandom& random, const ByteTable& table) {
    // Four 16-bit draws per 64-bit number; each draw becomes a value below
    // amount by multiply and shift, redrawn in the rare case that would bias it.
    const auto bound = static_cast<std::uint32_t>(amount);
    const std::uint32_t threshold = 65536u % bound;
    const int half = amount / 2;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 3;
    std::uint64_t bits = 0;
    int left = 0;
    auto draw = [&]() -> std::uint32_t {
        if (left == 0) {
            bits = random();
            left = 4;
        }
        const auto value = static_cast<std::uint32_t>(bits & 0xFFFF);
        bits >>= 16;
        --left;
        return value;
    };
    for (int row = 0; row < picture.height(); ++row) {
        std::uint8_t* byte = picture.MemoryRow(row);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            std::uint32_t product = draw() * bound;
            if ((product & 0xFFFF) < threshold) {
                do {
                    product = draw() * bound;
                } while ((product & 0xFFFF) < threshold);
            }
            const int r = static_cast<int>(product >> 16);
            byte[i] = static_cast<std::uint8_t>(std::clamp(table[byte[i]] + r - half, 0, 255));
        }
    }
}

// The five-point kernels read the pixel P and the corners at `distance`
// columns left and right on the rows `distance` before and after it in
// memory, coordinates clamped into the picture. They work in place in memory
// order. A row whose clamped neighbour rows are both other rows has no
// dependency inside itself, so its inner part runs as a plain loop the
// compiler can vectorise; the first and last rows may read themselves and
// are walked pixel by pixel.
template <class Kernel>
void CornerKernelPass(BgrBitmap& picture, int distance, Kernel kernel) {
    const int width = picture.width();
    const int height = picture.height();
    if (width == 0 || height == 0) return;
    const int d = distance;
    for (int row = 0; row < height; ++row) {
        std::uint8_t* current = picture.MemoryRow(row);
        const std::uint8_t* before = picture.MemoryRow(std::max(row - d, 0));
        const std::uint8_t* after = picture.MemoryRow(std::min(row + d, height - 1));
        if (before == current || after == current) {
            for (int x = 0; x < width; ++x) {
                const int left = std::max(x - d, 0) * 3;
                const int right = std::min(x + d, width - 1) * 3;
                for (int c = 0; c < 3; ++c) {
                    current[x * 3 + c] = kernel(current[x * 3 + c], before[left + c], before[right + c],
                                                after[left + c], after[right + c]);
                }
            }
            continue;
        }
        const int innerBegin = std::min(d, width);
        const int innerEnd = std::max(width - d, innerBegin);
        auto edgePixel = [&](int x) {
            const int left = std::max(x - d, 0) * 3;
            const int right = std::min(x + d, width - 1) * 3;
            for (int c = 0; c < 3; ++c) {
                current[x * 3 + c] = kernel(current[x * 3 + c], before[left + c], before[right + c],
                                            after[left + c], after[right + c]);
            }
        };
        for (int x = 0; x < innerBegin; ++x) edgePixel(x);
        {
            std::uint8_t* __restrict out = current;
            const std::uint8_t* __restrict below = before;
            const std::uint8_t* __restrict above = after;
            const int offset = 3 * d;
            for (int i = innerBegin * 3; i < innerEnd * 3; ++i) {
                out[i] = kernel(out[i], below[i - offset], below[i + offset], above[i - offset],
                                above[i + offset]);
            }
        }
        for (int x = innerEnd; x < width; ++x) edgePixel(x);
    }
}

}  // namespace

void ApplyTables(BgrBitmap& picture, const ByteTable& blue, const ByteTable& green,
                 const ByteTable& red) {
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 3;
    const bool same = blue == green && green == red;
    for (int row = 0; row < picture.height(); ++row) {
        std::uint8_t* byte = picture.MemoryRow(row);
        if (same) {
            for (std::size_t i = 0; i < rowBytes; ++i) byte[i] = blue[byte[i]];
        } else {
            for (std::size_t i = 0; i < rowBytes; i += 3) {
                byte[i] = blue[byte[i]];
                byte[i + 1] = green[byte[i + 1]];
                byte[i + 2] = red[byte[i + 2]];
            }
        }
    }
}

void Saturate(BgrBitmap& picture, int k) {
    const ByteTable identity = IdentityTable();
    SaturateThrough(picture, std::max(k, 0), identity, identity, identity);
}

void Mosaic(BgrBitmap& picture, int size) {
    const int width = picture.width();
    const int height = picture.height();
    if (size <= 0 || width == 0 || height == 0) return;
    const int reach = (size + 1) / 2;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> filled(rowBytes);
    for (int blockRow = 0; blockRow < height; blockRow += size) {
        // The sample lies in this band of rows or (size 1) in the next one,
        // neither written yet: take every block's colour before filling.
        const std::uint8_t* sampleRow = picture.MemoryRow(std::min(blockRow + reach, height - 1));
        for (int blockColumn = 0; blockColumn < width; blockColumn += size) {
            const std::uint8_t* sample = sampleRow + std::min(blockColumn + reach, width - 1) * 3;
            const std::uint8_t b = sample[0], g = sample[1], r = sample[2];
            const int end = std::min(blockColumn + size, width);
            for (int x = blockColumn; x < end; ++x) {
                filled[x * 3] = b;
                filled[x * 3 + 1] = g;
                filled[x * 3 + 2] = r;
            }
        }
        const int rowEnd = std::min(blockRow + size, height);
        for (int row = blockRow; row < rowEnd; ++row) {
            std::memcpy(picture.MemoryRow(row), filled.data(), rowBytes);
        }
    }
}

void BlurPass(BgrBitmap& picture, int distance) {
    CornerKernelPass(picture, distance, [](int, int bl, int br, int al, int ar) {
        return static_cast<std::uint8_t>((bl + br + al + ar) >> 2);
    });
}

void Blur(BgrBitmap& picture, int passes) {
    for (int i = 1; i <= passes; ++i) BlurPass(picture, i);
}

void Sharpen(BgrBitmap& picture, int distance) {
    // (corners - 10 P) / (-6) truncated toward zero, clamped: a negative
    // numerator ends at 0 either way, and n * 10923 >> 16 is n / 6 for every
    // numerator the kernel can produce.
    CornerKernelPass(picture, distance, [](int p, int bl, int br, int al, int ar) {
        const int n = 10 * p - (bl + br + al + ar);
        const int value = n <= 0 ? 0 : (n * 10923) >> 16;
        return static_cast<std::uint8_t>(value > 255 ? 255 : value);
    });
}

void Emboss(BgrBitmap& picture, int distance) {
    // (10 P + 4 x corners before - 4 x corners after) / 10 truncated toward
    // zero, clamped; n * 6554 >> 16 is n / 10 over the kernel's whole range.
    CornerKernelPass(picture, distance, [](int p, int bl, int br, int al, int ar) {
        const int n = 10 * p + 4 * (bl + br) - 4 * (al + ar);
        const int value = n <= 0 ? 0 : (n * 6554) >> 16;
        return static_cast<std::uint8_t>(value > 255 ? 255 : value);
    });
}

void Noise(BgrBitmap& picture, int amount, EffectRandom& random) {
    if (amount <= 1) return;  // r is always 0 and amount div 2 too
    NoiseThrough(picture, amount, random, IdentityTable());
}

namespace {

// Source columns and horizontal fractions of the bilinear resize, and the
// four weights of one target row.
struct ResizeColumns {
    std::vector<std::uint32_t> left;   // byte offset of the left source pixel
    std::vector<std::uint32_t> right;  // byte offset of the right one
    std::vector<std::uint32_t> fraction;
};

void PrepareColumns(ResizeColumns& columns, int sourceWidth, int targetWidth) {
    const std::uint32_t step =
        static_cast<std::uint32_t>((static_cast<std::int64_t>(sourceWidth - 1) * 65536) / targetWidth);
    columns.left.resize(targetWidth);
    columns.right.resize(targetWidth);
    columns.fraction.resize(targetWidth);
    std::uint32_t position = 0;
    for (int i = 0; i < targetWidth; ++i, position += step) {
        const std::uint32_t x = std::min<std::uint32_t>(position >> 16, sourceWidth - 1);
        // The step keeps x + 1 inside the source except for a source one
        // pixel wide.
        const std::uint32_t x1 = std::min<std::uint32_t>(x + 1, sourceWidth - 1);
        columns.left[i] = x * 3;
        columns.right[i] = x1 * 3;
        columns.fraction[i] = position & 0xFFFF;
    }
}

// Calls emit(targetRow, x, channel values...) for each target pixel.
template <class Emit>
void ForEachResizedPixel(const BgrBitmap& source, int targetWidth, int targetHeight, Emit emit) {
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    ResizeColumns columns;
    PrepareColumns(columns, sourceWidth, targetWidth);
    const std::uint32_t stepY =
        static_cast<std::uint32_t>((static_cast<std::int64_t>(sourceHeight - 1) * 65536) / targetHeight);
    std::uint32_t positionY = 0;
    for (int row = 0; row < targetHeight; ++row, positionY += stepY) {
        const int y = std::min<int>(static_cast<int>(positionY >> 16), sourceHeight - 1);
        const std::uint8_t* row0 = source.MemoryRow(y);
        const std::uint8_t* row1 = source.MemoryRow(std::min(y + 1, sourceHeight - 1));
        const std::uint32_t fy = positionY & 0xFFFF;
        const std::uint32_t ify = 65536 - fy;
        for (int x = 0; x < targetWidth; ++x) {
            const std::uint32_t fx = columns.fraction[x];
            // Unsigned: fx x (65536 - fy) needs all 32 bits.
            const std::uint32_t w2 = (fx * ify) >> 16;
            const std::uint32_t w1 = ify - w2;
            const std::uint32_t w4 = (fx * fy) >> 16;
            const std::uint32_t w3 = fy - w4;
            const std::uint8_t* p00 = row0 + columns.left[x];
            const std::uint8_t* p10 = row0 + columns.right[x];
            const std::uint8_t* p01 = row1 + columns.left[x];
            const std::uint8_t* p11 = row1 + columns.right[x];
            emit(row, x, (p00[0] * w1 + p10[0] * w2 + p01[0] * w3 + p11[0] * w4) >> 16,
                 (p00[1] * w1 + p10[1] * w2 + p01[1] * w3 + p11[1] * w4) >> 16,
                 (p00[2] * w1 + p10[2] * w2 + p01[2] * w3 + p11[2] * w4) >> 16);
        }
    }
}

}  // namespace

void ResizeBilinear(const BgrBitmap& source, BgrBitmap& target) {
    if (source.empty() || target.empty()) return;
    ForEachResizedPixel(source, target.width(), target.height(),
                        [&](int row, int x, std::uint32_t b, std::uint32_t g, std::uint32_t r) {
                            std::uint8_t* pixel = target.MemoryRow(row) + x * 3;
                            pixel[0] = static_cast<std::uint8_t>(b);
                            pixel[1] = static_cast<std::uint8_t>(g);
                            pixel[2] = static_cast<std::uint8_t>(r);
                        });
}

void MultiplyResized(BgrBitmap& picture, const BgrBitmap& film) {
    if (film.empty() || picture.empty()) return;
    ForEachResizedPixel(film, picture.width(), picture.height(),
                        [&](int row, int x, std::uint32_t b, std::uint32_t g, std::uint32_t r) {
                            std::uint8_t* pixel = picture.MemoryRow(row) + x * 3;
                            pixel[0] = static_cast<std::uint8_t>((pixel[0] * b) >> 8);
                            pixel[1] = static_cast<std::uint8_t>((pixel[1] * g) >> 8);
                            pixel[2] = static_cast<std::uint8_t>((pixel[2] * r) >> 8);
                        });
}

}  // namespace effects

// ---------------------------------------------------------------------------
// The chain and the old-film step

void RunEffectChain(BgrBitmap& picture, const EffectSettings& requested, EffectRandom& random) {
    using namespace effects;
    if (picture.empty()) return;
    const EffectSettings s = requested.Limited();
    PendingTables pending;
    if (s.Brightness != 0) pending.Then(BrightenTable(s.Brightness));
    if (s.Mosaic != 0) Mosaic(picture, s.Mosaic);
    if (s.Contrast != 0) pending.Then(ContrastTable(s.Contrast));
    if (s.Saturation != 0 && s.OldFilm == 0) {
        SaturateThrough(picture, s.Saturation + 256, pending.blue, pending.green, pending.red);
        pending.Reset();
    }
    if (s.Blur != 0) {
        pending.Flush(picture);
        Blur(picture, s.Blur);
    }
    if (s.Sharpen != 0) {
        pending.Flush(picture);
        Sharpen(picture, s.Sharpen);
    }
    if (s.Emboss != 0) {
        pending.Flush(picture);
        Emboss(picture, s.Emboss);
    }
    if (s.Noise > 1) {
        // One pass for the pending tables and the noise; all three tables
        // are the same here, since only the channel steps come later.
        NoiseThrough(picture, s.Noise, random, pending.blue);
        pending.Reset();
    }
    if (s.OldFilm != 0) {
        SaturateThrough(picture, std::max(0, 128 - 4 * s.OldFilm), pending.blue, pending.green,
                        pending.red);
        pending.Reset();
    }
    if (s.Red != 0) pending.ThenChannel(pending.red, BrightenTable(s.Red));
    if (s.Green != 0) pending.ThenChannel(pending.green, BrightenTable(s.Green));
    if (s.Blue != 0) pending.ThenChannel(pending.blue, BrightenTable(s.Blue));
    pending.Flush(picture);
}

void OldFilmStep(BgrBitmap& picture, FrameEffects& state) {
    const int width = picture.width();
    const int height = picture.height();
    if (width == 0 || height == 0) return;
    EffectRandom& random = state.random_;

    // The speckle copies random bytes back from the picture as it was before
    // the lines; everywhere else that copy equals the picture, so only the
    // columns the lines blacken are kept, before they are drawn.
    const std::size_t columnBytes = static_cast<std::size_t>(height) * 3;
    state.savedColumnIndex_.clear();
    state.savedColumns_.clear();
    auto keepColumn = [&](double x) {
        const double rounded = std::nearbyint(x);
        if (!(rounded >= 0 && rounded < width)) return;
        const int column = static_cast<int>(rounded);
        auto& kept = state.savedColumnIndex_;
        if (std::find(kept.begin(), kept.end(), column) != kept.end()) return;
        kept.push_back(column);
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* pixel = picture.MemoryRow(row) + column * 3;
            state.savedColumns_.insert(state.savedColumns_.end(), pixel, pixel + 3);
        }
    };

    TOLDLineList& lines = state.ScratchLines;
    const std::size_t steps = lines.size();
    for (std::size_t position = 0; position < steps && position < lines.size(); ++position) {
        keepColumn(lines[position].x);
        lines[position].Draw(picture);
        if (lines[position].finished) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(position));
            lines.push_back(NewScratchLine(width, random));
        }
    }

    // Speckle: width x height picks of a byte among all 3 x width x height.
    // Only picks inside the kept columns change anything; their number is
    // binomial and, given it, they are uniform over those columns, which is
    // the same picture distribution at a fraction of the draws.
    const std::size_t keptColumns = state.savedColumnIndex_.size();
    if (keptColumns > 0) {
        const double share = static_cast<double>(keptColumns) / width;
        const auto picks = static_cast<std::int64_t>(width) * height;
        std::binomial_distribution<std::int64_t> hits(picks, std::min(share, 1.0));
        const std::int64_t count = hits(random);
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint32_t k = random.Below(static_cast<std::uint32_t>(keptColumns));
            const std::uint32_t row = random.Below(static_cast<std::uint32_t>(height));
            const std::uint32_t channel = random.Below(3);
            picture.MemoryRow(static_cast<int>(row))[state.savedColumnIndex_[k] * 3 + channel] =
                state.savedColumns_[k * columnBytes + row * 3 + channel];
        }
    }

    // Film texture: keeps the last good frame when the clip yields none.
    if (state.film_ != nullptr) NextFilmFrame(*state.film_, state.filmFrame_);
    if (!state.filmFrame_.empty()) effects::MultiplyResized(picture, state.filmFrame_);
}

// ---------------------------------------------------------------------------

FrameEffects::FrameEffects() : FrameEffects(EffectRandom::SeedFromDevice()) {}

FrameEffects::FrameEffects(std::uint64_t seed) : random_(seed) {}

void ApplyFrameEffects(BgrBitmap& frame, int left, int top, int right, int bottom,
                       const EffectSettings& settings, FrameEffects& state) {
    const EffectSettings s = settings.Limited();
    if (s.AllOff()) return;  // copied out and drawn back unchanged
    // A region reaching past the frame (a stored region of another picture
    // size) covers only the part inside it.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, frame.width());
    bottom = std::min(bottom, frame.height());
    if (right <= left || bottom <= top) return;

    const bool whole = left == 0 && top == 0 && right == frame.width() && bottom == frame.height();
    BgrBitmap& work = whole ? frame : state.work_;
    const int width = right - left;
    const int height = bottom - top;
    const std::size_t bytes = static_cast<std::size_t>(width) * 3;
    if (!whole) {
        if (work.width() != width || work.height() != height) work.Resize(width, height);
        // Work row j (memory order) is frame line bottom - 1 - j.
        for (int row = 0; row < height; ++row) {
            std::memcpy(work.MemoryRow(row), frame.Line(bottom - 1 - row) + left * 3, bytes);
        }
    }
    if (s.OldFilm != 0) OldFilmStep(work, state);
    RunEffectChain(work, s, state.random_);
    if (!whole) {
        for (int row = 0; row < height; ++row) {
            std::memcpy(frame.Line(bottom - 1 - row) + left * 3, work.MemoryRow(row), bytes);
        }
    }
}

}  // namespace tessary
