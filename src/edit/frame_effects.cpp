#include "edit/frame_effects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "core/task_record.h"
#include "platform/text.h"

// TESSARY_PORTABLE_LOOPS builds only the plain loops (a test checks them on
// processors that would otherwise never run them).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(TESSARY_PORTABLE_LOOPS)
#include <immintrin.h>
// Pixel loops are built twice, for AVX2 and for the baseline instruction
// set; the loader picks the one the processor runs.
#define TESSARY_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
// Hand-written 512-bit paths, taken when the processor has them.
#define TESSARY_HAVE_WIDE_VECTORS 1
#define TESSARY_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#else
#define TESSARY_PIXEL_LOOP
#endif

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
    for (auto& lane : lanes_) {
        for (std::uint32_t& word : lane) word = static_cast<std::uint32_t>((*this)() >> 32);
    }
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

namespace {

// Steps every lane `steps` times, writing 2 x 16 16-bit words per step. The
// state stays in locals so that the lanes live in vector registers.
TESSARY_PIXEL_LOOP
void StepLanes(std::uint32_t (&lanes)[4][16], std::uint16_t* __restrict words, std::size_t steps) {
    std::uint32_t s0[16], s1[16], s2[16], s3[16];
    std::memcpy(s0, lanes[0], sizeof s0);
    std::memcpy(s1, lanes[1], sizeof s1);
    std::memcpy(s2, lanes[2], sizeof s2);
    std::memcpy(s3, lanes[3], sizeof s3);
    for (std::size_t step = 0; step < steps; ++step) {
        std::uint32_t result[16];
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t sum = s0[i] + s3[i];
            result[i] = ((sum << 7) | (sum >> 25)) + s0[i];
            const std::uint32_t t = s1[i] << 9;
            s2[i] ^= s0[i];
            s3[i] ^= s1[i];
            s1[i] ^= s2[i];
            s0[i] ^= s3[i];
            s2[i] ^= t;
            s3[i] = (s3[i] << 11) | (s3[i] >> 21);
        }
        std::memcpy(words + step * 32, result, sizeof result);
    }
    std::memcpy(lanes[0], s0, sizeof s0);
    std::memcpy(lanes[1], s1, sizeof s1);
    std::memcpy(lanes[2], s2, sizeof s2);
    std::memcpy(lanes[3], s3, sizeof s3);
}

#ifdef TESSARY_HAVE_WIDE_VECTORS
// The compiler's own intrinsics start from deliberately undefined vectors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same lanes, one 512-bit vector each.
__attribute__((target("avx512f"))) void StepLanesWide(std::uint32_t (&lanes)[4][16], std::uint16_t* words,
                                                      std::size_t steps) {
    __m512i s0 = _mm512_loadu_si512(lanes[0]), s1 = _mm512_loadu_si512(lanes[1]);
    __m512i s2 = _mm512_loadu_si512(lanes[2]), s3 = _mm512_loadu_si512(lanes[3]);
    for (std::size_t step = 0; step < steps; ++step) {
        const __m512i result = _mm512_add_epi32(_mm512_rol_epi32(_mm512_add_epi32(s0, s3), 7), s0);
        const __m512i t = _mm512_slli_epi32(s1, 9);
        s2 = _mm512_xor_si512(s2, s0);
        s3 = _mm512_xor_si512(s3, s1);
        s1 = _mm512_xor_si512(s1, s2);
        s0 = _mm512_xor_si512(s0, s3);
        s2 = _mm512_xor_si512(s2, t);
        s3 = _mm512_rol_epi32(s3, 11);
        _mm512_storeu_si512(words + step * 32, result);
    }
    _mm512_storeu_si512(lanes[0], s0);
    _mm512_storeu_si512(lanes[1], s1);
    _mm512_storeu_si512(lanes[2], s2);
    _mm512_storeu_si512(lanes[3], s3);
}
#pragma GCC diagnostic pop
#endif

}  // namespace

