/*
 * Works out the settings a task's encoders open with, from the plan, the facts of the source and
 * what FFmpeg reports each encoder takes. VideoCapsOf and AudioCapsOf copy the encoder's
 * terminated lists into vectors and add the limits kept in SoundLimits. ChooseVideoSettings and
 * ChooseAudioSettings turn those caps into sizes, rates, formats and layouts. CheckEncoderSettings
 * runs the same choices and option checks against the first input, so a plan that cannot work is
 * refused before a run.
 */
#include "platform/media/encoder_settings.h"

#include "platform/media/av_compat.h"
#include "platform/media/task_log.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace tessary::media {

namespace {

// Integer rounding up to a multiple, which must be positive: 101 with 16 gives (101+15)/16*16 =
// 112; a value already on a multiple stays.
int RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

// Picture sizes an H.263 encoder takes.
constexpr std::array<std::array<int, 2>, 5> kH263Sizes = {
    {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}}};

// Limits of sound encoders that FFmpeg does not list but checks when the
// encoder is opened (the task would fail in the middle of its run).
struct SoundEncoderLimits {
    // The encoder these limits apply to; the other fields are 0 or empty where the encoder has no
    // such limit.
    AVCodecID id;
    int maxChannels;
    std::vector<std::int64_t> bitRates;         // at 32 kHz and above
    std::vector<std::int64_t> lowRateBitRates;  // below 32 kHz
};
// Built once, on first use, as a function-local static.
const std::vector<SoundEncoderLimits>& SoundLimits() {
    static const std::vector<SoundEncoderLimits> limits = {
        {AV_CODEC_ID_WMAV1, 2, {}, {}},
        {AV_CODEC_ID_WMAV2, 2, {}, {}},
        // MPEG audio layer II: the bit rates of MPEG-1, and of MPEG-2 at half
        // the sample rates.
        {AV_CODEC_ID_MP2,
         2,
         {32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000, 384000},
         {8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000}},
    };
    return limits;
}

// The nearest of values to wanted; of two as near, the higher.
template <typename T>
T Nearest(T wanted, const std::vector<T>& values) {
    // values must not be empty, since front() is read first. With 48000 and 56000, wanted 50000
    // gives 48000 (2000 against 6000 away), and wanted 52000 gives 56000 (a tie, so the higher).
    T best = values.front();
    for (T value : values) {
        if (std::abs(value - wanted) < std::abs(best - wanted) ||
            (std::abs(value - wanted) == std::abs(best - wanted) && value > best)) {
            best = value;
        }
    }
    return best;
}

AVPixelFormat ChoosePixelFormat(AVPixelFormat source, const std::vector<AVPixelFormat>& formats) {
    // No list means the encoder takes anything, so the source format stays, or 4:2:0 when the
    // source's is unknown.
    if (formats.empty()) return source == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : source;
    // 4:2:0 where the encoder takes it, which every player shows.
    if (std::find(formats.begin(), formats.end(), AV_PIX_FMT_YUV420P) != formats.end()) return AV_PIX_FMT_YUV420P;
    if (std::find(formats.begin(), formats.end(), source) != formats.end()) return source;
    // avcodec_find_best_pix_fmt_of_list reads a list ended by AV_PIX_FMT_NONE, so a copy with that
    // end is made. The 0 asks for a format without alpha, and the one losing least from the source
    // is picked.
    std::vector<AVPixelFormat> list = formats;
    list.push_back(AV_PIX_FMT_NONE);
    const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(
        list.data(), source == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : source, 0, nullptr);
    return best == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : best;
}

// The source's sample format where the encoder takes it, else its planar or
// packed twin, else the first the encoder lists that has more than 8 bits.
AVSampleFormat ChooseSampleFormat(AVSampleFormat source, const std::vector<AVSampleFormat>& formats) {
    // With no list the source format is returned even when it is AV_SAMPLE_FMT_NONE;
    // ChooseAudioSettings then puts S16 in its place.
    if (formats.empty()) return source;
    auto taken = [&formats](AVSampleFormat format) {
        return format != AV_SAMPLE_FMT_NONE && std::find(formats.begin(), formats.end(), format) != formats.end();
    };
    if (taken(source)) return source;
    // Passing the opposite of the source's planarity gives its twin, such as S16 for S16P or FLTP
    // for FLT.
    if (source != AV_SAMPLE_FMT_NONE && taken(av_get_alt_sample_fmt(source, !av_sample_fmt_is_planar(source)))) {
        return av_get_alt_sample_fmt(source, !av_sample_fmt_is_planar(source));
    }
    // More than one byte per sample passes over U8; if every listed format is U8, the first listed
    // is returned.
    for (AVSampleFormat format : formats) {
        if (av_get_bytes_per_sample(format) > 1) return format;
    }
    return formats.front();
}

