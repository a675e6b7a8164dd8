/*
 * Holds one task's output: Create makes the context for path_, AddCopyStream and AddEncodedStream
 * add its streams, and WriteHeader opens the file and writes the header. After that, stage threads
 * call Write, directly or through EncodeAndWrite, and each packet is written under the mutex.
 * WriteTrailer or WriteTrailerQuietly ends the file. Failures throw through Fail. Write also keeps
 * writtenUs_ at the furthest packet end and marks progress on the watchdog.
 */
#include "platform/media/muxer.h"

#include "platform/media/av_compat.h"
#include "platform/media/output_file.h"
#include "platform/media/pipeline.h"
#include "platform/media/task_log.h"

#include <algorithm>

namespace tessary::media {

void Muxer::Create(const AVOutputFormat* muxer, TaskLog* log) {
    AVFormatContext* raw = nullptr;
    // With a null muxer, FFmpeg picks the format from path_'s name.
    int result = avformat_alloc_output_context2(&raw, muxer, nullptr, path_.c_str());
    if (result < 0 || raw == nullptr) Fail("Cannot set up the output", result);
    output_.reset(raw);
    TagContext(raw, log);
}

AVStream* Muxer::AddCopyStream(const AVStream* inStream) {
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (stream == nullptr) Fail("Cannot add an output stream", AVERROR(ENOMEM));
    int result = avcodec_parameters_copy(stream->codecpar, inStream->codecpar);
    if (result < 0) Fail("Cannot copy the stream parameters", result);
    // Keep the input's tag only where the output container knows it.
    unsigned int tag = 0;
    // The input's tag is kept only when the container has a tag table, that table maps the tag
    // back to the same codec, and the codec has a tag there; otherwise 0 lets the muxer choose its
    // own at header time.
    if (output_->oformat->codec_tag == nullptr ||
        av_codec_get_id(output_->oformat->codec_tag, inStream->codecpar->codec_tag) != stream->codecpar->codec_id ||
        !av_codec_get_tag2(output_->oformat->codec_tag, inStream->codecpar->codec_id, &tag)) {
        stream->codecpar->codec_tag = 0;
    }
    // Copied packets come in inStream's time base, so the output stream starts with the same one.
    stream->time_base = inStream->time_base;
    stream->avg_frame_rate = inStream->avg_frame_rate;
    stream->r_frame_rate = inStream->r_frame_rate;
    stream->sample_aspect_ratio = inStream->sample_aspect_ratio;
    stream->disposition = inStream->disposition;
    av_dict_copy(&stream->metadata, inStream->metadata, 0);
    CopyStreamSideData(inStream, stream);
    return stream;
}

AVStream* Muxer::AddEncodedStream(const AVCodecContext* encoder, const char* what) {
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (stream == nullptr) Fail(std::string("Cannot add the ") + what + " stream", AVERROR(ENOMEM));
    int result = avcodec_parameters_from_context(stream->codecpar, encoder);
    if (result < 0) Fail(std::string("Cannot set up the ") + what + " stream", result);
    // EncodeAndWrite rescales each packet from this time base to stream->time_base, which
    // avformat_write_header may have changed.
    stream->time_base = encoder->time_base;
    return stream;
}

void Muxer::WriteHeader(const OutputPlan& plan) {
    AVFormatContext* raw = output_.get();
    // A format with AVFMT_NOFILE does its own I/O, so pb stays null and headerBytes_ stays -1.
    if (!(raw->oformat->flags & AVFMT_NOFILE)) {
        std::string openError;
        if (OpenCreatedOutput(&raw->pb, path_, &openError) < 0) Fail(openError);
    }
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : plan.muxerOptions) av_dict_set(&options, name.c_str(), value.c_str(), 0);
    const int result = avformat_write_header(raw, &options);
    av_dict_free(&options);
    if (result < 0) Fail("Cannot write the header of " + path_, result);
    // After the flush, avio_tell gives the length of the header as written.
    if (raw->pb != nullptr) {
        avio_flush(raw->pb);
        headerBytes_ = avio_tell(raw->pb);
    }
}

void Muxer::Write(AVPacket* packet, AVStream* stream) {
    packet->stream_index = stream->index;
    // The end is pts, or dts when pts is missing, plus a duration counted as 0 when negative: pts
    // 90000 and duration 3000 in 1/90000 give 93000, which is 1033333 µs.
    std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    std::int64_t end = INT64_MIN;
    if (ts != AV_NOPTS_VALUE) {
        end = av_rescale_q(ts + std::max<std::int64_t>(packet->duration, 0), stream->time_base, kMicroseconds);
    }
    std::lock_guard lock(mutex_);
    // Read and update under the mutex so two writers cannot lose the larger end; WrittenUs reads
    // the atomic without the lock.
    if (end > writtenUs_.load()) writtenUs_.store(end);
    int result = av_interleaved_write_frame(output_.get(), packet);
    if (result < 0) Fail("Cannot write to " + path_, result);
    ++packetsWritten_;
    watchdog_.MarkProgress();
}

std::int64_t Muxer::PacketsWritten() {
    std::lock_guard lock(mutex_);
    return packetsWritten_;
}

void Muxer::WriteTrailer() {
    const int code = av_write_trailer(output_.get());
    if (code < 0) Fail("Cannot finish " + path_, code);
}

// Create may have failed, leaving no context to end.
void Muxer::WriteTrailerQuietly() {
    if (output_) av_write_trailer(output_.get());
}

void EncodeAndWrite(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, AVPacket* packet, Muxer& muxer) {
    // A null frame flushes the encoder; AVERROR_EOF means it was already flushed, so a second end
    // does no harm.
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0 && result != AVERROR_EOF) Fail(std::string("Cannot encode with ") + encoder->codec->name, result);
    for (;;) {
        result = avcodec_receive_packet(encoder, packet);
        // EAGAIN: the encoder wants more frames; AVERROR_EOF: it is fully drained.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) Fail(std::string("Cannot encode with ") + encoder->codec->name, result);
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        muxer.Write(packet, stream);
        av_packet_unref(packet);
    }
}

}  // namespace tessary::media
