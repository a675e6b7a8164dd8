/*
 * Turns the pipeline's sound items into encoded packets. Each frame goes through a filter graph
 * built for its rate, format, layout and generation. The filtered samples collect in an audio
 * fifo, and EncodeFromFifo cuts them into encoder-sized frames. samplesQueued_ sets both first_pts
 * of each new graph and the start of silence padding, so the sound keeps one continuous timeline
 * across graph rebuilds. OpenAudioEncoder runs first and fixes the rate, format and layout that
 * the graph's last filter and the fifo follow.
 */
#include "platform/media/audio_stage.h"

#include "platform/media/av_compat.h"
#include "platform/media/muxer.h"
#include "platform/media/task_log.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdio>

namespace tessary::media {

namespace {

// Frees the layout's storage on every way out of the scope.
struct ChannelLayoutOwner {
    AVChannelLayout layout{};
    ~ChannelLayoutOwner() { av_channel_layout_uninit(&layout); }
};

}  // namespace

std::string LayoutText(const AVChannelLayout& layout) {
    char text[128] = {};
    // When the layout cannot be described, the filters are told stereo.
    if (av_channel_layout_describe(&layout, text, sizeof text) < 0) return "stereo";
    return text;
}

CodecContextPtr OpenAudioEncoder(const AVCodec* codec, const AVCodecParameters* par, const OutputPlan& plan,
                                 const std::string& containerName, bool globalHeader, TaskLog* log) {
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) Fail("Cannot allocate the audio encoder", AVERROR(ENOMEM));
    TagContext(encoder.get(), log);

    AudioSourceFacts source;
    source.sampleRate = par->sample_rate;
    source.channels = par->ch_layout.nb_channels;
    source.format = static_cast<AVSampleFormat>(par->format);
    source.layoutKnown = par->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC;
    const AudioEncoderSettings s = ChooseAudioSettings(source, plan, AudioCapsOf(codec), containerName);
    // A value asked for that the encoder or container cannot take is
    // changed to the nearest one it can: the task says so.
    const auto warn = [log](const std::string& text) {
        if (log != nullptr) {
            log->Add(text);
        } else {
            LogWarning(text);
        }
    };
    // Only a rate that was asked for (above 0) and then changed is reported.
    if (plan.sampleRate > 0 && s.sampleRate != plan.sampleRate) {
        warn("the sample rate " + std::to_string(plan.sampleRate) + " Hz cannot be used with " + codec->name +
                 (containerName.empty() ? "" : " in " + containerName) + "; " + std::to_string(s.sampleRate) +
                 " Hz was used instead");
    }
    if (plan.channels > 0 && s.channels != plan.channels) {
        warn(std::to_string(plan.channels) + " channels cannot be used with " + codec->name +
                 (containerName.empty() ? "" : " in " + containerName) + "; " + std::to_string(s.channels) +
                 " were used instead");
    }

    ChannelLayoutOwner layout;
    // The layout comes from an explicit mask in the settings, else the source's own layout, else
    // FFmpeg's default for the channel count.
    if (s.layoutMask != 0) {
        av_channel_layout_from_mask(&layout.layout, s.layoutMask);
    } else if (s.sourceLayout) {
        av_channel_layout_copy(&layout.layout, &par->ch_layout);
    } else {
        av_channel_layout_default(&layout.layout, s.channels);
    }
    encoder->sample_rate = s.sampleRate;
    encoder->sample_fmt = s.format;
    av_channel_layout_copy(&encoder->ch_layout, &layout.layout);
    // One tick per sample, so a frame's pts is the count of samples given to the encoder before
    // it.
    encoder->time_base = AVRational{1, s.sampleRate};
    encoder->thread_count = 0;
    if (s.bitRateBps > 0) encoder->bit_rate = s.bitRateBps;
    // Set for containers that want the codec headers once, up front.
    if (globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : plan.audioOptions) av_dict_set(&options, name.c_str(), value.c_str(), 0);
    const int result = avcodec_open2(encoder.get(), codec, &options);
    // avcodec_open2 removes the options it used; any left over are dropped here with the
    // dictionary, unreported.
    av_dict_free(&options);
    if (result < 0) Fail(std::string("Cannot open the audio encoder ") + codec->name, result);
    return encoder;
}

