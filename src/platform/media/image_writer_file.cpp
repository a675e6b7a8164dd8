/*
 * Writes a BGR bitmap to an image file. JPEG goes through Qt's image writer, and the other formats
 * go through an FFmpeg image encoder. For those, the bitmap is copied into a frame and converted
 * to the encoder's pixel format; for GIF, a filter graph first reduces it to a palette. The
 * encoded bytes are gathered in memory and written only afterwards, so a failed encode creates no
 * file, and a failed write removes the file again.
 */
#include "platform/media/image_writer_file.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/media/av_util.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace tessary {
namespace {

using media::CodecContextPtr;
using media::FilterGraphPtr;
using media::FilterInOutPtr;
using media::FramePtr;
using media::PacketPtr;
using media::ScaleContextPtr;

// The buffer starts zeroed, so the returned text is terminated whatever av_strerror writes.
std::string AvText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Stores the text only when the caller asked for a reason, and returns false so a failure can be
// written as return Fail(...).
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The picture as a top-down bgr24 frame.
FramePtr BgrFrame(const BgrBitmap& picture) {
    // Lines are copied one at a time because the frame's line size may be padded beyond width × 3
    // bytes. Null on any allocation failure.
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = picture.width();
    frame->height = picture.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int y = 0; y < picture.height(); ++y) {
        std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0], picture.Line(y),
                    static_cast<std::size_t>(picture.width()) * 3);
    }
    return frame;
}

// Same width and height on both sides, so only the pixel format changes. Null on any failure.
FramePtr Converted(const AVFrame* source, AVPixelFormat format) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = format;
    frame->width = source->width;
    frame->height = source->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    ScaleContextPtr scale(sws_getContext(source->width, source->height, static_cast<AVPixelFormat>(source->format),
                                         source->width, source->height, format, SWS_POINT, nullptr, nullptr,
                                         nullptr));
    if (!scale) return nullptr;
    sws_scale(scale.get(), source->data, source->linesize, 0, source->height, frame->data, frame->linesize);
    return frame;
}

// A 256-colour picture with a palette made for this picture (the way
// palettegen and paletteuse make one), for the GIF encoder.
FramePtr PaletteFrame(const AVFrame* source, std::string* error) {
    // The buffer source is told the frame's size and its pixel format as a number. The time base
    // and aspect are fixed values, since only this one frame passes.
    FilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph) return nullptr;
    char args[160];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", source->width,
                  source->height, source->format);
    AVFilterContext* in = nullptr;
    AVFilterContext* out = nullptr;
    int result = avfilter_graph_create_filter(&in, avfilter_get_by_name("buffer"), "in", args, nullptr, graph.get());
    if (result >= 0) {
        result = avfilter_graph_create_filter(&out, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                              graph.get());
    }
    if (result < 0) {
        Fail(error, "Cannot make the palette filters: " + AvText(result));
        return nullptr;
    }
    // These are the open ends of the graph text: the output labelled in is the buffer source, and
    // the input labelled out is the sink.
    FilterInOutPtr outputs(avfilter_inout_alloc());
    FilterInOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) return nullptr;
    outputs->name = av_strdup("in");
    outputs->filter_ctx = in;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = out;
    // Released to raw pointers because avfilter_graph_parse_ptr may change the lists; whatever it
    // leaves is freed right after.
    AVFilterInOut* inputList = inputs.release();
    AVFilterInOut* outputList = outputs.release();
    // split sends one copy to palettegen, which makes one palette for this single frame with no
    // transparent entry. The other copy goes with that palette to paletteuse.
    result = avfilter_graph_parse_ptr(graph.get(),
                                      "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                                      "[b][p]paletteuse",
                                      &inputList, &outputList, nullptr);
    avfilter_inout_free(&inputList);
    avfilter_inout_free(&outputList);
    if (result >= 0) result = avfilter_graph_config(graph.get(), nullptr);
    // av_buffersrc_write_frame leaves the caller's frame in place. The null frame then ends the
    // stream, and palettegen gives its palette only once the stream ends.
    if (result >= 0) result = av_buffersrc_write_frame(in, source);
    if (result >= 0) result = av_buffersrc_add_frame(in, nullptr);
    FramePtr frame(av_frame_alloc());
    if (result >= 0 && frame) result = av_buffersink_get_frame(out, frame.get());
    // Graph failures leave a reason in error, but the early allocation failures above return null
    // without one, and Encode then supplies a generic reason.
    if (result < 0 || !frame) {
        Fail(error, "Cannot make the palette: " + AvText(result));
        return nullptr;
    }
    return frame;
}