// The option's rate, else the source's; the nearest the encoder takes.
AVRational ChooseFrameRate(const VideoSourceFacts& source, const OutputPlan& plan, const VideoEncoderCaps& caps) {
    // A rate with a numerator or denominator of zero or below counts as unset. The source's rate
    // then stands, unless it is also unset or outside 1 to 240 frames a second, in which case it
    // is 25.
    AVRational rate = plan.frameRate;
    if (rate.num <= 0 || rate.den <= 0) {
        rate = source.frameRate;
        if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 240 || av_q2d(rate) < 1) rate = AVRational{25, 1};
    }
    if (!caps.frameRates.empty()) {
        // av_find_nearest_q_idx walks a list ended by {0,0}, so the copy gets that end. For
        // example, 24 against 24000/1001, 25 and 30000/1001 picks 24000/1001.
        std::vector<AVRational> list = caps.frameRates;
        list.push_back(AVRational{0, 0});
        rate = list[av_find_nearest_q_idx(rate, list.data())];
    }
    return rate;
}

// Sets what an option line asks of obj; false with FFmpeg's reason.
bool TakesOption(void* obj, const std::string& owner, const std::string& name, const std::string& value,
                 std::string& error) {
    // FFmpeg also logs a value it cannot parse; the refusal below says it
    // once, in our words, so its own line goes to a log nobody reads.
    RouteFfmpegLog();
    TaskLog unread;
    const TaskLogScope quiet(&unread);
    // AV_OPT_SEARCH_CHILDREN lets the name reach the private options of the codec or muxer as well
    // as the context's own.
    const int result = av_opt_set(obj, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    if (result >= 0) return true;
    error = AvFailure("Invalid value of the " + owner + " option " + name + ": \"" + value + "\"", result);
    return false;
}

bool EncoderTakesOptions(const AVCodec* encoder, const std::vector<std::pair<std::string, std::string>>& options,
                         std::string& error) {
    // Without an encoder or without options there is nothing to check.
    if (encoder == nullptr || options.empty()) return true;
    // A scratch context that only receives the options; it is never opened.
    CodecContextPtr context(avcodec_alloc_context3(encoder));
    if (!context) {
        error = "Cannot allocate an encoder";
        return false;
    }
    for (const auto& [name, value] : options) {
        // The first option refused stops the check, with its reason left in error.
        if (!TakesOption(context.get(), encoder->name, name, value, error)) return false;
    }
    return true;
}

bool MuxerTakesOptions(const AVOutputFormat* muxer, const std::vector<std::pair<std::string, std::string>>& options,
                       std::string& error) {
    if (options.empty()) return true;
    AVFormatContext* raw = nullptr;
    // Both the return code and the pointer are checked before the context is wrapped in
    // OutputContextPtr.
    if (avformat_alloc_output_context2(&raw, muxer, nullptr, nullptr) < 0 || raw == nullptr) {
        error = "Cannot set up the output";
        return false;
    }
    OutputContextPtr context(raw);
    for (const auto& [name, value] : options) {
        if (!TakesOption(raw, muxer->name, name, value, error)) return false;
    }
    return true;
}

// FFmpeg knows for some containers which codecs they hold (0: it does not
// hold this one); for the others it cannot say.
bool ContainerHolds(const OutputPlan& plan, const AVCodec* encoder, const char* kind, std::string& error) {
    // avformat_query_codec returns 1 when the muxer holds the codec, 0 when it does not, and a
    // negative value when it cannot tell. Only 0 refuses.
    if (encoder == nullptr || avformat_query_codec(plan.muxer, encoder->id, FF_COMPLIANCE_NORMAL) != 0) return true;
    error = std::string("The output format \"") + plan.muxer->name + "\" cannot hold " + kind + " encoded with " +
            encoder->name;
    return false;
}

}  // namespace

// encoder must not be null. A null list from EncoderPixelFormats or EncoderFrameRates leaves the
// vector empty, meaning any. Otherwise the lists end at AV_PIX_FMT_NONE and at {0,0}.
VideoEncoderCaps VideoCapsOf(const AVCodec* encoder) {
    VideoEncoderCaps caps;
    caps.id = encoder->id;
    if (const AVPixelFormat* formats = EncoderPixelFormats(encoder)) {
        for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) caps.pixelFormats.push_back(*f);
    }
    if (const AVRational* rates = EncoderFrameRates(encoder)) {
        for (const AVRational* r = rates; r->num != 0 || r->den != 0; ++r) caps.frameRates.push_back(*r);
    }
    return caps;
}

