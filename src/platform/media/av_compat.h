#pragma once

// Internal to the media layer: the one place that knows which generation of
// the FFmpeg libraries the build compiles against (5.1 on Debian 12, 7.1 on
// Debian 13). Every version check lives here, behind small helpers that
// read the same on both; nothing else compares FFmpeg's version numbers.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/version.h>
}

#include <cstdint>
#include <cstring>

// AVFrame::duration replaces AVFrame::pkt_duration (gone in FFmpeg 7).
#define TESSARY_AV_FRAME_DURATION (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100))
// Stream side data lives in AVCodecParameters::coded_side_data (FFmpeg 6.1).
#define TESSARY_AV_CODED_SIDE_DATA (LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100))
// avcodec_get_supported_config() replaces the lists of AVCodec (FFmpeg 7.1).
#define TESSARY_AV_SUPPORTED_CONFIG (LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100))

namespace tessary::media {

// A frame's duration, in the time base its timestamps use (0: unknown).
inline std::int64_t FrameDuration(const AVFrame* frame) {
#if TESSARY_AV_FRAME_DURATION
    return frame->duration;
#else
    return frame->pkt_duration;
#endif
}

inline void SetFrameDuration(AVFrame* frame, std::int64_t duration) {
#if TESSARY_AV_FRAME_DURATION
    frame->duration = duration;
#else
    frame->pkt_duration = duration;
#endif
}

// The stream's display matrix (nine 32-bit numbers), or null.
inline const std::int32_t* StreamDisplayMatrix(const AVStream* stream) {
    constexpr std::size_t kMatrixSize = 9 * sizeof(std::int32_t);
#if TESSARY_AV_CODED_SIDE_DATA
    const AVPacketSideData* side = av_packet_side_data_get(
        stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    if (side == nullptr || side->size < kMatrixSize) return nullptr;
    return reinterpret_cast<const std::int32_t*>(side->data);
#else
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data == nullptr || size < kMatrixSize) return nullptr;
    return reinterpret_cast<const std::int32_t*>(data);
#endif
}

// Gives a copied stream the side data of its source (rotation, stereo mode,
// ...). Where the side data travels in the stream's parameters, copying the
// parameters has done it already.
inline void CopyStreamSideData([[maybe_unused]] const AVStream* from, [[maybe_unused]] AVStream* to) {
#if !TESSARY_AV_CODED_SIDE_DATA
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData& side = from->side_data[i];
        std::uint8_t* data = av_stream_new_side_data(to, side.type, side.size);
        if (data != nullptr) std::memcpy(data, side.data, side.size);
    }
#endif
}

// What an encoder takes, each list ended the way FFmpeg ends it
// (AV_PIX_FMT_NONE, a zero rate, AV_SAMPLE_FMT_NONE, a layout of no
// channels, a zero frame rate); null when the encoder takes anything.
#if TESSARY_AV_SUPPORTED_CONFIG
namespace av_compat_detail {
template <typename T>
const T* SupportedList(const AVCodec* codec, AVCodecConfig config) {
    const void* list = nullptr;
    int count = 0;
    if (avcodec_get_supported_config(nullptr, codec, config, 0, &list, &count) < 0) return nullptr;
    return static_cast<const T*>(list);
}
}  // namespace av_compat_detail
#endif

inline const AVPixelFormat* EncoderPixelFormats(const AVCodec* codec) {
#if TESSARY_AV_SUPPORTED_CONFIG
    return av_compat_detail::SupportedList<AVPixelFormat>(codec, AV_CODEC_CONFIG_PIX_FORMAT);
#else
    return codec->pix_fmts;
#endif
}

inline const AVRational* EncoderFrameRates(const AVCodec* codec) {
#if TESSARY_AV_SUPPORTED_CONFIG
    return av_compat_detail::SupportedList<AVRational>(codec, AV_CODEC_CONFIG_FRAME_RATE);
#else
    return codec->supported_framerates;
#endif
}

inline const int* EncoderSampleRates(const AVCodec* codec) {
#if TESSARY_AV_SUPPORTED_CONFIG
    return av_compat_detail::SupportedList<int>(codec, AV_CODEC_CONFIG_SAMPLE_RATE);
#else
    return codec->supported_samplerates;
#endif
}

inline const AVSampleFormat* EncoderSampleFormats(const AVCodec* codec) {
#if TESSARY_AV_SUPPORTED_CONFIG
    return av_compat_detail::SupportedList<AVSampleFormat>(codec, AV_CODEC_CONFIG_SAMPLE_FORMAT);
#else
    return codec->sample_fmts;
#endif
}

inline const AVChannelLayout* EncoderChannelLayouts(const AVCodec* codec) {
#if TESSARY_AV_SUPPORTED_CONFIG
    return av_compat_detail::SupportedList<AVChannelLayout>(codec, AV_CODEC_CONFIG_CHANNEL_LAYOUT);
#else
    return codec->ch_layouts;
#endif
}

}  // namespace tessary::media
