#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessary {

// A 24-bit picture in blue, green, red byte order, laid out like a bottom-up
// device-independent bitmap: memory row 0 is the bottom line of the picture,
// and every row is padded to a multiple of four bytes. Frame effects are
// defined on this memory order (a mosaic cell starts at the bottom-left, a
// blur feeds the rows after it in memory), so code that walks the picture
// must say whether it means memory rows or picture lines.
class BgrBitmap {
public:
    BgrBitmap() = default;
    BgrBitmap(int width, int height) { Resize(width, height); }

    void Resize(int width, int height) {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        stride_ = (static_cast<std::size_t>(width_) * 3 + 3) & ~static_cast<std::size_t>(3);
        pixels_.assign(stride_ * static_cast<std::size_t>(height_), 0);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    // Bytes from one memory row to the next.
    std::size_t stride() const { return stride_; }

    // Memory row r (0 = bottom line of the picture).
    std::uint8_t* MemoryRow(int r) { return pixels_.data() + stride_ * static_cast<std::size_t>(r); }
    const std::uint8_t* MemoryRow(int r) const {
        return pixels_.data() + stride_ * static_cast<std::size_t>(r);
    }
    // Picture line y (0 = top line of the picture).
    std::uint8_t* Line(int y) { return MemoryRow(height_ - 1 - y); }
    const std::uint8_t* Line(int y) const { return MemoryRow(height_ - 1 - y); }

    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }
    std::size_t size_bytes() const { return pixels_.size(); }

    bool operator==(const BgrBitmap& other) const {
        return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace tessary