void EffectRandom::FillWords(std::uint16_t* words, std::size_t count) {
    static_assert(kLanes == 16);
    constexpr std::size_t kWordsPerStep = kLanes * 2;
    const std::size_t whole = count / kWordsPerStep;
#ifdef TESSARY_HAVE_WIDE_VECTORS
    if (effects::WideVectorsInUse()) {
        StepLanesWide(lanes_, words, whole);
    } else {
        StepLanes(lanes_, words, whole);
    }
#else
    StepLanes(lanes_, words, whole);
#endif
    const std::size_t done = whole * kWordsPerStep;
    if (done < count) {
        std::uint16_t last[kWordsPerStep];
        StepLanes(lanes_, last, 1);
        std::memcpy(words + done, last, (count - done) * sizeof(std::uint16_t));
    }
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

int ScratchLineWidth(double regionWidth) {
    return static_cast<int>(std::max<std::int64_t>(RoundHalfEven(regionWidth), 1));
}

void RebuildScratchLines(TOLDLineList& lines, int oldFilm, int width, EffectRandom& random) {
    lines.clear();
    const int count = std::max(oldFilm, 0) / 5 + 1;
    for (int i = 0; i < count; ++i) lines.push_back(NewScratchLine(width, random));
}

TOLDLineList ScratchLineList::Copy() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t ScratchLineList::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

void ScratchLineList::Replace(TOLDLineList lines) {
    std::lock_guard lock(mutex_);
    lines_ = std::move(lines);
}

void ScratchLineList::Rebuild(int oldFilm, int width, EffectRandom& random) {
    TOLDLineList lines;
    RebuildScratchLines(lines, oldFilm, width, random);
    Replace(std::move(lines));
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

// ---------------------------------------------------------------------------
// Byte tables

void TableRowScalar(std::uint8_t* bytes, std::size_t count, const ByteTable& blue, const ByteTable& green,
                    const ByteTable& red) {
    for (std::size_t i = 0; i + 2 < count; i += 3) {
        bytes[i] = blue[bytes[i]];
        bytes[i + 1] = green[bytes[i + 1]];
        bytes[i + 2] = red[bytes[i + 2]];
    }
}

void TableRowScalar(std::uint8_t* bytes, std::size_t count, const ByteTable& table) {
    for (std::size_t i = 0; i < count; ++i) bytes[i] = table[bytes[i]];
}

std::atomic<bool> wideVectorsAllowed{true};

#ifdef TESSARY_HAVE_WIDE_VECTORS
// Whether the processor has the AVX-512 parts the wide paths use.
bool HaveVbmi() {
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    return have;
}

// 64 table look-ups at once with the byte permutes of AVX-512 VBMI: two
// permutes cover the lower and upper half of the table, the top bit of each
// byte picks between them.
struct VbmiTable {
    __m512i low0, low1, high0, high1;
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline VbmiTable LoadVbmiTable(const ByteTable& table) {
    return {_mm512_loadu_si512(table.data()), _mm512_loadu_si512(table.data() + 64),
            _mm512_loadu_si512(table.data() + 128), _mm512_loadu_si512(table.data() + 192)};
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i LookUp(const VbmiTable& table,
                                                                            __m512i index) {
    const __m512i low = _mm512_permutex2var_epi8(table.low0, index, table.low1);
    const __m512i high = _mm512_permutex2var_epi8(table.high0, index, table.high1);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i LookUpChannels(
    const VbmiTable& blue, const VbmiTable& green, const VbmiTable& red, __mmask64 blueLanes,
    __mmask64 greenLanes, __m512i index) {
    __m512i result = LookUp(red, index);
    result = _mm512_mask_blend_epi8(blueLanes, result, LookUp(blue, index));
    return _mm512_mask_blend_epi8(greenLanes, result, LookUp(green, index));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void TableRowVbmi(std::uint8_t* bytes,
                                                                             std::size_t count,
                                                                             const ByteTable& table) {
    const VbmiTable t = LoadVbmiTable(table);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        _mm512_storeu_si512(bytes + i, LookUp(t, _mm512_loadu_si512(bytes + i)));
    }
    if (i < count) {
        const __mmask64 mask = (1ull << (count - i)) - 1;
        _mm512_mask_storeu_epi8(bytes + i, mask, LookUp(t, _mm512_maskz_loadu_epi8(mask, bytes + i)));
    }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void TableRowVbmi(
    std::uint8_t* bytes, std::size_t count, const ByteTable& blue, const ByteTable& green, const ByteTable& red) {
    const VbmiTable b = LoadVbmiTable(blue), g = LoadVbmiTable(green), r = LoadVbmiTable(red);
    // Which lanes of a 64-byte block hold blue and green, for the three
    // phases a block can start in (64 = 1 mod 3).
    __mmask64 blueMask[3] = {}, greenMask[3] = {};
    for (int phase = 0; phase < 3; ++phase) {
        for (int lane = 0; lane < 64; ++lane) {
            const int channel = (phase + lane) % 3;
            if (channel == 0) blueMask[phase] |= 1ull << lane;
            if (channel == 1) greenMask[phase] |= 1ull << lane;
        }
    }
    std::size_t i = 0;
    int phase = 0;
    for (; i + 64 <= count; i += 64) {
        _mm512_storeu_si512(bytes + i, LookUpChannels(b, g, r, blueMask[phase], greenMask[phase],
                                                      _mm512_loadu_si512(bytes + i)));
        phase = (phase + 1) % 3;
    }
    if (i < count) {
        const __mmask64 mask = (1ull << (count - i)) - 1;
        _mm512_mask_storeu_epi8(bytes + i, mask,
                                LookUpChannels(b, g, r, blueMask[phase], greenMask[phase],
                                               _mm512_maskz_loadu_epi8(mask, bytes + i)));
    }
}
#endif

// ---------------------------------------------------------------------------
// Saturation

// Every product below fits the high half of a 16 x 16-bit multiply, which
// lets the loop run on 16-bit lanes: (a x b) >> 8 = ((a << 7) x (b << 1)) >> 16
// for a <= 256 and b <= 511, and a channel sum s <= 765 divided by 3 is
// (s x 21846) >> 16.
inline std::uint16_t HighHalf(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(a) * b) >> 16);
}

TESSARY_PIXEL_LOOP
void SaturateRow(std::uint8_t* __restrict pixel, int width, int k) {
    const auto k2 = static_cast<std::uint16_t>(k * 2);
    for (int x = 0; x < width; ++x, pixel += 3) {
        const std::uint16_t b = pixel[0], g = pixel[1], r = pixel[2];
        const std::uint16_t n = static_cast<std::uint16_t>(HighHalf(static_cast<std::uint16_t>(b + g + r), 21846) + 1);
        const int base = n - HighHalf(static_cast<std::uint16_t>(n << 7), k2);
        const int vb = base + HighHalf(static_cast<std::uint16_t>((b + 1) << 7), k2);
        const int vg = base + HighHalf(static_cast<std::uint16_t>((g + 1) << 7), k2);
        const int vr = base + HighHalf(static_cast<std::uint16_t>((r + 1) << 7), k2);
        pixel[0] = static_cast<std::uint8_t>(std::clamp(vb, 0, 255));
        pixel[1] = static_cast<std::uint8_t>(std::clamp(vg, 0, 255));
        pixel[2] = static_cast<std::uint8_t>(std::clamp(vr, 0, 255));
    }
}

#ifdef TESSARY_HAVE_WIDE_VECTORS
// The compiler's own intrinsics start from deliberately undefined vectors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Byte indexes that gather one channel of 64 pixels out of 192 packed bytes
// (first from the two lower blocks, then from the third), and that spread
// three channel blocks back into packed bytes.
struct SaturateIndexes {
    alignas(64) std::uint8_t gatherLow[3][64];   // into blocks 0 and 1 (0..127)
    alignas(64) std::uint8_t gatherHigh[3][64];  // into block 2
    std::uint64_t fromHigh[3];                   // lanes taken from block 2
    alignas(64) std::uint8_t spreadBG[3][64];    // output block b from blue (0..63) / green (64..127)
    alignas(64) std::uint8_t spreadR[3][64];     // output block b from red
    std::uint64_t fromRed[3];

    SaturateIndexes() {
        for (int c = 0; c < 3; ++c) {
            fromHigh[c] = 0;
            for (int p = 0; p < 64; ++p) {
                const int at = 3 * p + c;
                gatherLow[c][p] = static_cast<std::uint8_t>(at < 128 ? at : 0);
                gatherHigh[c][p] = static_cast<std::uint8_t>(at >= 128 ? at - 128 : 0);
                if (at >= 128) fromHigh[c] |= 1ull << p;
            }
        }
        for (int block = 0; block < 3; ++block) {
            fromRed[block] = 0;
            for (int lane = 0; lane < 64; ++lane) {
                const int at = block * 64 + lane;
                const int pixel = at / 3, channel = at % 3;
                spreadBG[block][lane] = static_cast<std::uint8_t>(channel == 1 ? 64 + pixel : pixel);
                spreadR[block][lane] = static_cast<std::uint8_t>(pixel);
                if (channel == 2) fromRed[block] |= 1ull << lane;
            }
        }
    }
};

// 64 pixels of the saturation at once; the same arithmetic as SaturateRow
// on 16-bit lanes. Returns the pixels done (a multiple of 64).
TESSARY_VBMI int SaturateRowVbmi(std::uint8_t* pixels, int width, int k) {
    static const SaturateIndexes indexes;
    const __m512i k2 = _mm512_set1_epi16(static_cast<short>(k * 2));
    const __m512i third = _mm512_set1_epi16(21846);
    const __m512i one = _mm512_set1_epi16(1);
    // Loaded once: the stores below could alias the tables for all the
    // compiler knows.
    __m512i gatherLow[3], gatherHigh[3], spreadBG[3], spreadR[3];
    for (int i = 0; i < 3; ++i) {
        gatherLow[i] = _mm512_load_si512(indexes.gatherLow[i]);
        gatherHigh[i] = _mm512_load_si512(indexes.gatherHigh[i]);
        spreadBG[i] = _mm512_load_si512(indexes.spreadBG[i]);
        spreadR[i] = _mm512_load_si512(indexes.spreadR[i]);
    }
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        std::uint8_t* at = pixels + x * 3;
        const __m512i block0 = _mm512_loadu_si512(at);
        const __m512i block1 = _mm512_loadu_si512(at + 64);
        const __m512i block2 = _mm512_loadu_si512(at + 128);
        __m512i channel[3];
        for (int c = 0; c < 3; ++c) {
            const __m512i low = _mm512_permutex2var_epi8(block0, gatherLow[c], block1);
            const __m512i high = _mm512_permutexvar_epi8(gatherHigh[c], block2);
            channel[c] = _mm512_mask_blend_epi8(indexes.fromHigh[c], low, high);
        }
        // Widened by unpacking with zero, which interleaves the 128-bit
        // lanes; packing back with saturation undoes the interleaving and
        // clamps to 0..255 in one step.
        __m512i halves[2][3];
        for (int c = 0; c < 3; ++c) {
            halves[0][c] = _mm512_unpacklo_epi8(channel[c], _mm512_setzero_si512());
            halves[1][c] = _mm512_unpackhi_epi8(channel[c], _mm512_setzero_si512());
        }
        for (auto& wide : halves) {
            const __m512i sum = _mm512_add_epi16(_mm512_add_epi16(wide[0], wide[1]), wide[2]);
            const __m512i n = _mm512_add_epi16(_mm512_mulhi_epu16(sum, third), one);
            const __m512i base = _mm512_sub_epi16(n, _mm512_mulhi_epu16(_mm512_slli_epi16(n, 7), k2));
            for (int c = 0; c < 3; ++c) {
                const __m512i scaled =
                    _mm512_mulhi_epu16(_mm512_slli_epi16(_mm512_add_epi16(wide[c], one), 7), k2);
                wide[c] = _mm512_add_epi16(base, scaled);
            }
        }
        __m512i result[3];
        for (int c = 0; c < 3; ++c) result[c] = _mm512_packus_epi16(halves[0][c], halves[1][c]);
        for (int block = 0; block < 3; ++block) {
            const __m512i blueGreen = _mm512_permutex2var_epi8(result[0], spreadBG[block], result[1]);
            const __m512i red = _mm512_permutexvar_epi8(spreadR[block], result[2]);
            _mm512_storeu_si512(at + block * 64, _mm512_mask_blend_epi8(indexes.fromRed[block], blueGreen, red));
        }
    }
    return x;
}
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------
// Five-point kernels
//
// They read the pixel P and the corners at `distance` columns left and right
// on the rows `distance` before and after it in memory, coordinates clamped
// into the picture, and work in place in memory order. A row whose clamped
// neighbour rows are both other rows has no dependency inside itself, so its
// inner part runs as a plain loop over bytes; the first and last rows may
// read themselves and are walked pixel by pixel.

inline std::uint8_t BlurValue(int, int bl, int br, int al, int ar) {
    return static_cast<std::uint8_t>((bl + br + al + ar) >> 2);
}

// (corners - 10 P) / (-6) truncated toward zero, clamped: a negative
// numerator ends at 0 either way, and n * 10923 >> 16 is n / 6 for every
// numerator the kernel can produce.
inline std::uint8_t SharpenValue(int p, int bl, int br, int al, int ar) {
    const int n = 10 * p - (bl + br + al + ar);
    const int value = n <= 0 ? 0 : (n * 10923) >> 16;
    return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

// (10 P + 4 x corners before - 4 x corners after) / 10 truncated toward zero,
// clamped; n * 6554 >> 16 is n / 10 over the kernel's whole range.
inline std::uint8_t EmbossValue(int p, int bl, int br, int al, int ar) {
    const int n = 10 * p + 4 * (bl + br) - 4 * (al + ar);
    const int value = n <= 0 ? 0 : (n * 6554) >> 16;
    return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

// Inner bytes begin .. end of a row; the corners lie `offset` bytes away.
#define TESSARY_KERNEL_ROW(Name, Value)                                                                \
    TESSARY_PIXEL_LOOP                                                                                 \
    void Name(std::uint8_t* __restrict out, const std::uint8_t* __restrict below,                    \
              const std::uint8_t* __restrict above, int begin, int end, int offset) {                  \
        for (int i = begin; i < end; ++i) {                                                            \
            out[i] = Value(out[i], below[i - offset], below[i + offset], above[i - offset],            \
                           above[i + offset]);                                                         \
        }                                                                                              \
    }
TESSARY_KERNEL_ROW(BlurInner, BlurValue)
TESSARY_KERNEL_ROW(SharpenInner, SharpenValue)
TESSARY_KERNEL_ROW(EmbossInner, EmbossValue)
#undef TESSARY_KERNEL_ROW

using KernelValue = std::uint8_t (*)(int, int, int, int, int);
using KernelInner = void (*)(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, int, int, int);

template <KernelValue Value, KernelInner Inner>
void CornerKernelPass(BgrBitmap& picture, int distance) {
    const int width = picture.width();
    const int height = picture.height();
    if (width == 0 || height == 0 || distance <= 0) return;
    const int d = distance;
    for (int row = 0; row < height; ++row) {
        std::uint8_t* current = picture.MemoryRow(row);
        const std::uint8_t* before = picture.MemoryRow(std::max(row - d, 0));
        const std::uint8_t* after = picture.MemoryRow(std::min(row + d, height - 1));
        auto pixel = [&](int x) {
            const int left = std::max(x - d, 0) * 3;
            const int right = std::min(x + d, width - 1) * 3;
            for (int c = 0; c < 3; ++c) {
                current[x * 3 + c] =
                    Value(current[x * 3 + c], before[left + c], before[right + c], after[left + c], after[right + c]);
            }
        };
        if (before == current || after == current) {
            for (int x = 0; x < width; ++x) pixel(x);
            continue;
        }
        const int innerBegin = std::min(d, width);
        const int innerEnd = std::max(width - d, innerBegin);
        for (int x = 0; x < innerBegin; ++x) pixel(x);
        Inner(current, before, after, innerBegin * 3, innerEnd * 3, 3 * d);
        for (int x = innerEnd; x < width; ++x) pixel(x);
    }
}

// ---------------------------------------------------------------------------
// Noise

// Adds (r - half) to every byte, r = the high half of word x amount, and
// reports whether any word's low half fell below threshold: those draws
// would favour some values and are redrawn by the caller; their bytes are
// left as they were.
TESSARY_PIXEL_LOOP
bool NoiseRow(std::uint8_t* __restrict bytes, const std::uint16_t* __restrict words, int count,
              std::uint16_t amount, std::int16_t half, std::uint16_t threshold) {
    std::uint16_t rejected = 0;
    for (int i = 0; i < count; ++i) {
        const auto low = static_cast<std::uint16_t>(words[i] * amount);
        const std::uint16_t r = HighHalf(words[i], amount);
        const std::uint16_t reject = low < threshold;
        // 16-bit arithmetic throughout keeps the vector lanes narrow.
        const auto value = static_cast<std::int16_t>(bytes[i] + r - half);
        const std::int16_t clamped = value < 0 ? std::int16_t{0} : value > 255 ? std::int16_t{255} : value;
        bytes[i] = reject ? bytes[i] : static_cast<std::uint8_t>(clamped);
        rejected |= reject;
    }
    return rejected != 0;
}

#ifdef TESSARY_HAVE_WIDE_VECTORS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// NoiseRow 64 bytes at a time; `done` says how far it got. The draws r
// become bytes and x + r - half is clamped by saturating byte arithmetic:
// x + (r - half) when r >= half, x - (half - r) otherwise. Without a
// threshold (amount a power of two) no draw is ever redrawn.
template <bool kMayReject>
__attribute__((target("avx512f,avx512bw,avx512vl"))) bool NoiseRowWide(std::uint8_t* bytes,
                                                                       const std::uint16_t* words, int count,
                                                                       std::uint16_t amount, std::int16_t half,
                                                                       std::uint16_t threshold, int& done) {
    const __m512i bound = _mm512_set1_epi16(static_cast<short>(amount));
    const __m512i offset = _mm512_set1_epi8(static_cast<char>(half));
    const __m512i limit = _mm512_set1_epi16(static_cast<short>(threshold));
    __mmask64 rejected = 0;
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i lowWords = _mm512_loadu_si512(words + i);
        const __m512i highWords = _mm512_loadu_si512(words + i + 32);
        const __m512i draws = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm512_cvtepi16_epi8(_mm512_mulhi_epu16(lowWords, bound))),
            _mm512_cvtepi16_epi8(_mm512_mulhi_epu16(highWords, bound)), 1);
        const __m512i original = _mm512_loadu_si512(bytes + i);
        __m512i noisy = _mm512_adds_epu8(original, _mm512_subs_epu8(draws, offset));
        noisy = _mm512_subs_epu8(noisy, _mm512_subs_epu8(offset, draws));
        if constexpr (kMayReject) {
            const __mmask32 lowReject = _mm512_cmplt_epu16_mask(_mm512_mullo_epi16(lowWords, bound), limit);
            const __mmask32 highReject = _mm512_cmplt_epu16_mask(_mm512_mullo_epi16(highWords, bound), limit);
            const __mmask64 reject = (static_cast<__mmask64>(highReject) << 32) | lowReject;
            noisy = _mm512_mask_blend_epi8(reject, noisy, original);
            rejected |= reject;
        }
        _mm512_storeu_si512(bytes + i, noisy);
    }
    done = i;
    return rejected != 0;
}
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------
// Film texture: bilinear resize in 16.16 fixed point and the multiply

// The source row's left and right neighbours of every target pixel, as
// bytes in target order.
void SpreadRow(const std::uint8_t* source, const std::vector<std::uint32_t>& left,
               const std::vector<std::uint32_t>& right, std::uint8_t* toLeft, std::uint8_t* toRight) {
    const std::size_t width = left.size();
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* l = source + left[x];
        const std::uint8_t* r = source + right[x];
        toLeft[x * 3] = l[0];
        toLeft[x * 3 + 1] = l[1];
        toLeft[x * 3 + 2] = l[2];
        toRight[x * 3] = r[0];
        toRight[x * 3 + 1] = r[1];
        toRight[x * 3 + 2] = r[2];
    }
}

enum class ResizeUse { Store, Multiply };

// One target row, byte by byte. With w1 + w2 + w3 + w4 = 65536 the weighted
// sum p00 w1 + p10 w2 + p01 w3 + p11 w4 equals 65536 p00 + (p10 - p00) w2 +
// (p01 - p00) w3 + (p11 - p00) w4, which needs one product fewer and no w1;
// fx is the horizontal fraction of each byte's pixel.
template <ResizeUse use>
TESSARY_PIXEL_LOOP void BlendRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict p00,
                                 const std::uint8_t* __restrict p10, const std::uint8_t* __restrict p01,
                                 const std::uint8_t* __restrict p11, const std::uint32_t* __restrict fx,
                                 std::uint32_t fy, int count) {
    const std::uint32_t ify = 65536 - fy;
    for (int i = 0; i < count; ++i) {
        // Unsigned: fx x (65536 - fy) needs all 32 bits.
        const auto w2 = static_cast<std::int32_t>((fx[i] * ify) >> 16);
        const auto w4 = static_cast<std::int32_t>((fx[i] * fy) >> 16);
        const std::int32_t w3 = static_cast<std::int32_t>(fy) - w4;
        const std::int32_t base = p00[i];
        const std::int32_t sum = (p10[i] - base) * w2 + (p01[i] - base) * w3 + (p11[i] - base) * w4;
        const std::int32_t value = base + (sum >> 16);  // arithmetic shift: floor
        if constexpr (use == ResizeUse::Store) {
            out[i] = static_cast<std::uint8_t>(value);
        } else {
            out[i] = static_cast<std::uint8_t>((out[i] * value) >> 8);
        }
    }
}