AudioStage::AudioStage(CodecContextPtr encoder, AVStream* stream, const OutputPlan& plan, Pipeline& pipeline,
                       Muxer& muxer)
    : encoder_(std::move(encoder)), stream_(stream), plan_(plan), pipeline_(pipeline), muxer_(muxer) {
    // The fifo follows the encoder's format and channel count; 4096 is only its starting size, and
    // writes grow it.
    fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096));
    if (!fifo_) Fail("Cannot allocate the audio buffer", AVERROR(ENOMEM));
}

void AudioStage::Run() {
    SoundItem item;
    while (pipeline_.sounds.Pop(item)) {
        if (!pipeline_.StageCheckpoint()) return;
        if (item.end) {
            // At the end of the sound, the graph's tail goes into the fifo and the fifo's
            // remainder, even short of a frame, goes to the encoder. A null frame then follows,
            // FFmpeg's end-of-input mark.
            Flush();
            EncodeFromFifo(true);
            EncodeAndWrite(encoder_.get(), stream_, nullptr, packet_.get(), muxer_);
            return;
        }
        if (item.silenceUntilUs >= 0) {
            PadWithSilence(item.silenceUntilUs);
            continue;
        }
        AVFrame* frame = item.frame.get();
        // Rate, format, layout name and generation decide whether the current graph still fits
        // this frame.
        const AudioSourceKey key{frame->sample_rate, frame->format, LayoutText(frame->ch_layout), item.generation};
        Send(frame, key);
        // The graph took its own reference (KEEP_REF), so the frame is released here.
        item.frame.reset();
    }
}

void AudioStage::Send(AVFrame* frame, const AudioSourceKey& key) {
    // The old graph is flushed before a new one is built, so samplesQueued_ counts its tail before
    // first_pts is taken from it.
    if (!graph_.graph || !(key == key_)) {
        if (graph_.graph) Flush();
        ChannelLayoutOwner layout;
        // abuffer needs a named layout; an unspecified one becomes the default for its channel
        // count.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&layout.layout, frame->ch_layout.nb_channels);
        } else {
            av_channel_layout_copy(&layout.layout, &frame->ch_layout);
        }
        char args[512];
        std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", AV_TIME_BASE,
                      frame->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)),
                      LayoutText(layout.layout).c_str());
        std::string chain;
        char text[512];
        // The sound comes on the output's timeline: cut exactly at its start
        // (0) and end; the resampler fills gaps (sound that starts late or
        // breaks off) with silence.
        chain += "atrim=start=0";
        if (plan_.durationUs > 0) {
            std::snprintf(text, sizeof text, ":end=%.6f", plan_.durationUs / 1e6);
            chain += text;
        }
        // first_pts starts the new graph where the fifo stands. With 48000 Hz and 96000 samples
        // queued, the first output sample sits at 2 s, and async=1 fills any gap before the frame
        // with silence.
        std::snprintf(text, sizeof text, ",aresample=%d:async=1:first_pts=%lld", encoder_->sample_rate,
                      static_cast<long long>(samplesQueued_));
        chain += text;
        if (plan_.volumeSet) {
            std::snprintf(text, sizeof text, ",volume=volume=%.6f", plan_.volume);
            chain += text;
        }
        // aformat pins the graph's output to the encoder's format, rate and layout, which the fifo
        // and encoder frames use as they are.
        std::snprintf(text, sizeof text, ",aformat=sample_fmts=%s:sample_rates=%d:channel_layouts=%s",
                      av_get_sample_fmt_name(encoder_->sample_fmt), encoder_->sample_rate,
                      LayoutText(encoder_->ch_layout).c_str());
        chain += text;
        graph_ = BuildGraph("abuffer", args, "abuffersink", chain);
        key_ = key;
    }
    // Kept so that Flush can close the source at the end of the last frame given, in microseconds.
    endPts_ = frame->pts + FrameDuration(frame);
    const int result = av_buffersrc_add_frame_flags(graph_.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (result < 0) Fail("Cannot filter the sound", result);
    Drain();
}

