#include "platform/media/mpeg_audio_length.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace tessary::media {
namespace {

// One MPEG audio frame as its four header bytes describe it.
struct FrameHeader {
    int bytes = 0;    // the whole frame, header included
    int samples = 0;  // per channel
    int sampleRate = 0;
};

// The header at h, or false when these bytes are no frame header this reads.
bool ReadFrameHeader(const std::uint8_t* h, FrameHeader& frame) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const int version = (h[1] >> 3) & 3;  // 0: MPEG 2.5, 1: reserved, 2: MPEG 2, 3: MPEG 1
    const int layer = 4 - ((h[1] >> 1) & 3);  // 4: reserved
    const int bitRateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 4 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3) return false;

    static constexpr std::array<std::array<int, 15>, 5> kKilobits = {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2 and 2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2 and 2.5 layers II and III
    }};
    static constexpr std::array<int, 3> kRates = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const int bitRate = kKilobits[static_cast<std::size_t>(table)][static_cast<std::size_t>(bitRateIndex)] * 1000;
    frame.sampleRate = kRates[static_cast<std::size_t>(rateIndex)] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    if (layer == 1) {
        frame.samples = 384;
        frame.bytes = (12 * bitRate / frame.sampleRate + padding) * 4;
    } else {
        frame.samples = layer == 3 && !mpeg1 ? 576 : 1152;
        frame.bytes = frame.samples / 8 * bitRate / frame.sampleRate + padding;
    }
    return frame.bytes > 4;
}

// A file read forward in large blocks, for bytes at rising offsets.
class ForwardReader {
public:
    explicit ForwardReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")), block_(1 << 16) {}
    bool IsOpen() const { return file_ != nullptr; }

    // The count bytes at offset (count no more than a block); nullptr past
    // the end of the file or when it cannot be read.
    const std::uint8_t* At(std::int64_t offset, std::size_t count) {
        if (offset < start_ || offset + static_cast<std::int64_t>(count) > start_ + static_cast<std::int64_t>(length_)) {
            if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) return nullptr;
            length_ = std::fread(block_.data(), 1, block_.size(), file_.get());
            start_ = offset;
            if (length_ < count) return nullptr;
        }
        return block_.data() + (offset - start_);
    }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::vector<std::uint8_t> block_;
    std::int64_t start_ = 0;
    std::size_t length_ = 0;
};

// How far a lost frame sync is searched for before the rest of the file is
// taken for a tag or rubbish.
constexpr std::int64_t kResyncBytes = 1 << 16;

}  // namespace

std::int64_t MpegAudioLengthUs(const std::string& path) {
    ForwardReader reader(path);
    if (!reader.IsOpen()) return -1;
    std::int64_t offset = 0;
    // ID3v2 tags, each "ID3", version, flags and a size of 4 x 7 bits.
    while (const std::uint8_t* tag = reader.At(offset, 10)) {
        if (tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3') break;
        const std::int64_t size = (std::int64_t{tag[6] & 0x7F} << 21) | ((tag[7] & 0x7F) << 14) |
                                  ((tag[8] & 0x7F) << 7) | (tag[9] & 0x7F);
        offset += 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
    }

    double seconds = 0;
    std::int64_t frames = 0;
    std::int64_t lostAt = -1;  // where the sync was lost; -1 while in step
    FrameHeader frame;
    FrameHeader next;
    for (;;) {
        const std::uint8_t* header = reader.At(offset, 4);
        if (header == nullptr) break;
        bool found = ReadFrameHeader(header, frame);
        if (found && (frames == 0 || lostAt >= 0)) {
            // A frame found by searching counts only when the next one
            // follows it (or the file ends with it): four bytes that merely
            // look like a header do not.
            const std::uint8_t* following = reader.At(offset + frame.bytes, 4);
            found = following == nullptr || ReadFrameHeader(following, next);
        }
        if (found) {
            seconds += static_cast<double>(frame.samples) / frame.sampleRate;
            ++frames;
            offset += frame.bytes;
            lostAt = -1;
            continue;
        }
        if (lostAt < 0) lostAt = offset;
        if (offset - lostAt > kResyncBytes) break;
        ++offset;
    }
    if (frames == 0) return -1;
    return static_cast<std::int64_t>(seconds * 1e6 + 0.5);
}

}  // namespace tessary::media