// Resizes source to target's size (source step ((source size - 1) x 65536)
// div target size, both axes in memory order) and stores or multiplies each
// resized pixel into target.
template <ResizeUse use>
void ResizeInto(const BgrBitmap& source, BgrBitmap& target) {
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const int width = target.width();
    const int height = target.height();
    if (sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0) return;

    std::vector<std::uint32_t> left(width), right(width);
    std::vector<std::uint32_t> fx(static_cast<std::size_t>(width) * 3);  // per byte
    const auto stepX =
        static_cast<std::uint32_t>((static_cast<std::int64_t>(sourceWidth - 1) * 65536) / width);
    std::uint32_t positionX = 0;
    for (int x = 0; x < width; ++x, positionX += stepX) {
        const std::uint32_t column = std::min<std::uint32_t>(positionX >> 16, sourceWidth - 1);
        left[x] = column * 3;
        // The step keeps column + 1 inside the source except for a source
        // one pixel wide.
        right[x] = std::min<std::uint32_t>(column + 1, sourceWidth - 1) * 3;
        fx[x * 3] = fx[x * 3 + 1] = fx[x * 3 + 2] = positionX & 0xFFFF;
    }
    // Spread source rows, kept while consecutive target rows share them.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> spread(rowBytes * 4);
    std::uint8_t* lower[2] = {spread.data(), spread.data() + rowBytes};
    std::uint8_t* upper[2] = {spread.data() + 2 * rowBytes, spread.data() + 3 * rowBytes};
    int lowerRow = -1, upperRow = -1;

    const auto stepY =
        static_cast<std::uint32_t>((static_cast<std::int64_t>(sourceHeight - 1) * 65536) / height);
    std::uint32_t positionY = 0;
    for (int row = 0; row < height; ++row, positionY += stepY) {
        const int y0 = std::min(static_cast<int>(positionY >> 16), sourceHeight - 1);
        const int y1 = std::min(y0 + 1, sourceHeight - 1);
        if (y0 != lowerRow) {
            if (y0 == upperRow) {
                std::swap(lower, upper);
                std::swap(lowerRow, upperRow);
            } else {
                SpreadRow(source.MemoryRow(y0), left, right, lower[0], lower[1]);
                lowerRow = y0;
            }
        }
        if (y1 != upperRow) {
            SpreadRow(source.MemoryRow(y1), left, right, upper[0], upper[1]);
            upperRow = y1;
        }
        BlendRow<use>(target.MemoryRow(row), lower[0], lower[1], upper[0], upper[1], fx.data(), positionY & 0xFFFF,
                      width * 3);
    }
}

}  // namespace

