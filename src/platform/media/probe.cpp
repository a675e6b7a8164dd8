#include "platform/media/probe.h"

#include "platform/media/task_log.h"

#include "platform/media/av_util.h"
#include "platform/media/mpeg_audio_length.h"
#include "platform/media/picture.h"
#include "platform/media/stream_choice.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

namespace tessary {

using namespace media;

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

// The streams a conversion reads: picture (not a cover picture) and sound.
bool IsConvertedStream(const AVStream* stream) {
    const AVMediaType type = stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO) return true;
    return type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// Streams whose packets may run on past the picture and sound, so that the
// container's overall length says nothing about those.
bool MayOutlastPictureAndSound(const AVStream* stream) {
    const AVMediaType type = stream->codecpar->codec_type;
    return type == AVMEDIA_TYPE_SUBTITLE || type == AVMEDIA_TYPE_DATA;
}

// First start and last end of the converted streams, in microseconds.
struct StreamSpan {
    std::int64_t startUs = std::numeric_limits<std::int64_t>::max();
    std::int64_t endUs = std::numeric_limits<std::int64_t>::min();
    bool Known() const { return endUs > std::numeric_limits<std::int64_t>::min(); }
    std::int64_t LengthUs() const {
        return Known() && startUs != std::numeric_limits<std::int64_t>::max() ? std::max<std::int64_t>(endUs - startUs, 0)
                                                                              : -1;
    }
};

// Reads the packets of the converted streams to the end of the file and
// returns where they end (and, reading from the start, where they begin).
// fromUs, when set, is where reading starts: the demuxer seeks to the last
// key point at or before it. Opens a context of its own so that the probe's
// reading position stays where it is.
StreamSpan ReadStreamsToEnd(const std::string& path, std::int64_t fromUs, ReadGuard* guard) {
    StreamSpan span;
    AVFormatContext* raw = GuardedInput(guard);
    if (OpenInputFile(&raw, path) < 0) return span;
    InputContextPtr input(raw);
    if (fromUs != AV_NOPTS_VALUE && avformat_seek_file(raw, -1, INT64_MIN, fromUs, fromUs, 0) < 0) return span;
    PacketPtr packet = MakePacket();
    while (av_read_frame(raw, packet.get()) >= 0) {
        const AVStream* stream = raw->streams[packet->stream_index];
        const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (IsConvertedStream(stream) && time != AV_NOPTS_VALUE) {
            const std::int64_t startUs = av_rescale_q(time, stream->time_base, kMicroseconds);
            const std::int64_t lengthUs = av_rescale_q(std::max<std::int64_t>(packet->duration, 0), stream->time_base,
                                                       kMicroseconds);
            span.startUs = std::min(span.startUs, startUs);
            span.endUs = std::max(span.endUs, startUs + lengthUs);
        }
        av_packet_unref(packet.get());
    }
    return span;
}

// The length of the converted streams. Where the file states it, it is taken
// as stated: each stream's own length, or the container's when nothing but
// picture and sound could make it longer. Otherwise the packets are read: from
// the last key point before the stated end where there is one (a subtitle line
// far beyond the picture), and from the start where the stated length is only
// a guess from the bit rate (raw streams); an MP3 without a header that counts
// its frames is measured by its frame headers alone.
std::int64_t ConvertedLengthUs(AVFormatContext* input, const std::string& path, ReadGuard* guard) {
    const std::int64_t statedUs = input->duration != AV_NOPTS_VALUE && input->duration >= 0 ? input->duration : -1;
    const bool guessed = input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    StreamSpan stated;
    bool eachStated = true;
    bool othersMayOutlast = false;
    int converted = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (MayOutlastPictureAndSound(stream)) othersMayOutlast = true;
        if (!IsConvertedStream(stream)) continue;
        ++converted;
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0 || stream->start_time == AV_NOPTS_VALUE) {
            eachStated = false;
            continue;
        }
        const std::int64_t startUs = av_rescale_q(stream->start_time, stream->time_base, kMicroseconds);
        stated.startUs = std::min(stated.startUs, startUs);
        stated.endUs = std::max(stated.endUs, startUs + av_rescale_q(stream->duration, stream->time_base, kMicroseconds));
    }
    if (converted == 0) return statedUs;
    if (!guessed && eachStated) return stated.LengthUs();
    if (!guessed && !othersMayOutlast) return statedUs;
    if (guessed && std::string_view(input->iformat->name) == "mp3" && converted == 1) {
        // Its frame headers say it without a demuxer: many times faster than
        // reading its packets.
        const std::int64_t lengthUs = MpegAudioLengthUs(path);
        if (lengthUs >= 0) return lengthUs;
    }

    // The converted streams' first start, as the probe found it.
    std::int64_t startUs = std::numeric_limits<std::int64_t>::max();
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (IsConvertedStream(stream) && stream->start_time != AV_NOPTS_VALUE) {
            startUs = std::min(startUs, av_rescale_q(stream->start_time, stream->time_base, kMicroseconds));
        }
    }
    StreamSpan read;
    if (!guessed && statedUs >= 0) {
        const std::int64_t fileStartUs = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
        read = ReadStreamsToEnd(path, fileStartUs + statedUs, guard);
    }
    if (!read.Known()) read = ReadStreamsToEnd(path, AV_NOPTS_VALUE, guard);
    if (!read.Known()) return statedUs;
    read.startUs = std::min(read.startUs, startUs);
    return read.LengthUs();
}

