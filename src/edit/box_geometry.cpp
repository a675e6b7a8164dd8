/*
 * Fits a frame inside a dialog's picture box and converts selections between box pixels and the
 * frame's stored pixels. BoxMapping::For computes the picture rectangle once through
 * FitPictureRect, and ToSource, ToBox and ClampToPicture then read that rectangle and its scales.
 * The crop edge rule and the index map stand alone.
 */
#include "edit/box_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/text.h"

namespace tessary {
namespace {

int RoundToInt(double value) {
    return static_cast<int>(RoundHalfEven(value));
}

}  // namespace

PixelRect RoundRect(const BoxRect& rect) {
    return {RoundToInt(rect.left), RoundToInt(rect.top), RoundToInt(rect.right), RoundToInt(rect.bottom)};
}

BoxRect ToBoxRect(const PixelRect& rect) {
    return {static_cast<double>(rect.left), static_cast<double>(rect.top), static_cast<double>(rect.right),
            static_cast<double>(rect.bottom)};
}

PixelRect FitPictureRect(int boxWidth, int boxHeight, int frameWidth, int frameHeight, double pixelAspect) {
    // A box or frame with no area gets a zero-size rectangle at the box's centre, for which For
    // keeps both scales at 1.
    if (boxWidth <= 0 || boxHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) {
        const int x = std::max(boxWidth, 0) / 2;
        const int y = std::max(boxHeight, 0) / 2;
        return {x, y, x, y};
    }
    if (!(pixelAspect > 0) || !std::isfinite(pixelAspect)) pixelAspect = 1.0;
    const double displayedWidth = frameWidth * pixelAspect;
    // The smaller ratio makes the picture fit both ways: a 1920 x 1080 frame in a 400 x 300 box
    // scales by 400/1920, giving 400 x 225 at {0, 37, 400, 262}, the odd leftover row going below.
    const double scale = std::min(boxWidth / displayedWidth, static_cast<double>(boxHeight) / frameHeight);
    const int width = std::clamp(RoundToInt(displayedWidth * scale), 1, boxWidth);
    const int height = std::clamp(RoundToInt(frameHeight * scale), 1, boxHeight);
    const int left = (boxWidth - width) / 2;
    const int top = (boxHeight - height) / 2;
    return {left, top, left + width, top + height};
}

BoxMapping BoxMapping::For(int boxWidth, int boxHeight, int frameWidth, int frameHeight, double pixelAspect) {
    BoxMapping mapping;
    mapping.boxWidth = boxWidth;
    mapping.boxHeight = boxHeight;
    mapping.frameWidth = frameWidth;
    mapping.frameHeight = frameHeight;
    mapping.picture = FitPictureRect(boxWidth, boxHeight, frameWidth, frameHeight, pixelAspect);
    // For the box above both scales are 4.8 source pixels per box pixel.
    if (mapping.picture.width() > 0 && mapping.picture.height() > 0) {
        mapping.scaleX = static_cast<double>(frameWidth) / mapping.picture.width();
        mapping.scaleY = static_cast<double>(frameHeight) / mapping.picture.height();
    }
    return mapping;
}

BoxRect BoxMapping::WholeBox() const {
    return {0, 0, static_cast<double>(boxWidth), static_cast<double>(boxHeight)};
}

PixelRect BoxMapping::ToSource(const BoxRect& selection) const {
    const PixelRect box = RoundRect(selection);
    const PixelRect& p = picture;
    // Clamped to the picture rectangle on both sides, so that a selection
    // beside the picture (in the black margin) yields nothing rather than a
    // negative size.
    int left = std::clamp(box.left, p.left, p.right) - p.left;
    int right = std::clamp(box.right, p.left, p.right) - p.left;
    int top = std::clamp(box.top, p.top, p.bottom) - p.top;
    int bottom = std::clamp(box.bottom, p.top, p.bottom) - p.top;
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    // With that picture, a selection 100, 50, 200, 150 becomes 100, 13, 200, 113 on the picture
    // and 480, 62, 960, 542 in source pixels.
    return {RoundToInt(left * scaleX), RoundToInt(top * scaleY), RoundToInt(right * scaleX),
            RoundToInt(bottom * scaleY)};
}

BoxRect BoxMapping::ToBox(const PixelRect& source) const {
    // Divides by the scales without rounding; because ToSource rounds, a round trip can land a
    // fraction of a pixel away.
    return {source.left / scaleX + picture.left, source.top / scaleY + picture.top,
            source.right / scaleX + picture.left, source.bottom / scaleY + picture.top};
}

BoxRect BoxMapping::ClampToPicture(const BoxRect& selection) const {
    const PixelRect box = RoundRect(selection);
    // The result stays in box coordinates, with no move to the picture's origin and no scaling.
    PixelRect clamped{std::max(box.left, picture.left), std::max(box.top, picture.top),
                      std::min(box.right, picture.right), std::min(box.bottom, picture.bottom)};
    clamped.right = std::max(clamped.right, clamped.left);
    clamped.bottom = std::max(clamped.bottom, clamped.top);
    return ToBoxRect(clamped);
}

PixelRect PushEdgesApart(PixelRect edges, CropEdge typed) {
    switch (typed) {
    case CropEdge::Left:
        // With left typed as 95 and right at 100, 95 is at least 90, so left becomes 80; only the
        // typed edge moves, and nothing clamps it to the frame.
        if (edges.left >= edges.right - 10) edges.left = edges.right - 20;
        break;
    case CropEdge::Right:
        if (edges.left + 10 >= edges.right) edges.right = edges.left + 20;
        break;
    case CropEdge::Top:
        if (edges.top >= edges.bottom - 10) edges.top = edges.bottom - 20;
        break;
    case CropEdge::Bottom:
        if (edges.top + 10 >= edges.bottom) edges.bottom = edges.top + 20;
        break;
    }
    return edges;
}

std::vector<int> NearestIndexMap(int source, int target) {
    std::vector<int> map(static_cast<std::size_t>(std::max(target, 0)));
    if (source <= 0) return std::vector<int>(map.size(), 0);
    for (int i = 0; i < target; ++i) {
        // Target pixel i's centre lies at (2i + 1) / (2 * target) of the width; 64-bit products
        // keep this from overflowing. Stretching 3 source pixels over 5 gives 0, 0, 1, 2, 2.
        const std::int64_t index = (2 * std::int64_t{i} + 1) * source / (2 * std::int64_t{target});
        map[static_cast<std::size_t>(i)] = static_cast<int>(std::min<std::int64_t>(index, source - 1));
    }
    return map;
}

}  // namespace tessary