void SetWideVectorsAllowed(bool allowed) {
    wideVectorsAllowed = allowed;
}

bool WideVectorsInUse() {
#ifdef TESSARY_HAVE_WIDE_VECTORS
    return wideVectorsAllowed && HaveVbmi();
#else
    return false;
#endif
}

void ApplyTables(BgrBitmap& picture, const ByteTable& blue, const ByteTable& green,
                 const ByteTable& red) {
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 3;
    const bool same = blue == green && green == red;
#ifdef TESSARY_HAVE_WIDE_VECTORS
    if (WideVectorsInUse()) {
        for (int row = 0; row < picture.height(); ++row) {
            if (same) {
                TableRowVbmi(picture.MemoryRow(row), rowBytes, blue);
            } else {
                TableRowVbmi(picture.MemoryRow(row), rowBytes, blue, green, red);
            }
        }
        return;
    }
#endif
    for (int row = 0; row < picture.height(); ++row) {
        if (same) {
            TableRowScalar(picture.MemoryRow(row), rowBytes, blue);
        } else {
            TableRowScalar(picture.MemoryRow(row), rowBytes, blue, green, red);
        }
    }
}

void Saturate(BgrBitmap& picture, int k) {
    k = std::max(k, 0);
    for (int row = 0; row < picture.height(); ++row) {
        std::uint8_t* pixels = picture.MemoryRow(row);
        int done = 0;
#ifdef TESSARY_HAVE_WIDE_VECTORS
        if (WideVectorsInUse()) done = SaturateRowVbmi(pixels, picture.width(), k);
#endif
        SaturateRow(pixels + done * 3, picture.width() - done, k);
    }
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
    CornerKernelPass<BlurValue, BlurInner>(picture, distance);
}