// A tag of the stream, also under a language suffix ("BPS-eng", as
// mkvmerge writes its statistics); empty when none.
std::string StreamTag(const AVStream* stream, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0);
    if (entry == nullptr) {
        const std::string prefix = std::string(key) + "-";
        for (entry = av_dict_get(stream->metadata, "", nullptr, AV_DICT_IGNORE_SUFFIX); entry != nullptr;
             entry = av_dict_get(stream->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) {
            if (std::string_view(entry->key).substr(0, prefix.size()) == prefix) break;
        }
    }
    return entry != nullptr && entry->value != nullptr ? entry->value : "";
}

// A whole number of a tag's text; -1 when it holds none.
std::int64_t TagNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return -1;
    return std::stoll(text);
}

// The length of a stream: its own, or the "DURATION" tag ("hh:mm:ss.fff...")
// a Matroska file gives each stream; -1 when neither says.
std::int64_t StreamLengthUs(const AVStream* stream) {
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        return av_rescale_q(stream->duration, stream->time_base, kMicroseconds);
    }
    const std::string text = StreamTag(stream, "DURATION");
    int hours = 0;
    int minutes = 0;
    double seconds = 0;
    if (text.empty() || std::sscanf(text.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) != 3) return -1;
    const double total = ((hours * 60.0) + minutes) * 60.0 + seconds;
    return total > 0 ? static_cast<std::int64_t>(total * 1e6) : -1;
}

// The bit rate a stream states; else the one its tags give, directly
// ("BPS") or as its size ("NUMBER_OF_BYTES") over its length; else -1.
std::int64_t StreamBitRate(const AVStream* stream) {
    if (stream->codecpar->bit_rate > 0) return stream->codecpar->bit_rate;
    const std::int64_t stated = TagNumber(StreamTag(stream, "BPS"));
    if (stated > 0) return stated;
    const std::int64_t bytes = TagNumber(StreamTag(stream, "NUMBER_OF_BYTES"));
    const std::int64_t lengthUs = StreamLengthUs(stream);
    if (bytes > 0 && lengthUs > 0) return av_rescale(bytes, 8 * 1000000, lengthUs);
    return -1;
}

StreamFacts StreamFactsOf(const AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    StreamFacts facts;
    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        facts.kind = StreamFacts::Kind::Video;
        facts.coverPicture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (par->width > 0 && par->height > 0) {
            facts.width = par->width;
            facts.height = par->height;
        }
        break;
    case AVMEDIA_TYPE_AUDIO:
        facts.kind = StreamFacts::Kind::Audio;
        facts.channels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : -1;
        facts.sampleRate = par->sample_rate > 0 ? par->sample_rate : -1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        facts.kind = StreamFacts::Kind::Subtitle;
        break;
    default:
        break;
    }
    facts.codecName = avcodec_get_name(par->codec_id);
    if (!facts.coverPicture) facts.bitRateBps = StreamBitRate(stream);
    facts.language = StreamTag(stream, "language");
    facts.title = StreamTag(stream, "title");
    if (facts.language == "und") facts.language.clear();
    return facts;
}

}  // namespace

struct Probe::Impl {
    std::string path;
    ReadGuard* guard = nullptr;  // of the open file; may give its reads up
    std::string error;
    int errorCode = 0;  // FFmpeg's code of the last failed Open; 0 when not FFmpeg's
    MediaFacts facts;
    InputContextPtr input;
    int videoIndex = -1;
    CodecContextPtr decoder;  // opened for the first frame asked for
    FramePtr frame;           // the last decoded picture
    PacketPtr packet;
    bool havePicture = false;
    bool endOfStream = false;
    bool decoderDrained = false;
    mutable BitmapScaler scale;  // kept from one copied picture to the next

    void Reset() {
        decoder.reset();
        input.reset();
        frame.reset();
        packet.reset();
        videoIndex = -1;
        havePicture = false;
        endOfStream = false;
        decoderDrained = false;
        facts = MediaFacts{};
    }