void AudioStage::Drain() {
    for (;;) {
        int result = av_buffersink_get_frame(graph_.sink, filtered_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        if (result < 0) Fail("Cannot filter the sound", result);
        result = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(filtered_->extended_data),
                                     filtered_->nb_samples);
        if (result < 0) Fail("Cannot buffer the sound", result);
        samplesQueued_ += filtered_->nb_samples;
        av_frame_unref(filtered_.get());
    }
    // Only whole encoder frames go out here; a short tail waits for more sound or for the end.
    EncodeFromFifo(false);
}

void AudioStage::Flush() {
    if (!graph_.graph) return;
    // Closing at endPts_ with PUSH sends the end through the graph at once, so the Drain after it
    // gets every remaining sample.
    const int result = av_buffersrc_close(graph_.source, endPts_, AV_BUFFERSRC_FLAG_PUSH);
    if (result < 0) Fail("Cannot flush the sound filters", result);
    Drain();
    // With no graph, the next Send builds a new one whatever its frame.
    graph_ = Graph{};
    key_ = AudioSourceKey{};
}

// What the filters hold goes first, then silence until the sound reaches
// untilUs. The next input's sound builds its filters anew.
void AudioStage::PadWithSilence(std::int64_t untilUs) {
    Flush();
    const int rate = encoder_->sample_rate;
    const int channels = encoder_->ch_layout.nb_channels;
    // untilUs 2,500,000 at 48000 Hz is 120000 samples. With 100000 queued, 20000 are missing and
    // go in as four pieces of 4096 and one of 3616. When the sound is already past untilUs,
    // nothing is added.
    std::int64_t missing = av_rescale(untilUs, rate, AV_TIME_BASE) - samplesQueued_;
    constexpr int kPiece = 4096;
    FramePtr silence;
    while (missing > 0) {
        const int samples = static_cast<int>(std::min<std::int64_t>(missing, kPiece));
        // One silent buffer of kPiece samples is made on first need and reused; shorter pieces
        // take its start.
        if (!silence) {
            silence = MakeFrame();
            if (!silence) Fail("Cannot allocate sound", AVERROR(ENOMEM));
            silence->nb_samples = kPiece;
            silence->format = encoder_->sample_fmt;
            silence->sample_rate = rate;
            av_channel_layout_copy(&silence->ch_layout, &encoder_->ch_layout);
            const int result = av_frame_get_buffer(silence.get(), 0);
            if (result < 0) Fail("Cannot allocate sound", result);
            av_samples_set_silence(silence->extended_data, 0, kPiece, channels, encoder_->sample_fmt);
        }
        const int result = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence->extended_data), samples);
        if (result < 0) Fail("Cannot buffer the sound", result);
        samplesQueued_ += samples;
        missing -= samples;
        EncodeFromFifo(false);
    }
}

void AudioStage::EncodeFromFifo(bool flush) {
    // Encoders with a fixed frame size get exactly that many samples (the last
    // frame may be shorter); the others get pieces of a common size.
    const int frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    for (;;) {
        const int available = av_audio_fifo_size(fifo_.get());
        if (available <= 0) return;
        // With frame_size 1024 and 2500 samples buffered, two frames go out and 452 stay; with
        // flush, the 452 go as a last short frame.
        if (available < frameSize && !flush) return;
        const int samples = std::min(available, frameSize);
        FramePtr frame = MakeFrame();
        frame->nb_samples = samples;
        frame->format = encoder_->sample_fmt;
        frame->sample_rate = encoder_->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
        int result = av_frame_get_buffer(frame.get(), 0);
        if (result < 0) Fail("Cannot allocate sound", result);
        result = av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), samples);
        if (result < 0) Fail("Cannot read buffered sound", result);
        // The running sample count serves as pts, so frames follow each other without gaps.
        frame->pts = samplesSent_;
        samplesSent_ += samples;
        EncodeAndWrite(encoder_.get(), stream_, frame.get(), packet_.get(), muxer_);
    }
}

}  // namespace tessary::media
