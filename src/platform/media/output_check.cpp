#include "platform/media/output_check.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "platform/media/av_util.h"
#include "platform/media/stream_choice.h"
#include "platform/media/task_log.h"

namespace tessary {

using namespace tessary::media;

namespace {

constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kDefaultPictureUs = 40000;
// The last stretch of an output that is decoded.
constexpr std::int64_t kDecodedTailUs = 1000000;

std::int64_t PictureUs(int num, int den) {
    if (num <= 0 || den <= 0) return kDefaultPictureUs;
    return av_rescale(1000000, den, num);
}

bool IsChecked(const AVStream* stream) {
    const AVMediaType type = stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO) return true;
    return type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

std::int64_t PacketTime(const AVPacket* packet) { return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts; }

std::int64_t ToUs(std::int64_t t, AVRational timeBase) { return av_rescale_q(t, timeBase, AVRational{1, 1000000}); }

InputContextPtr OpenInput(const std::string& path, std::string* error, ReadGuard* guard) {
    RouteFfmpegLog();
    AVFormatContext* raw = GuardedInput(guard);
    int code = OpenInputFile(&raw, path);
    if (code < 0) {
        *error = AvErrorText(code);
        return nullptr;
    }
    InputContextPtr context(raw);
    code = avformat_find_stream_info(context.get(), nullptr);
    if (code < 0) {
        *error = AvErrorText(code);
        return nullptr;
    }
    return context;
}

// What the first pass learns of one stream: where it starts and ends.
struct StreamSpan {
    std::int64_t firstUs = kNoTime;
    std::int64_t endUs = kNoTime;
    std::int64_t lastTime = kNoTime;   // in the stream's time base
    std::int64_t lastStep = 0;         // between the last two packets, for packets without a duration
};

// Decoders of the checked streams, opened lazily; a stream whose codec has
// no decoder in this build is not decoded (nothing can be said about it).
class TailDecoder {
public:
    explicit TailDecoder(AVFormatContext* context) : context_(context), frame_(MakeFrame()) {}

    // Sends one packet and takes every frame it gives; the error text when
    // the decoder refuses it. Before the stretch that is checked (from the
    // key picture a seek lands on, which may lie many seconds earlier), the
    // pictures are only decoded as far as the later ones need them: frames
    // nothing refers to are skipped, the inverse transform and the
    // deblocking too, which leaves the bit stream read and checked.
    bool Decode(const AVPacket* packet, bool beforeTail, std::string* error) {
        AVCodecContext* decoder = DecoderFor(packet->stream_index);
        if (decoder == nullptr) return true;
        const AVDiscard discard = beforeTail ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
        decoder->skip_frame = beforeTail ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        decoder->skip_idct = discard;
        decoder->skip_loop_filter = discard;
        int code = avcodec_send_packet(decoder, packet);
        if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
            *error = AvErrorText(code);
            return false;
        }
        return Drain(decoder, error);
    }

    // Flushes every decoder at the end of the file.
    bool Finish(std::string* error) {
        for (auto& [index, decoder] : decoders_) {
            if (!decoder) continue;
            avcodec_send_packet(decoder.get(), nullptr);
            if (!Drain(decoder.get(), error)) return false;
        }
        return true;
    }

private:
    AVCodecContext* DecoderFor(int index) {
        auto found = decoders_.find(index);
        if (found != decoders_.end()) return found->second.get();
        CodecContextPtr& slot = decoders_[index];
        const AVStream* stream = context_->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (codec == nullptr) return nullptr;
        CodecContextPtr decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return nullptr;
        decoder->pkt_timebase = stream->time_base;
        // The stretch from the last key picture can be long: every core.
        decoder->thread_count = 0;
        LimitPictureSize(decoder.get());
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
        slot = std::move(decoder);
        return slot.get();
    }

    bool Drain(AVCodecContext* decoder, std::string* error) {
        for (;;) {
            const int code = avcodec_receive_frame(decoder, frame_.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) {
                *error = AvErrorText(code);
                return false;
            }
            av_frame_unref(frame_.get());
        }
    }

    AVFormatContext* context_;
    FramePtr frame_;
    std::map<int, CodecContextPtr> decoders_;
};

}  // namespace

std::string CheckTimeText(std::int64_t us) {
    if (us < 0) us = 0;
    const std::int64_t seconds = us / 1000000;
    const int tenth = static_cast<int>((us % 1000000) / 100000);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    std::string result = text;
    if (tenth != 0) result += "." + std::to_string(tenth);
    return result;
}