void Blur(BgrBitmap& picture, int passes) {
    for (int i = 1; i <= passes; ++i) BlurPass(picture, i);
}

void Sharpen(BgrBitmap& picture, int distance) {
    CornerKernelPass<SharpenValue, SharpenInner>(picture, distance);
}

void Emboss(BgrBitmap& picture, int distance) {
    CornerKernelPass<EmbossValue, EmbossInner>(picture, distance);
}

void Noise(BgrBitmap& picture, int amount, EffectRandom& random) {
    if (amount <= 1) return;  // r is always 0 and amount div 2 too
    // Each draw is a 16-bit word w; r = (w x amount) >> 16 is uniform below
    // amount once the draws whose low half falls below 65536 mod amount are
    // redrawn (Lemire's method; none for a power of two).
    const auto bound = static_cast<unsigned>(amount);
    const unsigned threshold = 65536u % bound;
    const int half = amount / 2;
    const int rowBytes = picture.width() * 3;
    std::vector<std::uint16_t> words(static_cast<std::size_t>(rowBytes));
    for (int row = 0; row < picture.height(); ++row) {
        std::uint8_t* bytes = picture.MemoryRow(row);
        random.FillWords(words.data(), words.size());
        const auto amount16 = static_cast<std::uint16_t>(bound);
        const auto half16 = static_cast<std::int16_t>(half);
        const auto threshold16 = static_cast<std::uint16_t>(threshold);
        bool rejected = false;
        int done = 0;
#ifdef TESSARY_HAVE_WIDE_VECTORS
        if (WideVectorsInUse()) {
            rejected = threshold16 == 0
                           ? NoiseRowWide<false>(bytes, words.data(), rowBytes, amount16, half16, threshold16, done)
                           : NoiseRowWide<true>(bytes, words.data(), rowBytes, amount16, half16, threshold16, done);
        }
#endif
        rejected |= NoiseRow(bytes + done, words.data() + done, rowBytes - done, amount16, half16, threshold16);
        if (!rejected) continue;
        for (int i = 0; i < rowBytes; ++i) {
            if (((words[i] * bound) & 0xFFFF) >= threshold) continue;
            unsigned product;
            do {
                product = static_cast<unsigned>(random() & 0xFFFF) * bound;
            } while ((product & 0xFFFF) < threshold);
            bytes[i] = static_cast<std::uint8_t>(std::clamp(bytes[i] + static_cast<int>(product >> 16) - half, 0, 255));
        }
    }
}

