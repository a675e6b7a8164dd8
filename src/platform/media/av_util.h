#pragma once

// Internal to the media layer: owners for FFmpeg's C objects and error texts.
// Nothing outside src/platform/media includes this header.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media/read_guard.h"

namespace tessary::media {

// One deleter per free function: the object is freed by the function that
// belongs to it, never by a generic one.
struct InputContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputContextDeleter {
    void operator()(AVFormatContext* context) const {
        if (context == nullptr) return;
        if (context->oformat != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct ScaleContextDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct FilterInOutDeleter {
    void operator()(AVFilterInOut* inout) const { avfilter_inout_free(&inout); }
};

using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using ScaleContextPtr = std::unique_ptr<SwsContext, ScaleContextDeleter>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;

// The largest picture a decoder is allowed to make: sixteen times the area
// of 4K video. A damaged file whose bit stream claims more (a few hundred
// bytes can claim a picture of hundreds of millions of pixels) fails that
// picture instead of spending seconds and gigabytes on every frame.
inline constexpr std::int64_t kMaxDecodedPixels = 16LL * 3840 * 2160;
inline void LimitPictureSize(AVCodecContext* decoder) { decoder->max_pixels = kMaxDecodedPixels; }

inline FramePtr MakeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr MakePacket() { return PacketPtr(av_packet_alloc()); }

// FFmpeg's message for an error code, copied.
inline std::string AvErrorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

// The name under which FFmpeg opens a local file. Without the "file:" prefix,
// a relative name with a colon before its first "/" ("clip: part 1.mp4")
// would be read as an address of a protocol of that name and fail to open
// (or open something else than the file).
inline std::string LocalFileUrl(const std::string& path) { return "file:" + path; }

// A context for avformat_open_input whose reads ask guard whether to give
// up; without a guard (nullptr) nothing can give them up. The guard must
// outlive the open context.
inline AVFormatContext* GuardedInput(ReadGuard* guard) {
    AVFormatContext* raw = avformat_alloc_context();
    if (raw != nullptr && guard != nullptr) raw->interrupt_callback = AVIOInterruptCB{&ReadGuard::Interrupted, guard};
    return raw;
}

// "what: message" for a failed FFmpeg call; the code itself travels beside
// the text (MediaError, TTerminateInfo), never in it.
inline std::string AvFailure(const std::string& what, int code) { return what + ": " + AvErrorText(code); }

}  // namespace tessary::media