std::int64_t LengthToleranceUs(int frameRateNum, int frameRateDen) {
    // A sound frame (2048 samples at 22.05 kHz, or AAC's priming), and the
    // millisecond and whole-frame rounding of AVI, FLV, ASF and MPEG-TS.
    constexpr std::int64_t kSoundFrameAndRoundingUs = 150000;
    return PictureUs(frameRateNum, frameRateDen) + kSoundFrameAndRoundingUs;
}

OutputCheckResult CheckOutput(const std::string& path, const ExpectedOutput& expected, ReadGuard* guard) {
    OutputCheckResult result;
    std::string error;
    InputContextPtr context = OpenInput(path, &error, guard);
    if (!context) {
        result.reason = "the output cannot be opened: " + error;
        return result;
    }

    bool hasVideo = false;
    bool hasAudio = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!IsChecked(stream)) continue;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) hasVideo = true;
        else hasAudio = true;
    }
    if (expected.video && !hasVideo) {
        result.reason = "the output has no picture stream";
        return result;
    }
    if (expected.audio && !hasAudio) {
        result.reason = "the output has no sound stream";
        return result;
    }
    if (!hasVideo && !hasAudio) {
        result.reason = "the output has neither pictures nor sound";
        return result;
    }

    // First pass: every packet, without decoding, for where each stream
    // starts and ends.
    std::vector<StreamSpan> spans(context->nb_streams);
    PacketPtr packet = MakePacket();
    std::int64_t readUs = 0;
    std::int64_t seenFirstUs = kNoTime;
    for (;;) {
        const int code = av_read_frame(context.get(), packet.get());
        if (code == AVERROR_EOF) break;
        if (code < 0) {
            result.reason = "the output cannot be read at " + CheckTimeText(seenFirstUs == kNoTime ? 0 : readUs - seenFirstUs) + ": " +
                            AvErrorText(code);
            return result;
        }
        const AVStream* stream = context->streams[packet->stream_index];
        const std::int64_t time = PacketTime(packet.get());
        if (IsChecked(stream) && time != AV_NOPTS_VALUE) {
            StreamSpan& span = spans[packet->stream_index];
            if (span.lastTime != kNoTime && time > span.lastTime) span.lastStep = time - span.lastTime;
            span.lastTime = time;
            const std::int64_t length = packet->duration > 0 ? packet->duration : span.lastStep;
            const std::int64_t startUs = ToUs(time, stream->time_base);
            const std::int64_t endUs = ToUs(time + length, stream->time_base);
            span.firstUs = span.firstUs == kNoTime ? startUs : std::min(span.firstUs, startUs);
            span.endUs = std::max(span.endUs, endUs);
            readUs = startUs;
            seenFirstUs = seenFirstUs == kNoTime ? startUs : std::min(seenFirstUs, startUs);
        }
        av_packet_unref(packet.get());
    }
    std::int64_t firstUs = kNoTime;
    std::int64_t lastUs = kNoTime;
    for (const StreamSpan& span : spans) {
        if (span.firstUs == kNoTime) continue;
        firstUs = firstUs == kNoTime ? span.firstUs : std::min(firstUs, span.firstUs);
        lastUs = std::max(lastUs, span.endUs);
    }
    if (firstUs == kNoTime) {
        result.reason = "the output holds no pictures or sound";
        return result;
    }
    result.endUs = lastUs - firstUs;

    if (expected.durationUs >= 0) {
        const std::int64_t tolerance = LengthToleranceUs(expected.frameRateNum, expected.frameRateDen);
        if (result.endUs + tolerance < expected.durationUs) {
            result.reason =
                "the output ends at " + CheckTimeText(result.endUs) + " of " + CheckTimeText(expected.durationUs);
            return result;
        }
        // Longer by more than the rounding: timestamps gone wrong, or more
        // converted than asked for.
        if (result.endUs > expected.durationUs + 2 * tolerance + expected.durationUs / 50) {
            result.reason = "the output lasts " + CheckTimeText(result.endUs) + ", longer than the converted " +
                            CheckTimeText(expected.durationUs);
            return result;
        }
    }

    // Second pass: back to a second before the end and decode to the end.
    // Files that cannot seek are decoded from their start.
    const std::int64_t tailStartUs = std::max<std::int64_t>(firstUs, lastUs - kDecodedTailUs);
    const std::int64_t target = av_rescale_q(tailStartUs, AVRational{1, 1000000}, AV_TIME_BASE_Q);
    if (av_seek_frame(context.get(), -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
        context = OpenInput(path, &error, guard);
        if (!context) {
            result.reason = "the output cannot be opened again: " + error;
            return result;
        }
    }
    TailDecoder decoder(context.get());
    // After a seek, a picture stream is decoded from its next key picture;
    // what a decoder says about packets before the last second is no part of
    // this check (a seek lands wherever the container can).
    std::vector<bool> started(context->nb_streams, false);
    for (;;) {
        const int code = av_read_frame(context.get(), packet.get());
        if (code == AVERROR_EOF) break;
        if (code < 0) {
            result.reason = "the output cannot be read at " + CheckTimeText(readUs) + ": " + AvErrorText(code);
            return result;
        }
        const AVStream* stream = context->streams[packet->stream_index];
        const std::int64_t time = PacketTime(packet.get());
        const std::int64_t timeUs = time == AV_NOPTS_VALUE ? readUs : ToUs(time, stream->time_base) - firstUs;
        const bool isVideo = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (IsChecked(stream) && (started[packet->stream_index] || !isVideo || (packet->flags & AV_PKT_FLAG_KEY))) {
            started[packet->stream_index] = true;
            readUs = timeUs;
            const bool inTail = timeUs + firstUs >= tailStartUs;
            if (!decoder.Decode(packet.get(), !inTail, &error) && inTail) {
                result.reason = "the output cannot be decoded at " + CheckTimeText(timeUs) + ": " + error;
                return result;
            }
            if ((packet->flags & AV_PKT_FLAG_CORRUPT) && inTail) {
                result.reason = "the output cannot be decoded at " + CheckTimeText(timeUs) + ": a damaged packet";
                return result;
            }
        }
        av_packet_unref(packet.get());
    }
    if (!decoder.Finish(&error)) {
        result.reason = "the output cannot be decoded at " + CheckTimeText(readUs) + ": " + error;
        return result;
    }
    result.ok = true;
    return result;
}

