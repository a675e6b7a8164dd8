#pragma once

// Internal to the media layer: pictures between FFmpeg frames and BgrBitmap,
// stream descriptions.

#include "platform/bitmap.h"
#include "platform/media/av_util.h"

#include <memory>
#include <string>

extern "C" {
#include <libavutil/buffer.h>
}

namespace tessary::media {

// The decoding library's description of a stream without its leading
// "Video: " / "Audio: ", e.g. "h264 (High) (avc1 / 0x31637661), yuv420p, ...".
std::string CodecDescription(const AVCodecParameters* parameters);

// Clockwise rotation (0, 90, 180, 270) that shows the stream upright, from its
// display matrix.
int StreamRotation(const AVStream* stream);

// What FrameToBitmap keeps between the pictures of one stream: the scaler
// and the bgr24 picture it writes into. swscale's vector code writes whole
// blocks of pixels, past the end of a row whose width is not a multiple of
// its block, so it never writes into a bitmap directly: its target is a
// frame from av_frame_get_buffer, whose rows are aligned and padded for it.
struct BitmapScaler {
    ScaleContextPtr context;
    FramePtr picture;
};

// Converts any picture into a bitmap, rotated clockwise by rotation degrees;
// width/height > 0 scale to that display size, otherwise the picture keeps its
// own size. False when the picture cannot be converted. scaler, when given,
// is kept between calls (pictures of one stream share it).
bool FrameToBitmap(const AVFrame* frame, int rotation, int width, int height, BgrBitmap& bitmap,
                   BitmapScaler* scaler = nullptr);

// bgr24 frames filled from bitmaps, their buffers taken from a pool: the
// filters give a buffer back when they are done with it, so a conversion
// does not allocate a new picture for every frame.
class BgrFramePool {
public:
    // Fills frame (unreferenced before) with the bitmap's pixels; false when
    // no buffer can be had.
    bool Fill(const BgrBitmap& bitmap, AVFrame* frame);

private:
    struct PoolDeleter {
        void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
    };
    std::unique_ptr<AVBufferPool, PoolDeleter> pool_;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
};

}  // namespace tessary::media