    bool OpenDecoder();
    bool Decode();
};

Probe::Probe() : impl_(std::make_unique<Impl>()) { media::RouteFfmpegLog(); }
Probe::~Probe() = default;

bool Probe::Open(const std::string& path, ReadGuard* guard) {
    Close();
    Impl& d = *impl_;
    d.path = path;
    d.guard = guard;
    d.error.clear();
    d.errorCode = 0;

    AVFormatContext* raw = GuardedInput(guard);
    int result = OpenInputFile(&raw, path);
    if (result < 0) {
        d.error = AvFailure("Cannot open " + path, result);
        d.errorCode = result;
        d.path.clear();
        return false;
    }
    d.input.reset(raw);
    result = avformat_find_stream_info(raw, nullptr);
    if (result < 0) {
        d.error = AvFailure("Cannot read the streams of " + path, result);
        d.errorCode = result;
        d.Reset();
        d.path.clear();
        return false;
    }

    MediaFacts& f = d.facts;
    f.durationUs = ConvertedLengthUs(raw, path, guard);
    f.bitRateBps = raw->bit_rate > 0 ? raw->bit_rate : -1;
    std::error_code ignored;
    auto size = std::filesystem::file_size(path, ignored);
    f.fileSizeBytes = ignored ? (raw->pb != nullptr ? avio_size(raw->pb) : -1)
                              : static_cast<std::int64_t>(size);
    if (f.durationUs > 0 && f.durationUs != raw->duration && f.fileSizeBytes > 0) {
        // The container's overall rate was worked out from the length it
        // stated (or guessed from the first frames); the file's size over
        // its true length is the rate it has.
        f.bitRateBps = av_rescale(f.fileSizeBytes, 8 * 1000000, f.durationUs);
    }
    f.formatName = raw->iformat->name != nullptr ? raw->iformat->name : "";
    f.formatLongName = raw->iformat->long_name != nullptr ? raw->iformat->long_name : "";
    f.streamCount = static_cast<int>(raw->nb_streams);

    int firstVideo = -1;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* stream = raw->streams[i];
        f.streams.push_back(StreamFactsOf(stream));
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) break;
            if (f.videoStreamCount++ == 0) firstVideo = static_cast<int>(i);
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++f.audioStreamCount;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ++f.subtitleStreamCount;
            break;
        default:
            break;
        }
    }
    // The facts are those of the streams the converter reads. A picture
    // stream whose size could not be read is converted by none, but its
    // codec is still worth showing.
    const InputStreams streams = ChooseInputStreams(raw);
    d.videoIndex = streams.video >= 0 ? streams.video : firstVideo;
    const int audioIndex = streams.audio;

    if (d.videoIndex >= 0) {
        AVStream* stream = raw->streams[d.videoIndex];
        const AVCodecParameters* par = stream->codecpar;
        f.videoCodecName = avcodec_get_name(par->codec_id);
        f.videoCodecText = CodecDescription(par);
        f.rotationDegrees = StreamRotation(stream);
        bool turned = f.rotationDegrees == 90 || f.rotationDegrees == 270;
        f.width = turned ? par->height : par->width;
        f.height = turned ? par->width : par->height;
        // Half a size (a damaged header) is no size: both unknown.
        if (f.width <= 0 || f.height <= 0) f.width = f.height = 0;
        AVRational aspect = av_guess_sample_aspect_ratio(raw, stream, nullptr);
        if (aspect.num > 0 && aspect.den > 0) {
            if (turned) aspect = av_inv_q(aspect);
            av_reduce(&f.sampleAspectNum, &f.sampleAspectDen, aspect.num, aspect.den, 1 << 16);
        }
        AVRational rate = av_guess_frame_rate(raw, stream, nullptr);
        if (rate.num > 0 && rate.den > 0) {
            f.frameRateNum = rate.num;
            f.frameRateDen = rate.den;
        }
        const char* pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
        f.pixelFormat = pixelFormat != nullptr ? pixelFormat : "";
        f.videoBitRateBps = par->bit_rate > 0 ? par->bit_rate : -1;
    }
    if (audioIndex >= 0) {
        const AVCodecParameters* par = raw->streams[audioIndex]->codecpar;
        f.audioCodecName = avcodec_get_name(par->codec_id);
        f.audioCodecText = CodecDescription(par);
        f.audioBitRateBps = f.streams[static_cast<std::size_t>(audioIndex)].bitRateBps;
        f.sampleRate = par->sample_rate > 0 ? par->sample_rate : -1;
        f.channels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : -1;
    }
    return true;
}

void Probe::Close() {
    impl_->Reset();
    impl_->path.clear();
    impl_->guard = nullptr;
}