std::string InputEndWarning(std::int64_t statedDurationUs, std::int64_t picturesEndUs, int frameRateNum,
                            int frameRateDen) {
    if (statedDurationUs < 0 || picturesEndUs < 0) return {};
    if (picturesEndUs + LengthToleranceUs(frameRateNum, frameRateDen) >= statedDurationUs) return {};
    return "the input's pictures end at " + CheckTimeText(picturesEndUs) + " of a stated " +
           CheckTimeText(statedDurationUs);
}

std::int64_t DecodedPicturesEndUs(const std::string& path, ReadGuard* guard) {
    std::string error;
    InputContextPtr context = OpenInput(path, &error, guard);
    if (!context) return -1;
    const int index = ChooseInputStreams(context.get()).video;
    if (index < 0) return -1;
    const AVStream* stream = context->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return -1;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return -1;
    decoder->pkt_timebase = stream->time_base;
    LimitPictureSize(decoder.get());
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return -1;

    const std::int64_t startUs =
        stream->start_time != AV_NOPTS_VALUE ? ToUs(stream->start_time, stream->time_base) : 0;
    std::int64_t lastTime = kNoTime;
    std::int64_t step = 0;
    auto take = [&](AVFrame* frame) {
        const std::int64_t time = frame->best_effort_timestamp;
        if (time == AV_NOPTS_VALUE) return;
        if (lastTime != kNoTime && time > lastTime) step = time - lastTime;
        lastTime = std::max(lastTime, time);
    };
    PacketPtr packet = MakePacket();
    FramePtr frame = MakeFrame();
    bool reading = true;
    while (reading) {
        const int code = av_read_frame(context.get(), packet.get());
        if (code < 0) {
            // The end, or where the file stops being readable: either way the
            // pictures end here.
            reading = false;
            avcodec_send_packet(decoder.get(), nullptr);
        } else if (packet->stream_index == index) {
            avcodec_send_packet(decoder.get(), packet.get());
        }
        av_packet_unref(packet.get());
        for (;;) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received < 0) break;
            take(frame.get());
            av_frame_unref(frame.get());
        }
    }
    if (lastTime == kNoTime) return -1;
    if (step == 0) {
        const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        step = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), stream->time_base) : 0;
    }
    return ToUs(lastTime + step, stream->time_base) - startUs;
}

}  // namespace tessary