bool Encode(const BgrBitmap& picture, ImageFormat format, const ImageSaveParameters& parameters, QByteArray& bytes,
            std::string* error) {
    // BMP and TGA take BGR24 as it is, TIFF and PNG get RGB24, and GIF gets a palette picture.
    const char* name = nullptr;
    AVPixelFormat pixelFormat = AV_PIX_FMT_BGR24;
    switch (format) {
        case ImageFormat::Bmp: name = "bmp"; break;
        case ImageFormat::Tga: name = "targa"; break;
        case ImageFormat::Tiff: name = "tiff"; pixelFormat = AV_PIX_FMT_RGB24; break;
        case ImageFormat::Gif: name = "gif"; pixelFormat = AV_PIX_FMT_PAL8; break;
        case ImageFormat::Png: name = "png"; pixelFormat = AV_PIX_FMT_RGB24; break;
        case ImageFormat::Jpeg: return Fail(error, "JPEG is not written here");
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return Fail(error, std::string("The image encoder ") + name + " is missing");
    FramePtr source = BgrFrame(picture);
    if (!source) return Fail(error, "Out of memory");
    FramePtr frame;
    if (pixelFormat == AV_PIX_FMT_BGR24) frame = std::move(source);
    else if (pixelFormat == AV_PIX_FMT_PAL8) frame = PaletteFrame(source.get(), error);
    else frame = Converted(source.get(), pixelFormat);
    // A reason PaletteFrame already gave is kept; otherwise a generic one is set.
    if (!frame) return error && !error->empty() ? false : Fail(error, "Cannot convert the picture");

    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return Fail(error, "Out of memory");
    context->width = picture.width();
    context->height = picture.height();
    context->pix_fmt = pixelFormat;
    // The one frame gets pts 0 in this time base.
    context->time_base = AVRational{1, 25};
    // PNG takes its compression level and Paeth or no prediction from the parameters, and TIFF
    // takes LZW or raw.
    if (format == ImageFormat::Png) {
        context->compression_level = parameters.pngCompressionLevel;
        av_opt_set(context->priv_data, "pred", parameters.pngPaeth ? "paeth" : "none", 0);
    }
    if (format == ImageFormat::Tiff) {
        av_opt_set(context->priv_data, "compression_algo", parameters.tiffLzw ? "lzw" : "raw", 0);
    }
    int result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) return Fail(error, std::string("Cannot start the ") + name + " encoder: " + AvText(result));
    frame->pts = 0;
    // Sending the frame and then null drains the encoder. Packets are read until a negative
    // result, and only AVERROR_EOF counts as success.
    result = avcodec_send_frame(context.get(), frame.get());
    if (result >= 0) result = avcodec_send_frame(context.get(), nullptr);
    PacketPtr packet(av_packet_alloc());
    if (!packet) return Fail(error, "Out of memory");
    while (result >= 0) {
        result = avcodec_receive_packet(context.get(), packet.get());
        if (result < 0) break;
        bytes.append(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet.get());
    }
    if (result != AVERROR_EOF) return Fail(error, std::string("The ") + name + " encoder failed: " + AvText(result));
    // An encode that ends well but yields no bytes still counts as a failure.
    return !bytes.isEmpty() || Fail(error, "The encoder gave no picture");
}

// Each pixel's blue and red bytes are swapped into an RGB888 QImage, and the QBuffer writes the
// JPEG straight into bytes.
bool EncodeJpeg(const BgrBitmap& picture, int quality, QByteArray& bytes, std::string* error) {
    QImage image(picture.width(), picture.height(), QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* from = picture.Line(y);
        uchar* to = image.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return Fail(error, "Cannot write JPEG: " + writer.errorString().toStdString());
    return true;
}

}  // namespace

bool FileImageWriter::Save(const BgrBitmap& picture, const std::string& path, ImageFormat format,
                           const ImageSaveParameters& parameters, std::string* error) {
    // An empty picture is refused before any encoding.
    if (picture.empty()) return Fail(error, "There is no picture");
    QByteArray bytes;
    const bool encoded = format == ImageFormat::Jpeg ? EncodeJpeg(picture, parameters.jpegQuality, bytes, error)
                                                     : Encode(picture, format, parameters, bytes, error);
    if (!encoded) return false;
    // The folder must exist already: it is not made here.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Fail(error, "Cannot create " + path);
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file) ==
                         static_cast<std::size_t>(bytes.size());
    // fclose's result is checked too, since buffered bytes are written then. On either failure the
    // partly written file is removed, and any error from removing it is ignored.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return Fail(error, "Cannot write " + path);
    }
    return true;
}

}  // namespace tessary