void ResizeBilinear(const BgrBitmap& source, BgrBitmap& target) {
    ResizeInto<ResizeUse::Store>(source, target);
}

void MultiplyResized(BgrBitmap& picture, const BgrBitmap& film) {
    ResizeInto<ResizeUse::Multiply>(film, picture);
}

}  // namespace effects

// ---------------------------------------------------------------------------
// The chain and the old-film step

namespace {

// Composes per-channel tables so that consecutive colour steps (and the
// mosaic, which only copies pixels and so commutes with them) cost one pass.
struct PendingTables {
    effects::ByteTable blue = effects::IdentityTable();
    effects::ByteTable green = effects::IdentityTable();
    effects::ByteTable red = effects::IdentityTable();
    bool active = false;

    static void Compose(effects::ByteTable& first, const effects::ByteTable& then) {
        for (auto& entry : first) entry = then[entry];
    }
    void Then(const effects::ByteTable& all) {
        Compose(blue, all);
        Compose(green, all);
        Compose(red, all);
        active = true;
    }
    void ThenChannel(effects::ByteTable& channel, const effects::ByteTable& table) {
        Compose(channel, table);
        active = true;
    }
    void Flush(BgrBitmap& picture) {
        if (!active) return;
        effects::ApplyTables(picture, blue, green, red);
        blue = green = red = effects::IdentityTable();
        active = false;
    }
};

}  // namespace

