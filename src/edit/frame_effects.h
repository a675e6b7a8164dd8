#pragma once

// The picture-effect engine: twelve effects in a fixed chain applied to a
// region of a 24-bit bottom-up frame, with the old-film step (scratch lines,
// speckle and a film texture clip multiplied onto the picture).
//
// Every filter is defined on memory order: memory row 0 is the bottom line of
// the picture, and the in-place filters (blur, sharpen, emboss) overwrite the
// picture while they read it, so rows already processed feed the rows after
// them. The colour effects are byte tables built once per call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bitmap.h"

namespace tessary {

struct TTree;

// The twelve effect values of a task; 0 switches an effect off.
struct EffectSettings {
    std::int32_t Brightness = 0;
    std::int32_t Mosaic = 0;
    std::int32_t Contrast = 0;
    std::int32_t Saturation = 0;
    std::int32_t Blur = 0;
    std::int32_t Sharpen = 0;
    std::int32_t Emboss = 0;
    std::int32_t Noise = 0;
    std::int32_t OldFilm = 0;
    std::int32_t Red = 0;
    std::int32_t Green = 0;
    std::int32_t Blue = 0;

    bool AllOff() const;
    // Every value limited to its range (values outside it would index the
    // tables out of bounds or loop for ages).
    EffectSettings Limited() const;
    bool operator==(const EffectSettings&) const = default;
};

// The effect values stored in a task record.
EffectSettings EffectSettingsOf(const TTree& task);

// Name, range and task field of one effect value, in the order of the task
// record's fields.
struct EffectRange {
    const char* name;  // lower-case word, e.g. "brightness"
    std::int32_t min;
    std::int32_t max;
    std::int32_t EffectSettings::*setting;
    std::int32_t TTree::*field;
};
const std::array<EffectRange, 12>& EffectRanges();

// The pseudo-random generator of the effects: xoshiro256++ seeded once
// (from the system's entropy source unless a seed is given), never reseeded.
// Satisfies UniformRandomBitGenerator.
class EffectRandom {
public:
    using result_type = std::uint64_t;
    explicit EffectRandom(std::uint64_t seed);
    static std::uint64_t SeedFromDevice();

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()();

    // Uniform integer in 0 .. bound - 1 (bound > 0), without bias.
    std::uint32_t Below(std::uint32_t bound);

    // Fills words with uniform 16-bit numbers in bulk, from parallel lanes
    // of xoshiro128++ that this generator seeded.
    void FillWords(std::uint16_t* words, std::size_t count);

private:
    static constexpr int kLanes = 16;
    std::uint64_t s_[4];
    alignas(64) std::uint32_t lanes_[4][kLanes];
};

// One scratch line of the old-film effect.
struct TOLDLine {
    TOLDLine(double x, std::uint32_t colour, double dx, std::int32_t life);

    double x;             // horizontal position, pixels of the picture drawn on
    double dx;            // change of x per drawn frame
    std::int32_t life;    // frames left to draw
    std::uint32_t colour; // 0xRRGGBB, always black
    bool finished = false;
    // The picture the line was last drawn on. Only names it: never owned and
    // never read through (the picture is usually a temporary).
    const BgrBitmap* canvas = nullptr;

    // Draws the line from the top to the bottom of the picture at the rounded
    // x, then moves it on and ages it by one frame.
    void Draw(BgrBitmap& picture);
};

using TOLDLineList = std::vector<TOLDLine>;

// A new black line somewhere in 0 .. width - 1 with a random drift and life.
TOLDLine NewScratchLine(int width, EffectRandom& random);
// The width scratch lines wander across for an effect region regionWidth
// pixels wide (the effects dialog's selection, a task's region): rounded half
// to even, at least one pixel.
int ScratchLineWidth(double regionWidth);
// Replaces every line by oldFilm div 5 + 1 new lines across width pixels.
void RebuildScratchLines(TOLDLineList& lines, int oldFilm, int width, EffectRandom& random);

// Where the old-film step takes its texture from: a decoded video clip read
// frame by frame. One thread at a time.
class FilmTexture {
public:
    virtual ~FilmTexture() = default;
    // Decodes the next picture of the clip; true when one was decoded.
    virtual bool DecodeNextFrame() = 0;
    // Set once decoding ran past the end of the clip.
    virtual bool EndOfStream() const = 0;
    virtual void SeekToStart() = 0;
    // Copies the last decoded picture into picture (upright, bottom-up rows
    // like every BgrBitmap). False when there is none.
    virtual bool CopyFrame(BgrBitmap& picture) = 0;
};

// Advances the film by at least two frames, looping at its end, and copies
// the picture reached into picture. Gives up (false) when the clip yields no
// picture at all, instead of spinning for ever on a broken clip.
bool NextFilmFrame(FilmTexture& film, BgrBitmap& picture);

class FrameEffects;

// The scratch lines of the old-film effect with the lock that guards them.
// The window keeps one such list for the whole program: the effects dialog's
// preview rebuilds and draws it, and every task's hook draws and ages the
// same lines, each on its own thread.
class ScratchLineList {
public:
    TOLDLineList Copy() const;
    std::size_t size() const;
    void Replace(TOLDLineList lines);
    // Replaces every line by oldFilm div 5 + 1 new lines across width pixels.
    void Rebuild(int oldFilm, int width, EffectRandom& random);

private:
    friend void OldFilmStep(BgrBitmap&, FrameEffects&);
    mutable std::mutex mutex_;
    TOLDLineList lines_;  // guarded by mutex_
};

// The state the effects keep between frames: the generator, the film texture
// and work buffers of their own, and a share of a list of scratch lines. One
// thread at a time uses it; the scratch lines may be shared with other
// states on other threads.
class FrameEffects {
public:
    // With a scratch line list of its own.
    FrameEffects();
    explicit FrameEffects(std::uint64_t seed);
    // Drawing the scratch lines of scratchLines, which others may share.
    explicit FrameEffects(std::shared_ptr<ScratchLineList> scratchLines);
    FrameEffects(const FrameEffects&) = delete;
    FrameEffects& operator=(const FrameEffects&) = delete;

