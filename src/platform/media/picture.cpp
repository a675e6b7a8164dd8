/*
 * Converts decoded frames into upright bgr24 bitmaps and bitmaps back into pooled bgr24 frames,
 * and reads a stream's description and display rotation. FrameToBitmap scales into a padded frame,
 * copies its rows out and rotates only after scaling; BgrFramePool rebuilds its buffer pool only
 * when the bitmap size changes.
 */
#include "platform/media/picture.h"

#include "platform/media/av_compat.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <cstring>

namespace tessary::media {

// The context exists only so that avcodec_string can describe the parameters; if it cannot be
// filled, the bare codec name is the description.
std::string CodecDescription(const AVCodecParameters* parameters) {
    CodecContextPtr context(avcodec_alloc_context3(nullptr));
    if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0) {
        return avcodec_get_name(parameters->codec_id);
    }
    char buffer[512] = {};
    avcodec_string(buffer, sizeof buffer, context.get(), 0);
    std::string text = buffer;
    // Only one kind is stripped, and only at the very start: rfind at 0 is a prefix test.
    for (const char* prefix : {"Video: ", "Audio: ", "Subtitle: ", "Data: "}) {
        if (text.rfind(prefix, 0) == 0) {
            text.erase(0, std::strlen(prefix));
            break;
        }
    }
    return text;
}

int StreamRotation(const AVStream* stream) {
    const std::int32_t* matrix = StreamDisplayMatrix(stream);
    if (matrix == nullptr) return 0;
    double theta = -av_display_rotation_get(matrix);
    if (std::isnan(theta)) return 0;
    // Brings theta into about [-0.9, 359.1): -90 becomes 270 and 359.5 becomes -0.5, so an angle
    // just short of a full turn rounds to 0, not 360.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // Rounds to the nearest quarter turn: 100 gives 90, and 315 gives lround(3.5) = 4, so 360,
    // then 0.
    int degrees = static_cast<int>(std::lround(theta / 90)) * 90 % 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

namespace {

// 180 keeps the size; any other value swaps width and height, 90 reading source column y bottom-up
// and every other value taking the 270 mapping.
void Rotate(const BgrBitmap& source, int rotation, BgrBitmap& target) {
    const int w = source.width();
    const int h = source.height();
    if (rotation == 180) {
        target.Resize(w, h);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* from = source.Line(h - 1 - y);
            std::uint8_t* to = target.Line(y);
            for (int x = 0; x < w; ++x) std::memcpy(to + 3 * x, from + 3 * (w - 1 - x), 3);
        }
        return;
    }
    target.Resize(h, w);
    for (int y = 0; y < w; ++y) {
        std::uint8_t* to = target.Line(y);
        for (int x = 0; x < h; ++x) {
            // Clockwise: the left column becomes the top line.
            const std::uint8_t* from = rotation == 90 ? source.Line(h - 1 - x) + 3 * y
                                                      : source.Line(x) + 3 * (w - 1 - y);
            std::memcpy(to + 3 * x, from, 3);
        }
    }
}

}  // namespace

bool FrameToBitmap(const AVFrame* frame, int rotation, int width, int height, BgrBitmap& bitmap,
                   BitmapScaler* scaler) {
    if (frame == nullptr || frame->width <= 0 || frame->height <= 0) return false;
    const bool turned = rotation == 90 || rotation == 270;
    int targetWidth = frame->width;
    int targetHeight = frame->height;
    // The display size is the size after rotation, so a turned picture is scaled to the swapped
    // size first: 1080x1920 at rotation 90 is scaled to 1920x1080 and then turned. If either size
    // is 0, the frame keeps its own size.
    if (width > 0 && height > 0) {
        targetWidth = turned ? height : width;
        targetHeight = turned ? width : height;
    }
    BitmapScaler local;
    BitmapScaler& kept = scaler != nullptr ? *scaler : local;
    // Same sizes and formats as last time: the scaler is kept, else replaced.
    kept.context.reset(sws_getCachedContext(kept.context.release(), frame->width, frame->height,
                                            static_cast<AVPixelFormat>(frame->format), targetWidth, targetHeight,
                                            AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!kept.context) return false;
    AVFrame* scaled = kept.picture.get();
    // The padded target is reallocated only when the target size changes; sws_getCachedContext
    // already follows the input side.
    if (scaled == nullptr || scaled->width != targetWidth || scaled->height != targetHeight) {
        kept.picture = MakeFrame();
        scaled = kept.picture.get();
        if (scaled == nullptr) return false;
        scaled->format = AV_PIX_FMT_BGR24;
        scaled->width = targetWidth;
        scaled->height = targetHeight;
        // Alignment 0: the rows are as long as the widest vector code of
        // this processor writes, and the buffer ends with padding.
        if (av_frame_get_buffer(scaled, 0) < 0) {
            kept.picture.reset();
            return false;
        }
    }
    int lines = sws_scale(kept.context.get(), frame->data, frame->linesize, 0, frame->height, scaled->data,
                          scaled->linesize);
    if (lines <= 0) return false;
    BgrBitmap upright;
    // Without rotation the rows go straight into bitmap; otherwise into a temporary that Rotate
    // turns into bitmap.
    BgrBitmap& first = rotation == 0 ? bitmap : upright;
    first.Resize(targetWidth, targetHeight);
    // Only the visible width of each row is copied, leaving the scaler's padding behind.
    const std::size_t rowBytes = static_cast<std::size_t>(targetWidth) * 3;
    for (int y = 0; y < targetHeight; ++y) {
        std::memcpy(first.Line(y), scaled->data[0] + static_cast<std::ptrdiff_t>(y) * scaled->linesize[0], rowBytes);
    }
    if (rotation != 0) Rotate(upright, rotation, bitmap);
    return true;
}

bool BgrFramePool::Fill(const BgrBitmap& bitmap, AVFrame* frame) {
    if (!pool_ || bitmap.width() != width_ || bitmap.height() != height_) {
        width_ = bitmap.width();
        height_ = bitmap.height();
        // Rows aligned for the SIMD code of the filters, with room to over-read.
        stride_ = (width_ * 3 + 63) & ~63;
        // Each buffer holds every padded row plus 64 spare bytes. A new size replaces the pool,
        // and the old pool is freed once the frames still holding its buffers let them go.
        pool_.reset(av_buffer_pool_init(static_cast<std::size_t>(stride_) * height_ + 64, av_buffer_alloc));
        if (!pool_) return false;
    }
    frame->buf[0] = av_buffer_pool_get(pool_.get());
    if (frame->buf[0] == nullptr) return false;
    frame->data[0] = frame->buf[0]->data;
    frame->linesize[0] = stride_;
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = width_;
    frame->height = height_;
    const std::size_t bytes = static_cast<std::size_t>(width_) * 3;
    for (int y = 0; y < height_; ++y) {
        std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * stride_, bitmap.Line(y), bytes);
    }
    return true;
}

}  // namespace tessary::media
