/*
 * Turns a conversion task's input and output options into an InputPlan and an OutputPlan by
 * resolving FFmpeg's demuxer, muxer and encoders, checking ranges and sorting free-form
 * "name=value" extra lines. PlanOutput keeps a fixed order: muxer, stream choices and default
 * encoders, the typed fields, preset, times, then the extra lines (which can override pad fields
 * set before them), and last the crop check against the first input and CheckEncoderSettings. Any
 * failed check writes a reason to error and returns false, with the plan left partly filled.
 * Extra-line names go through LegacyOptionOf, and unknown ones are offered to the video encoder,
 * audio encoder and muxer option tables.
 */
#include "platform/media/plan.h"

#include "platform/media/encoder_settings.h"
#include "platform/media/legacy.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
}

#include <cstdlib>

namespace tessary::media {

namespace {

// Strips spaces, tabs, CR and LF from both ends; an empty or all-blank text gives an empty string,
// and " 12\r" gives "12".
std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// True only when the whole trimmed text is one base-10 number within [low, high]; "12px" fails
// because end stops at 'p'. value is written even when the result is false.
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    std::string trimmed = Trim(text);
    if (trimmed.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(trimmed.c_str(), &end, 10);
    return *end == '\0' && value >= low && value <= high;
}

// An empty name means the muxer's default (encoder null, copy false), and "copy" means a stream
// copy. Any other name is mapped through TodaysEncoderName before the lookup, and an encoder of
// the other media type is rejected. The error quotes the name as given.
bool ChooseStream(const std::string& name, AVMediaType type, StreamChoice& choice, std::string& error) {
    // Cleared first so that nothing from an earlier choice survives an early return.
    choice = StreamChoice{};
    if (name.empty()) return true;
    if (name == "copy") {
        choice.copy = true;
        return true;
    }
    std::string today = TodaysEncoderName(name);
    const AVCodec* encoder = avcodec_find_encoder_by_name(today.c_str());
    if (encoder == nullptr || encoder->type != type) {
        error = "Unknown " + std::string(type == AVMEDIA_TYPE_VIDEO ? "video" : "audio") + " encoder \"" +
                name + "\"";
        return false;
    }
    choice.encoder = encoder;
    return true;
}

// The encoder a muxer takes by default, or a common one it accepts when
// FFmpeg has no encoder for its default codec (3GP's AMR, for one).
const AVCodec* DefaultEncoder(const AVOutputFormat* muxer, AVMediaType type) {
    AVCodecID id = type == AVMEDIA_TYPE_VIDEO ? muxer->video_codec : muxer->audio_codec;
    // The muxer has no default codec of this type, so PlanOutput drops that stream.
    if (id == AV_CODEC_ID_NONE) return nullptr;
    if (const AVCodec* encoder = avcodec_find_encoder(id)) return encoder;
    // Fallbacks are tried in list order. avformat_query_codec gives 1 only when the muxer is known
    // to take the codec, so 0 or a negative "don't know" skips the name.
    const char* fallbacks[] = {"aac", "libmp3lame", "mp2", "pcm_s16le"};
    const char* videoFallbacks[] = {"mpeg4", "libx264", "mjpeg"};
    if (type == AVMEDIA_TYPE_VIDEO) {
        for (const char* name : videoFallbacks) {
            const AVCodec* encoder = avcodec_find_encoder_by_name(name);
            if (encoder != nullptr && avformat_query_codec(muxer, encoder->id, FF_COMPLIANCE_NORMAL) == 1) {
                return encoder;
            }
        }
    } else {
        for (const char* name : fallbacks) {
            const AVCodec* encoder = avcodec_find_encoder_by_name(name);
            if (encoder != nullptr && avformat_query_codec(muxer, encoder->id, FF_COMPLIANCE_NORMAL) == 1) {
                return encoder;
            }
        }
    }
    return nullptr;
}

// AV_OPT_SEARCH_FAKE_OBJ lets av_opt_find search a class with no object, given the address of the
// class pointer. A flag of 0 accepts any option of that name; otherwise the option must carry the
// flag.
bool HasOption(const AVClass* cls, const std::string& name, int flag) {
    if (cls == nullptr) return false;
    const AVOption* option = av_opt_find(&cls, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
    return option != nullptr && (flag == 0 || (option->flags & flag));
}

bool EncoderHasOption(const AVCodec* encoder, const std::string& name, int flag) {
    if (encoder == nullptr) return false;
    // Generic codec options must carry the media flag, so an audio-only one is not given to a
    // video encoder. The encoder's private options are taken with no flag check. A null encoder
    // (copy, or a dropped stream) takes nothing.
    return HasOption(avcodec_get_class(), name, flag) || HasOption(encoder->priv_class, name, 0);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> OptionLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t start = 0;
    // Running while start equals the size reads a last line with no trailing LF. Only the first
    // '=' splits, so "a=b=c" gives ("a", "b=c"), and "vn" gives ("vn", "").
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        // Past the last LF this makes start exceed the size, which ends the loop.
        start = end + 1;
        if (line.empty()) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            lines.emplace_back(line, "");
        } else {
            lines.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
        }
    }
    return lines;
}

// Unlike PlanOutput it does not reset plan, so fields it does not set keep their values.
bool PlanInput(const TInputOptions& options, InputPlan& plan, std::string& error) {
    if (!options.InFormat.empty()) {
        plan.format = av_find_input_format(options.InFormat.c_str());
        if (plan.format == nullptr) {
            error = "Unknown input format \"" + options.InFormat + "\"";
            return false;
        }
    }
    // kNoTime means unset; zero is a valid start.
    if (options.InStartTime != kNoTime) {
        if (options.InStartTime < 0) {
            error = "Negative input start time";
            return false;
        }
        plan.seekUs = options.InStartTime;
    }
    // Only the NoVideo line is read here; every other line is left for elsewhere, and a later
    // NoVideo line overrides an earlier one.
    for (const auto& [name, value] : OptionLines(options.InExtraOptions)) {
        if (LegacyOptionOf(name) == LegacyOption::NoVideo) {
            // "vn" alone or any value but "0" turns video off; "vn=0" turns it back on.
            plan.noVideo = value.empty() || value != "0";
        }
    }
    return true;
}

bool PlanOutput(const TOutputOptions& options, const InputPlan& firstInput, OutputPlan& plan,
                std::string& error) {
    plan = OutputPlan{};
    if (!options.OutFormat.empty()) {
        // A given format is looked up by short name; otherwise the output file name's extension
        // decides.
        plan.muxer = av_guess_format(options.OutFormat.c_str(), nullptr, nullptr);
        if (plan.muxer == nullptr) {
            error = "Unknown output format \"" + options.OutFormat + "\"";
            return false;
        }
    } else {
        plan.muxer = av_guess_format(nullptr, options.OutFileName.c_str(), nullptr);
        if (plan.muxer == nullptr) {
            error = "No output format for the file name \"" + options.OutFileName + "\"";
            return false;
        }
    }
    if (plan.muxer->flags & AVFMT_NOFILE) {
        // Such muxers (image sequences, segments, playlists) name and write
        // files of their own, which could be files that exist already.
        error = std::string("The output format \"") + plan.muxer->name + "\" writes files of its own";
        return false;
    }
    if (!ChooseStream(options.OutVideoCodec, AVMEDIA_TYPE_VIDEO, plan.video, error)) return false;
    if (!ChooseStream(options.OutAudioCodec, AVMEDIA_TYPE_AUDIO, plan.audio, error)) return false;
    if (!plan.video.copy && plan.video.encoder == nullptr) {
        // Sound formats that carry a cover picture name PNG as their video
        // codec: they get no video unless an encoder is asked for.
        plan.video.encoder = plan.muxer->video_codec == AV_CODEC_ID_PNG ? nullptr
                                                                        : DefaultEncoder(plan.muxer, AVMEDIA_TYPE_VIDEO);
        // No usable encoder means the output has no video rather than failing.
        if (plan.video.encoder == nullptr) plan.noVideo = true;
    }
    if (!plan.audio.copy && plan.audio.encoder == nullptr) {
        plan.audio.encoder = DefaultEncoder(plan.muxer, AVMEDIA_TYPE_AUDIO);
        if (plan.audio.encoder == nullptr) plan.noAudio = true;
    }
    // OutNoVideo can only add to a noVideo already set for want of an encoder.
    plan.noVideo = plan.noVideo || options.OutNoVideo;
    plan.noSubtitles = options.OutNoSubtitles;

    if (!options.OutFrameRate.empty()) {
        // The rate must parse, have a positive numerator and denominator, and be at most 1000
        // frames per second; "ntsc" gives 30000/1001 and passes.
        if (av_parse_video_rate(&plan.frameRate, options.OutFrameRate.c_str()) < 0 || plan.frameRate.num <= 0 ||
            plan.frameRate.den <= 0 || av_q2d(plan.frameRate) > 1000) {
            error = "Invalid frame rate \"" + options.OutFrameRate + "\"";
            return false;
        }
    }
    if (!options.OutFrameSize.empty()) {
        // Each side must lie in 1..16384, so "1280x720" passes and "0x720" fails.
        if (av_parse_video_size(&plan.width, &plan.height, options.OutFrameSize.c_str()) < 0 ||
            plan.width <= 0 || plan.height <= 0 || plan.width > 16384 || plan.height > 16384) {
            error = "Invalid frame size \"" + options.OutFrameSize + "\"";
            return false;
        }
    }
    if (!options.OutAspect.empty()) {
        // Decimal ratios are approximated with numerator and denominator up to 10000; "16:9" stays
        // 16/9.
        if (av_parse_ratio(&plan.displayAspect, options.OutAspect.c_str(), 10000, 0, nullptr) < 0 ||
            plan.displayAspect.num <= 0 || plan.displayAspect.den <= 0) {
            error = "Invalid aspect ratio \"" + options.OutAspect + "\"";
            return false;
        }
    }
    // Negative pads count as no padding.
    auto pad = [](std::int32_t value) { return value >= 0 ? static_cast<int>(value) : 0; };
    plan.padTop = pad(options.OutPadTop);
    plan.padBottom = pad(options.OutPadBottom);
    plan.padLeft = pad(options.OutPadLeft);
    plan.padRight = pad(options.OutPadRight);
    // Keeps the low 24 bits, the same 0xRRGGBB layout the extra-line pad colour builds.
    plan.padColor = options.OutPadColor & 0xFFFFFF;
    // Zero or negative leaves the rate at 0, meaning not set.
    if (options.OutVideoBitrate > 0) plan.videoBitRate = options.OutVideoBitrate;
    if (options.OutAudioBitrate > 0) plan.audioBitRate = options.OutAudioBitrate;
    if (options.OutSampleRate > 0) {
        if (options.OutSampleRate > 768000) {
            error = "Invalid sample rate " + std::to_string(options.OutSampleRate);
            return false;
        }
        plan.sampleRate = options.OutSampleRate;
    }
    if (options.OutChannels > 0) {
        if (options.OutChannels > 64) {
            error = "Invalid channel count " + std::to_string(options.OutChannels);
            return false;
        }
        plan.channels = options.OutChannels;
    }
    // OutVolume counts 256 as unity, so 512 gives 2.0 and 128 gives 0.5. Negative or 256 leaves
    // volume at 1.0 with volumeSet false.
    if (options.OutVolume >= 0 && options.OutVolume != 256) {
        plan.volume = options.OutVolume / 256.0;
        plan.volumeSet = true;
    }
    if (!options.OutVideoTag.empty()) {
        const std::string& tag = options.OutVideoTag;
        // A FourCC needs exactly four characters; MKTAG packs the first into the lowest byte.
        if (tag.size() != 4) {
            error = "Invalid video tag \"" + tag + "\"";
            return false;
        }
        plan.videoTag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
    }
    if (!options.OutVideoPreset.empty()) {
        std::vector<std::pair<std::string, std::string>> preset;
        if (!PresetOptions(options.OutVideoPreset, preset)) {
            error = "Unknown preset \"" + options.OutVideoPreset + "\"";
            return false;
        }
        // A preset belongs to one encoder; another encoder ignores it.
        for (auto& option : preset) {
            // With no video encoder (copy or dropped video), no preset option passes.
            if (EncoderHasOption(plan.video.encoder, option.first, AV_OPT_FLAG_VIDEO_PARAM)) {
                plan.videoOptions.push_back(option);
            }
        }
    }
    if (options.OutStartTime != kNoTime) {
        if (options.OutStartTime < 0) {
            error = "Negative output start time";
            return false;
        }
        plan.startUs = options.OutStartTime;
    }
    // kNoTime leaves durationUs at 0, which means to the end, so an explicit length must be
    // positive.
    if (options.OutDuration != kNoTime) {
        if (options.OutDuration <= 0) {
            error = "Invalid duration " + std::to_string(options.OutDuration);
            return false;
        }
        plan.durationUs = options.OutDuration;
    }
    plan.joinInputs = options.OutJoinInputs;
    plan.frameHook = options.OutFrameHook;

    // Processed after the typed fields, so a pad given here overrides the OutPad value, and a
    // later line overrides an earlier one.
    for (const auto& [name, value] : OptionLines(options.OutExtraOptions)) {
        LegacyOption legacy = LegacyOptionOf(name);
        long long number = 0;
        switch (legacy) {
        case LegacyOption::CropTop:
        case LegacyOption::CropBottom:
        case LegacyOption::CropLeft:
        case LegacyOption::CropRight:
        case LegacyOption::PadTop:
        case LegacyOption::PadBottom:
        case LegacyOption::PadLeft:
        case LegacyOption::PadRight: {
            // Each crop or pad must be a whole number in 0..16384; "16 " passes after trimming,
            // "-4" fails.
            if (!ParseInt(value, 0, 16384, number)) {
                error = "Invalid value of " + name + ": \"" + value + "\"";
                return false;
            }
            int v = static_cast<int>(number);
            if (legacy == LegacyOption::CropTop) plan.cropTop = v;
            if (legacy == LegacyOption::CropBottom) plan.cropBottom = v;
            if (legacy == LegacyOption::CropLeft) plan.cropLeft = v;
            if (legacy == LegacyOption::CropRight) plan.cropRight = v;
            if (legacy == LegacyOption::PadTop) plan.padTop = v;
            if (legacy == LegacyOption::PadBottom) plan.padBottom = v;
            if (legacy == LegacyOption::PadLeft) plan.padLeft = v;
            if (legacy == LegacyOption::PadRight) plan.padRight = v;
            break;
        }
        case LegacyOption::PadColor: {
            std::uint8_t rgba[4] = {};
            // Colour names and hex forms are both taken; the alpha byte is discarded.
            if (av_parse_color(rgba, value.c_str(), -1, nullptr) < 0) {
                error = "Invalid pad colour \"" + value + "\"";
                return false;
            }
            plan.padColor = (rgba[0] << 16) | (rgba[1] << 8) | rgba[2];
            break;
        }
        case LegacyOption::NoVideo:
            // Combined with OR, so a later "0" cannot clear what an earlier line or OutNoVideo
            // set.
            plan.noVideo = plan.noVideo || value != "0";
            break;
        case LegacyOption::NoAudio:
            plan.noAudio = plan.noAudio || value != "0";
            break;
        case LegacyOption::NoSubtitles:
            plan.noSubtitles = plan.noSubtitles || value != "0";
            break;
        // One name may land in more than one list, for example a generic codec option carrying
        // both the video and audio flags.
        case LegacyOption::None: {
            bool taken = false;
            if (EncoderHasOption(plan.video.encoder, name, AV_OPT_FLAG_VIDEO_PARAM)) {
                plan.videoOptions.emplace_back(name, value);
                taken = true;
            }
            if (EncoderHasOption(plan.audio.encoder, name, AV_OPT_FLAG_AUDIO_PARAM)) {
                plan.audioOptions.emplace_back(name, value);
                taken = true;
            }
            // Generic muxer options must be encoding options; the muxer's private options are
            // taken as they are.
            if (HasOption(avformat_get_class(), name, AV_OPT_FLAG_ENCODING_PARAM) ||
                HasOption(plan.muxer->priv_class, name, 0)) {
                plan.muxerOptions.emplace_back(name, value);
                taken = true;
            }
            // Rejected only when no video encoder, audio encoder or muxer takes it.
            if (!taken) {
                error = "Unknown option \"" + name + "\"";
                return false;
            }
            break;
        }
        }
    }

    // Checked only when the first input has video of known size; at least one pixel must remain,
    // so a 640-wide picture with 320 cropped from each side fails.
    if (firstInput.hasVideo && firstInput.displayWidth > 0 && firstInput.displayHeight > 0) {
        if (plan.cropLeft + plan.cropRight >= firstInput.displayWidth ||
            plan.cropTop + plan.cropBottom >= firstInput.displayHeight) {
            error = "The crop lies outside the picture";
            return false;
        }
    }
    // CheckEncoderSettings sees the finished plan, so its checks include every override made
    // above.
    return CheckEncoderSettings(plan, firstInput, error);
}

}  // namespace tessary::media
