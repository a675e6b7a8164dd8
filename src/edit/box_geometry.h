#pragma once

// The arithmetic of the crop and effects dialogs' picture boxes: where a
// frame is drawn inside a box, and how a selection drawn on the box maps to
// source pixels and back. No display needed.

#include <cstdint>
#include <vector>

namespace tessary {

// A rectangle in whole pixels; right and bottom are exclusive.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

// A selection on a picture box: four floating coordinates in box pixels.
struct BoxRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool operator==(const BoxRect&) const = default;
};

// Each coordinate rounded to the nearest integer, halves to even.
PixelRect RoundRect(const BoxRect& rect);
BoxRect ToBoxRect(const PixelRect& rect);

// Where a frame of frameWidth x frameHeight is drawn inside a box of
// boxWidth x boxHeight: scaled to fit with its displayed shape kept (a frame
// whose pixels are pixelAspect as wide as high is frameWidth * pixelAspect
// wide), centred. An empty frame or box gives an empty rectangle at the
// box's centre.
PixelRect FitPictureRect(int boxWidth, int boxHeight, int frameWidth, int frameHeight, double pixelAspect = 1.0);

// A frame drawn into a box: the picture rectangle (L0, T0, R0, B0) and the
// scales in source pixels per box pixel. Source pixels are the frame's
// stored pixels, whatever their shape (crop edges and effect regions are
// kept in them, as the converter cuts them); a frame whose pixels are not
// square is drawn at its displayed shape, so its two scales differ.
struct BoxMapping {
    int boxWidth = 0;
    int boxHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    PixelRect picture;
    double scaleX = 1;
    double scaleY = 1;

    // pixelAspect: the shape of one stored pixel as displayed (width over
    // height), 1 for square pixels.
    static BoxMapping For(int boxWidth, int boxHeight, int frameWidth, int frameHeight, double pixelAspect = 1.0);

    // The whole box as a selection.
    BoxRect WholeBox() const;
    // The selection's edges in source pixels: rounded, clamped to the picture
    // rectangle, moved to its origin and scaled. A selection that lies wholly
    // beside the picture gives an empty rectangle on the picture's edge, never
    // one whose right lies left of its left.
    PixelRect ToSource(const BoxRect& selection) const;
    // Source edges back onto the box (floating).
    BoxRect ToBox(const PixelRect& source) const;
    // The selection rounded and clamped to the picture rectangle.
    BoxRect ClampToPicture(const BoxRect& selection) const;
};

// The crop tool's rule for typed edges: an edge typed closer than ten pixels
// to its opposite (or beyond it) is pushed twenty pixels away from it.
enum class CropEdge { Left, Right, Top, Bottom };
PixelRect PushEdgesApart(PixelRect edges, CropEdge typed);

// The source index each of `target` box pixels shows when `source` pixels
// are stretched over them nearest-neighbour (the pixel whose centre is
// nearest the target pixel's centre).
std::vector<int> NearestIndexMap(int source, int target);

}  // namespace tessary