void RunEffectChain(BgrBitmap& picture, const EffectSettings& requested, EffectRandom& random) {
    using namespace effects;
    if (picture.empty()) return;
    const EffectSettings s = requested.Limited();
    PendingTables pending;
    if (s.Brightness != 0) pending.Then(BrightenTable(s.Brightness));
    if (s.Mosaic != 0) Mosaic(picture, s.Mosaic);
    if (s.Contrast != 0) pending.Then(ContrastTable(s.Contrast));
    if (s.Saturation != 0 && s.OldFilm == 0) {
        pending.Flush(picture);
        Saturate(picture, s.Saturation + 256);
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
        pending.Flush(picture);
        Noise(picture, s.Noise, random);
    }
    if (s.OldFilm != 0) {
        pending.Flush(picture);
        Saturate(picture, std::max(0, 128 - 4 * s.OldFilm));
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

    {
        // Drawn and aged under the list's lock: the list may be shared with
        // the preview and with other tasks' hooks.
        std::lock_guard lock(state.scratchLines_->mutex_);
        TOLDLineList& lines = state.scratchLines_->lines_;
        const std::size_t steps = lines.size();
        for (std::size_t position = 0; position < steps && position < lines.size(); ++position) {
            keepColumn(lines[position].x);
            lines[position].Draw(picture);
            if (lines[position].finished) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(position));
                lines.push_back(NewScratchLine(width, random));
            }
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
        // The distribution calls lgamma, which writes the C library's global
        // signgam: effect states on different threads (tasks converted at
        // the same time, a given-up task's hook, the preview) take turns.
        static std::mutex lgammaTurn;
        std::int64_t count = 0;
        {
            std::lock_guard turn(lgammaTurn);
            std::binomial_distribution<std::int64_t> hits(picks, std::min(share, 1.0));
            count = hits(random);
        }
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

FrameEffects::FrameEffects(std::uint64_t seed) : scratchLines_(std::make_shared<ScratchLineList>()), random_(seed) {}

FrameEffects::FrameEffects(std::shared_ptr<ScratchLineList> scratchLines)
    : scratchLines_(std::move(scratchLines)), random_(EffectRandom::SeedFromDevice()) {}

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