AudioEncoderCaps AudioCapsOf(const AVCodec* encoder) {
    AudioEncoderCaps caps;
    caps.id = encoder->id;
    if (const int* rates = EncoderSampleRates(encoder)) {
        for (const int* r = rates; *r != 0; ++r) caps.sampleRates.push_back(*r);
    }
    if (const AVSampleFormat* formats = EncoderSampleFormats(encoder)) {
        for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f) caps.sampleFormats.push_back(*f);
    }
    if (const AVChannelLayout* layouts = EncoderChannelLayouts(encoder)) {
        // The layout list ends at an entry with no channels. A layout not in the native order is
        // kept by its channel count, with mask 0.
        for (const AVChannelLayout* l = layouts; l->nb_channels > 0; ++l) {
            caps.layouts.push_back({l->nb_channels, l->order == AV_CHANNEL_ORDER_NATIVE ? l->u.mask : 0});
        }
    }
    // Only encoders named in SoundLimits get a channel cap and bit-rate lists; any other keeps
    // maxChannels 0 and empty lists.
    for (const SoundEncoderLimits& limits : SoundLimits()) {
        if (limits.id != encoder->id) continue;
        caps.maxChannels = limits.maxChannels;
        caps.bitRates = limits.bitRates;
        caps.lowRateBitRates = limits.lowRateBitRates;
    }
    return caps;
}