    ScratchLineList& ScratchLines() { return *scratchLines_; }
    const std::shared_ptr<ScratchLineList>& SharedScratchLines() const { return scratchLines_; }

    // The film clip; not owned. Null leaves the texture out.
    void SetFilm(FilmTexture* film) { film_ = film; }
    FilmTexture* film() const { return film_; }

    EffectRandom& random() { return random_; }

private:
    friend void ApplyFrameEffects(BgrBitmap&, int, int, int, int, const EffectSettings&,
                                  FrameEffects&);
    friend void OldFilmStep(BgrBitmap&, FrameEffects&);

    std::shared_ptr<ScratchLineList> scratchLines_;
    EffectRandom random_;
    FilmTexture* film_ = nullptr;
    BgrBitmap work_;      // the region's work picture
    BgrBitmap filmFrame_; // the last film frame decoded
    std::vector<std::uint8_t> savedColumns_;
    std::vector<int> savedColumnIndex_;
};

// Applies the old-film step and the chain to the region left, top (picture
// coordinates, top line 0) to right, bottom (exclusive) of frame. The region
// is clipped to the frame; an empty region leaves the frame unchanged.
void ApplyFrameEffects(BgrBitmap& frame, int left, int top, int right, int bottom,
                       const EffectSettings& settings, FrameEffects& state);

// Old film on a whole picture: scratch lines, speckle, film texture.
void OldFilmStep(BgrBitmap& picture, FrameEffects& state);

// The chain on a whole picture, each step only when its value is not 0.
void RunEffectChain(BgrBitmap& picture, const EffectSettings& settings, EffectRandom& random);

// The single steps, exposed for the preview, the tests and the benchmark.
namespace effects {

using ByteTable = std::array<std::uint8_t, 256>;

ByteTable IdentityTable();
// Fills entries p..q with values running from a to b (nothing when q <= p).
void Ramp(ByteTable& table, int p, int a, int b, int q);
ByteTable BrightenTable(int b);
ByteTable ContrastTable(int c);

// The table look-ups, the saturation and the noise take 512-bit paths
// where the processor has AVX-512 (with VBMI), unless they are switched off;
// the tests compare both ways.
void SetWideVectorsAllowed(bool allowed);
bool WideVectorsInUse();

// Every pixel's blue, green and red through their tables.
void ApplyTables(BgrBitmap& picture, const ByteTable& blue, const ByteTable& green,
                 const ByteTable& red);
// Moves each channel towards (k < 256) or away from (k > 256) the pixel's grey.
void Saturate(BgrBitmap& picture, int k);
void Mosaic(BgrBitmap& picture, int size);
// One in-place blur pass at the given distance; Blur runs passes 1..n.
void BlurPass(BgrBitmap& picture, int distance);
void Blur(BgrBitmap& picture, int passes);
void Sharpen(BgrBitmap& picture, int distance);
void Emboss(BgrBitmap& picture, int distance);
void Noise(BgrBitmap& picture, int amount, EffectRandom& random);

// The film picture resized bilinearly (16.16 fixed point) to picture's size.
void ResizeBilinear(const BgrBitmap& source, BgrBitmap& target);
// picture := picture x film' div 256, film' being film resized to picture's
// size as ResizeBilinear does, without building film'.
void MultiplyResized(BgrBitmap& picture, const BgrBitmap& film);

}  // namespace effects
}  // namespace tessary