bool Probe::IsOpen() const { return impl_->input != nullptr; }
const std::string& Probe::Path() const { return impl_->path; }
const std::string& Probe::ErrorText() const { return impl_->error; }
MediaError Probe::Error() const { return MediaError{impl_->errorCode, impl_->error}; }
const MediaFacts& Probe::Facts() const { return impl_->facts; }
bool Probe::EndOfStream() const { return impl_->endOfStream; }

bool Probe::Impl::OpenDecoder() {
    if (decoder) return true;
    AVStream* stream = input->streams[videoIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        error = "No decoder for " + facts.videoCodecName;
        return false;
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    int result = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (result >= 0) {
        context->pkt_timebase = stream->time_base;
        context->thread_count = 0;
        LimitPictureSize(context.get());
        result = avcodec_open2(context.get(), codec, nullptr);
    }
    if (result < 0) {
        error = AvFailure("Cannot open the video decoder", result);
        return false;
    }
    // Only the first video stream is read: the demuxer may skip the others.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != videoIndex) input->streams[i]->discard = AVDISCARD_ALL;
    }
    decoder = std::move(context);
    frame = MakeFrame();
    packet = MakePacket();
    return true;
}

bool Probe::Impl::Decode() {
    FramePtr next = MakeFrame();
    for (;;) {
        int result = avcodec_receive_frame(decoder.get(), next.get());
        if (result >= 0) {
            frame = std::move(next);
            havePicture = true;
            return true;
        }
        if (result == AVERROR_EOF) {
            endOfStream = true;
            return false;
        }
        if (result != AVERROR(EAGAIN)) {
            error = AvFailure("Cannot decode a picture", result);
            // A broken picture: go on with the next packet.
        }
        if (decoderDrained) {
            endOfStream = true;
            return false;
        }
        result = av_read_frame(input.get(), packet.get());
        if (result < 0) {
            // End of the file or a read error: drain what the decoder holds.
            avcodec_send_packet(decoder.get(), nullptr);
            decoderDrained = true;
            continue;
        }
        if (packet->stream_index == videoIndex) {
            result = avcodec_send_packet(decoder.get(), packet.get());
            if (result < 0 && result != AVERROR(EAGAIN)) {
                error = AvFailure("Cannot decode a picture", result);
            }
        }
        av_packet_unref(packet.get());
    }
}

bool Probe::DecodeNextFrame() {
    Impl& d = *impl_;
    if (!d.input || d.videoIndex < 0) return false;
    if (d.endOfStream) return false;
    if (!d.OpenDecoder()) return false;
    return d.Decode();
}

bool Probe::SeekToStart() {
    Impl& d = *impl_;
    if (!d.input) return false;
    // The first picture lies at the file's start time, which need not be 0.
    const std::int64_t start = d.input->start_time != AV_NOPTS_VALUE ? d.input->start_time : 0;
    int result = -1;
    if (d.input->iformat->flags & AVFMT_TS_DISCONT) {
        // Transport and program streams find a time only roughly; their
        // first byte is their start.
        result = avformat_seek_file(d.input.get(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
    }
    if (result < 0) result = avformat_seek_file(d.input.get(), -1, INT64_MIN, start, start, 0);
    if (result < 0) {
        result = avformat_seek_file(d.input.get(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
    }
    if (result < 0) {
        // A stream that cannot seek at all (raw streams, some broken files):
        // read it again from its first byte.
        AVFormatContext* raw = GuardedInput(d.guard);
        result = OpenInputFile(&raw, d.path);
        if (result < 0) {
            d.error = AvFailure("Cannot seek to the start", result);
            return false;
        }
        InputContextPtr reopened(raw);
        result = avformat_find_stream_info(raw, nullptr);
        if (result < 0 || d.videoIndex >= static_cast<int>(raw->nb_streams)) {
            d.error = AvFailure("Cannot seek to the start", result < 0 ? result : AVERROR_INVALIDDATA);
            return false;
        }
        d.decoder.reset();
        d.input = std::move(reopened);
    }
    if (d.decoder) avcodec_flush_buffers(d.decoder.get());
    d.endOfStream = false;
    d.decoderDrained = false;
    return true;
}

bool Probe::CopyPicture(BgrBitmap& bitmap) const {
    const Impl& d = *impl_;
    if (!d.havePicture) return false;
    return FrameToBitmap(d.frame.get(), d.facts.rotationDegrees, 0, 0, bitmap, &d.scale);
}

bool Probe::CopyPicture(BgrBitmap& bitmap, int width, int height) const {
    const Impl& d = *impl_;
    if (!d.havePicture || width <= 0 || height <= 0) return false;
    return FrameToBitmap(d.frame.get(), d.facts.rotationDegrees, width, height, bitmap, &d.scale);
}

}  // namespace tessary