// settings is cleared first, so nothing from an earlier call or attempt is left in it.
bool ChooseVideoSettings(const VideoSourceFacts& source, const OutputPlan& plan, const VideoEncoderCaps& caps,
                         int attempt, VideoEncoderSettings& settings, std::string& error) {
    settings = VideoEncoderSettings{};
    // A picture shown turned by a quarter is worked on upright, with width and height swapped: a
    // 1920x1080 source at 90 degrees is cropped as 1080x1920.
    const bool turned = source.rotation == 90 || source.rotation == 270;
    const int sourceWidth = turned ? source.height : source.width;
    const int sourceHeight = turned ? source.width : source.height;
    // The crop is taken from the upright picture: 1080 wide with 20 cut at the left and 20 at the
    // right leaves 1040. Zero or less is refused.
    settings.cropWidth = sourceWidth - plan.cropLeft - plan.cropRight;
    settings.cropHeight = sourceHeight - plan.cropTop - plan.cropBottom;
    if (settings.cropWidth <= 0 || settings.cropHeight <= 0) {
        error = "The crop lies outside the picture";
        return false;
    }
    AVPixelFormat format = ChoosePixelFormat(source.format, caps.pixelFormats);
    // An unknown source rate is stored as {0,1}, whatever the source reported.
    settings.sourceRate = source.frameRate.num > 0 && source.frameRate.den > 0 ? source.frameRate : AVRational{0, 1};
    AVRational rate = ChooseFrameRate(source, plan, caps);
    // DV knows two systems: 625 lines at 25 frames, 525 lines at 29.97.
    const bool dv = caps.id == AV_CODEC_ID_DVVIDEO;
    // DV takes the system nearer the chosen rate. 24 fps is 1 from 25 and 5.97 from 29.97, so PAL
    // with 4:2:0; otherwise NTSC 30000/1001 with 4:1:1.
    const bool dvPal = dv && std::abs(av_q2d(rate) - 25) <= std::abs(av_q2d(rate) - 29.97);
    if (dv) {
        rate = dvPal ? AVRational{25, 1} : AVRational{30000, 1001};
        format = dvPal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    }
    settings.format = format;
    // The rate is reduced to terms of at most 65535, approximated if needed; 50/2 becomes 25/1.
    av_reduce(&settings.frameRate.num, &settings.frameRate.den, rate.num, rate.den, 65535);

    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // The chroma subsampling sets the size steps: 4:2:0 gives 2 by 2, 4:1:1 gives 4 by 1, and an
    // unknown format gives 1.
    const int alignWidth = descriptor != nullptr ? 1 << descriptor->log2_chroma_w : 1;
    const int alignHeight = descriptor != nullptr ? 1 << descriptor->log2_chroma_h : 1;
    // extra is the multiple this attempt rounds to: 1, 4, then 16.
    int extra = attempt <= 0 ? 1 : (attempt == 1 ? 4 : 16);
    if (caps.id == AV_CODEC_ID_RV10) extra = 16;  // it says so only when opened

    int width = plan.width > 0 ? plan.width : settings.cropWidth;
    int height = plan.height > 0 ? plan.height : settings.cropHeight;
    // Pads are cut down to whole chroma steps; a left pad of 5 in 4:2:0 becomes 4.
    settings.padLeft = plan.padLeft / alignWidth * alignWidth;
    settings.padRight = plan.padRight / alignWidth * alignWidth;
    settings.padTop = plan.padTop / alignHeight * alignHeight;
    settings.padBottom = plan.padBottom / alignHeight * alignHeight;
    int frameWidth = width + settings.padLeft + settings.padRight;
    int frameHeight = height + settings.padTop + settings.padBottom;
    // Distance is the sum of the width and height differences, and on a tie the earlier size
    // stays. 320x240 is 80 from 352x288 and 240 from 176x144, so it becomes 352x288.
    if (caps.id == AV_CODEC_ID_H263) {
        // Only a few fixed picture sizes: the nearest of them.
        const auto* best = &kH263Sizes[0];
        for (const auto& size : kH263Sizes) {
            if (std::abs(size[0] - frameWidth) + std::abs(size[1] - frameHeight) <
                std::abs((*best)[0] - frameWidth) + std::abs((*best)[1] - frameHeight)) {
                best = &size;
            }
        }
        frameWidth = (*best)[0];
        frameHeight = (*best)[1];
    }
    if (dv) {
        // DV frames are always 720 wide, with 576 lines for PAL and 480 for NTSC.
        frameWidth = 720;
        frameHeight = dvPal ? 576 : 480;
    }
    // Rounding goes to the larger of the chroma step and this attempt's multiple. In 4:2:0 on
    // attempt 1, 1918 becomes 1920, and the picture inside the pads takes the growth.
    frameWidth = RoundUp(frameWidth, std::max(alignWidth, extra));
    frameHeight = RoundUp(frameHeight, std::max(alignHeight, extra));
    width = frameWidth - settings.padLeft - settings.padRight;
    height = frameHeight - settings.padTop - settings.padBottom;
    // When the pads leave less than one chroma step of picture, they are dropped and the picture
    // fills the frame.
    if (width < alignWidth || height < alignHeight) {
        settings.padLeft = settings.padRight = settings.padTop = settings.padBottom = 0;
        width = frameWidth;
        height = frameHeight;
    }
    settings.scaleWidth = width;
    settings.scaleHeight = height;
    settings.frameWidth = frameWidth;
    settings.frameHeight = frameHeight;

    // With a display aspect asked, the sample aspect is the display aspect times the frame's
    // height over width. 16/9 on a 720x576 frame gives 9216/6480 = 64/45.
    AVRational sar = plan.displayAspect.num > 0 ? av_mul_q(plan.displayAspect, AVRational{frameHeight, frameWidth})
                                                : AVRational{0, 1};
    if (plan.displayAspect.num <= 0) {
        // Keep the shape of the (cropped) source picture.
        AVRational sourceSar = source.sampleAspect;
        if (sourceSar.num <= 0 || sourceSar.den <= 0) sourceSar = AVRational{1, 1};
        if (turned) sourceSar = av_inv_q(sourceSar);
        const AVRational sourceShape = av_mul_q(sourceSar, AVRational{settings.cropWidth, settings.cropHeight});
        sar = av_mul_q(sourceShape, AVRational{height, width});
    }
    // The aspect is reduced to terms of at most 255; a zero or negative result falls back to
    // square.
    av_reduce(&sar.num, &sar.den, sar.num, sar.den, 255);
    settings.sampleAspect = sar.num > 0 && sar.den > 0 ? sar : AVRational{1, 1};
    settings.bitRateBps = plan.videoBitRate;
    return true;
}

