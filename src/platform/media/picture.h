#pragma once

// Internal to the media layer: pictures between FFmpeg frames and BgrBitmap,
// stream descriptions.

#include "platform/bitmap.h"
#include "platform/media/av_util.h"

#include <string>

namespace tessary::media {

// The decoding library's description of a stream without its leading
// "Video: " / "Audio: ", e.g. "h264 (High) (avc1 / 0x31637661), yuv420p, ...".
std::string CodecDescription(const AVCodecParameters* parameters);

// Clockwise rotation (0, 90, 180, 270) that shows the stream upright, from its
// display matrix.
int StreamRotation(const AVStream* stream);

// Converts any picture into a bitmap, rotated clockwise by rotation degrees;
// width/height > 0 scale to that display size, otherwise the picture keeps its
// own size. False when the picture cannot be converted. scale, when given,
// keeps the scaler between calls (pictures of one stream share it).
bool FrameToBitmap(const AVFrame* frame, int rotation, int width, int height, BgrBitmap& bitmap,
                   ScaleContextPtr* scale = nullptr);

// Fills frame (allocated here) with the bitmap's pixels as bgr24; false when
// the buffers cannot be allocated.
bool BitmapToBgrFrame(const BgrBitmap& bitmap, AVFrame* frame);

}  // namespace tessary::media