AudioEncoderSettings ChooseAudioSettings(const AudioSourceFacts& source, const OutputPlan& plan,
                                         const AudioEncoderCaps& caps, const std::string& containerName) {
    AudioEncoderSettings settings;
    // The plan's rate, else the source's, else 44100, and then the nearest the encoder lists.
    int rate = plan.sampleRate > 0 ? plan.sampleRate : source.sampleRate;
    if (rate <= 0) rate = 44100;
    if (!caps.sampleRates.empty()) rate = Nearest(rate, caps.sampleRates);
    const bool flv = containerName == "flv";
    // FLV, except with AAC or Speex, snaps to 44100, 22050 or 11025, so 48000 becomes 44100. DV
    // snaps to 48000 or 32000, so 44100 becomes 48000.
    if (flv && caps.id != AV_CODEC_ID_AAC && caps.id != AV_CODEC_ID_SPEEX) rate = Nearest<int>(rate, {44100, 22050, 11025});
    const bool dv = containerName == "dv";
    if (dv) rate = Nearest<int>(rate, {48000, 32000});
    settings.sampleRate = rate;

    // Channels come from the plan, else the source, else 2; the container and the encoder's cap
    // can then only lower the count, except DV, which sets it to 2.
    int channels = plan.channels > 0 ? plan.channels : source.channels;
    if (channels <= 0) channels = 2;
    if (flv) channels = std::min(channels, 2);
    if (dv) channels = 2;  // DV carries sound in pairs
    if (caps.maxChannels > 0) channels = std::min(channels, caps.maxChannels);
    // An exact count wins. With layouts of 1, 2 and 6 channels and 4 wanted, 2 is taken; with only
    // 6 listed and 2 wanted, 6 is taken.
    if (!caps.layouts.empty()) {
        const ChannelLayoutChoice* chosen = nullptr;
        for (const ChannelLayoutChoice& l : caps.layouts) {
            if (l.channels == channels) {
                chosen = &l;
                break;
            }
        }
        if (chosen == nullptr) {
            // The most channels not above the wish, else the fewest there are.
            for (const ChannelLayoutChoice& l : caps.layouts) {
                if (l.channels <= channels && (chosen == nullptr || l.channels > chosen->channels)) chosen = &l;
            }
        }
        if (chosen == nullptr) {
            for (const ChannelLayoutChoice& l : caps.layouts) {
                if (chosen == nullptr || l.channels < chosen->channels) chosen = &l;
            }
        }
        settings.channels = chosen->channels;
        settings.layoutMask = chosen->mask;
    } else {
        // With no layout list the count stands, and the source's own layout is used only when it
        // is known and the count is unchanged.
        settings.channels = channels;
        settings.sourceLayout = source.channels == channels && source.layoutKnown;
    }

    const AVSampleFormat format = ChooseSampleFormat(source.format, caps.sampleFormats);
    settings.format = format == AV_SAMPLE_FMT_NONE ? AV_SAMPLE_FMT_S16 : format;
    settings.bitRateBps = plan.audioBitRate;
    // The list is chosen by the final sample rate. MP2 at 22050 Hz asked for 100000 gets 96000
    // from the low-rate list, and a bit rate of 0 stays 0.
    const std::vector<std::int64_t>& bitRates = rate < 32000 ? caps.lowRateBitRates : caps.bitRates;
    if (settings.bitRateBps > 0 && !bitRates.empty()) settings.bitRateBps = Nearest(settings.bitRateBps, bitRates);
    return settings;
}

bool CheckEncoderSettings(const OutputPlan& plan, const InputPlan& firstInput, std::string& error) {
    // Only streams that are encoded count, not dropped or copied ones, and only where the first
    // input has that kind.
    const bool video = !plan.noVideo && !plan.video.copy && plan.video.encoder != nullptr;
    const bool audio = !plan.noAudio && !plan.audio.copy && plan.audio.encoder != nullptr;
    if (video && firstInput.hasVideo) {
        if (!ContainerHolds(plan, plan.video.encoder, "video", error)) return false;
        // Sizes are checked only when the first input's display size is known. These facts are
        // already upright, so rotation stays 0, and only attempt 0 is tried.
        if (firstInput.displayWidth > 0 && firstInput.displayHeight > 0) {
            // The facts are of the upright picture.
            VideoSourceFacts source;
            source.width = firstInput.displayWidth;
            source.height = firstInput.displayHeight;
            source.format = firstInput.pixelFormat;
            source.frameRate = firstInput.frameRate;
            VideoEncoderSettings settings;
            // The settings themselves are dropped; only a refusal matters here.
            if (!ChooseVideoSettings(source, plan, VideoCapsOf(plan.video.encoder), 0, settings, error)) return false;
        }
    }
    if (audio && firstInput.hasAudio && !ContainerHolds(plan, plan.audio.encoder, "sound", error)) return false;
    if (video && !EncoderTakesOptions(plan.video.encoder, plan.videoOptions, error)) return false;
    if (audio && !EncoderTakesOptions(plan.audio.encoder, plan.audioOptions, error)) return false;
    // Muxer options are checked last, even when neither stream is encoded.
    return MuxerTakesOptions(plan.muxer, plan.muxerOptions, error);
}

}  // namespace tessary::media
