/*
 * Opens the video encoder and runs the two video stages of a task. OpenVideoEncoder tries settings
 * from ChooseVideoSettings, one per attempt. VideoFilterStage pops decoded pictures from
 * pipeline_.pictures and may pass each through the frame hook as a BGR bitmap. It feeds them to a
 * filter graph rebuilt whenever the source key changes and pushes the filtered frames, retimed to
 * the encoder, onto filteredPictures. VideoEncodeStage pops those frames and encodes them into the
 * muxer. An end item flushes each stage in turn.
 */
#include "platform/media/video_stage.h"

#include "platform/media/av_compat.h"
#include "platform/media/muxer.h"
#include "platform/media/task_log.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>

namespace tessary::media {

OpenedVideoEncoder OpenVideoEncoder(const AVCodec* codec, const VideoSourceFacts& source, const OutputPlan& plan,
                                    bool globalHeader, TaskLog* log) {
    const VideoEncoderCaps caps = VideoCapsOf(codec);
    // Each pass asks ChooseVideoSettings for the settings of that attempt and builds a fresh
    // context. A settings error fails at once; only a failed avcodec_open2 moves on to the next
    // attempt.
    for (int attempt = 0; attempt < kVideoSizeAttempts; ++attempt) {
        OpenedVideoEncoder opened;
        std::string error;
        if (!ChooseVideoSettings(source, plan, caps, attempt, opened.settings, error)) Fail(error);
        const VideoEncoderSettings& s = opened.settings;
        CodecContextPtr encoder(avcodec_alloc_context3(codec));
        if (!encoder) Fail("Cannot allocate the video encoder", AVERROR(ENOMEM));
        TagContext(encoder.get(), log);
        encoder->width = s.frameWidth;
        encoder->height = s.frameHeight;
        encoder->pix_fmt = s.format;
        encoder->sample_aspect_ratio = s.sampleAspect;
        // One tick per frame: a rate of 30000/1001 gives a time base of 1001/30000.
        encoder->time_base = av_inv_q(s.frameRate);
        encoder->framerate = s.frameRate;
        // Zero lets FFmpeg choose the number of encoder threads.
        encoder->thread_count = 0;
        if (s.bitRateBps > 0) encoder->bit_rate = s.bitRateBps;
        if (globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        // avcodec_open2 removes the options it uses from the dictionary; any left over are freed
        // below without complaint.
        for (const auto& [name, value] : plan.videoOptions) av_dict_set(&options, name.c_str(), value.c_str(), 0);
        const int result = avcodec_open2(encoder.get(), codec, &options);
        av_dict_free(&options);
        if (result >= 0) {
            opened.context = std::move(encoder);
            return opened;
        }
        // Only the last failure reports FFmpeg's code; the earlier ones are retried.
        if (attempt == kVideoSizeAttempts - 1) Fail(std::string("Cannot open the video encoder ") + codec->name, result);
    }
    Fail(std::string("Cannot open the video encoder ") + codec->name);
}

VideoFilterStage::VideoFilterStage(const OutputPlan& plan, const VideoEncoderSettings& settings,
                                   AVRational encoderTimeBase, Pipeline& pipeline,
                                   const std::function<void(BgrBitmap&)>& hook)
    : plan_(plan), settings_(settings), encoderTimeBase_(encoderTimeBase), pipeline_(pipeline), hook_(hook) {}

void VideoFilterStage::Run() {
    PictureItem item;
    // Pop returns false once the queue is closed; the stage then ends without flushing.
    while (pipeline_.pictures.Pop(item)) {
        if (!pipeline_.StageCheckpoint()) return;
        // Flushing first sends the pictures the graph still holds to the encoder before the end
        // item.
        if (item.end) {
            Flush();
            pipeline_.filteredPictures.Push(EncodeItem{nullptr, true});
            return;
        }
        Filter(item);
        // The decoded frame is released before the next pop, not when the loop ends.
        item.frame.reset();
    }
}

// The frame hook, then the picture filters.
void VideoFilterStage::Filter(PictureItem& item) {
    AVFrame* frame = item.frame.get();
    const int rotation = item.rotation;
    // Filler pictures skip the hook but still pass the filters.
    if (hook_ && !item.filler) {
        // The rotation is applied here and the key below carries rotation 0, so the filter chain
        // adds no turn for hooked pictures.
        if (!FrameToBitmap(frame, rotation, 0, 0, hookBitmap_, &hookScale_)) Fail("Cannot convert a picture for the frame hook");
        try {
            hook_(hookBitmap_);
        } catch (const std::exception& error) {
            LogWarning(std::string("Error occurs OnCustomHook: ") + error.what());
            FrameToBitmap(frame, rotation, 0, 0, hookBitmap_, &hookScale_);
        } catch (...) {
            LogWarning("Error occurs OnCustomHook: unknown error");
            FrameToBitmap(frame, rotation, 0, 0, hookBitmap_, &hookScale_);
        }
        // A hook that empties the bitmap gets the unhooked picture instead.
        if (hookBitmap_.empty()) FrameToBitmap(frame, rotation, 0, 0, hookBitmap_, &hookScale_);
        av_frame_unref(hooked_.get());
        if (!hookFrames_.Fill(hookBitmap_, hooked_.get())) Fail("Cannot allocate a picture", AVERROR(ENOMEM));
        av_frame_copy_props(hooked_.get(), frame);
        hooked_->pts = frame->pts;
        SetFrameDuration(hooked_.get(), FrameDuration(frame));
        AVRational sar = frame->sample_aspect_ratio;
        // A quarter turn swaps the pixel shape: a sample aspect of 4/3 becomes 3/4.
        if ((rotation == 90 || rotation == 270) && sar.num > 0) sar = av_inv_q(sar);
        hooked_->sample_aspect_ratio = sar;
        // A new generation forces a new graph even when the size and format stay the same.
        const VideoSourceKey key{hooked_->width, hooked_->height, hooked_->format, sar, 0, item.generation};
        Send(hooked_.get(), key);
        return;
    }
    const VideoSourceKey key{frame->width, frame->height, frame->format, frame->sample_aspect_ratio, rotation,
                             item.generation};
    Send(frame, key);
}

std::string VideoFilterStage::FilterChain(const VideoSourceKey& key) const {
    std::string chain;
    auto add = [&chain](const std::string& filter) {
        if (!chain.empty()) chain += ',';
        chain += filter;
    };
    char text[256];
    // Constant frame rate: fewer pictures are dropped before they are
    // scaled, more are repeated after it.
    const AVRational rate = settings_.frameRate;
    char fps[64];
    std::snprintf(fps, sizeof fps, "fps=fps=%d/%d", rate.num, rate.den);
    const AVRational sourceRate = settings_.sourceRate;
    // The fps filter goes first only when the output rate is below the source rate. From 60 to 30,
    // half the pictures are dropped before cropping and scaling; otherwise fps goes last.
    const bool fpsFirst = sourceRate.num > 0 && sourceRate.den > 0 && av_cmp_q(rate, sourceRate) < 0;
    if (fpsFirst) add(fps);
    if (key.rotation == 90) add("transpose=clock");
    else if (key.rotation == 270) add("transpose=cclock");
    else if (key.rotation == 180) add("hflip,vflip");
    const bool turned = key.rotation == 90 || key.rotation == 270;
    // For example, a 1920x1080 frame turned 90 degrees is 1080x1920 upright; cropping 10 from each
    // side leaves a width of 1060.
    const int uprightWidth = turned ? key.height : key.width;
    const int uprightHeight = turned ? key.width : key.height;
    const int cropWidth = uprightWidth - plan_.cropLeft - plan_.cropRight;
    const int cropHeight = uprightHeight - plan_.cropTop - plan_.cropBottom;
    if (cropWidth <= 0 || cropHeight <= 0) Fail("The crop lies outside the picture");
    if (cropWidth != uprightWidth || cropHeight != uprightHeight) {
        std::snprintf(text, sizeof text, "crop=w=%d:h=%d:x=%d:y=%d:exact=1", cropWidth, cropHeight, plan_.cropLeft,
                      plan_.cropTop);
        add(text);
    }
    // The scale filter is added only when the cropped size differs from the target.
    if (cropWidth != settings_.scaleWidth || cropHeight != settings_.scaleHeight) {
        std::snprintf(text, sizeof text, "scale=w=%d:h=%d", settings_.scaleWidth, settings_.scaleHeight);
        add(text);
    }
    // The pad filter is added only when some side has padding; the colour is written as six hex
    // digits.
    if (settings_.padLeft + settings_.padRight + settings_.padTop + settings_.padBottom > 0) {
        std::snprintf(text, sizeof text, "pad=w=%d:h=%d:x=%d:y=%d:color=0x%06X", settings_.frameWidth,
                      settings_.frameHeight, settings_.padLeft, settings_.padTop, plan_.padColor);
        add(text);
    }
    std::snprintf(text, sizeof text, "setsar=sar=%d/%d:max=255", settings_.sampleAspect.num,
                  settings_.sampleAspect.den);
    add(text);
    add(std::string("format=pix_fmts=") + av_get_pix_fmt_name(settings_.format));
    if (!fpsFirst) add(fps);
    return chain;
}

void VideoFilterStage::Send(AVFrame* frame, const VideoSourceKey& key) {
    // A graph is built for the first frame or a new key. The old graph is flushed first, so the
    // pictures it holds still reach the encoder.
    if (!graph_.graph || !(key == key_)) {
        if (graph_.graph) Flush();
        // An unknown sample aspect (zero) is given to the source as 1/1.
        const AVRational sar = key.sar.num > 0 && key.sar.den > 0 ? key.sar : AVRational{1, 1};
        char args[256];
        // The source is told that pictures are timed in 1/AV_TIME_BASE, so frames must arrive with
        // microsecond timestamps.
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", key.width,
                      key.height, key.format, AV_TIME_BASE, sar.num, sar.den);
        graph_ = BuildGraph("buffer", args, "buffersink", FilterChain(key));
        key_ = key;
    }
    // Kept for Flush, which closes the source at this time.
    endPts_ = frame->pts + FrameDuration(frame);
    // KEEP_REF leaves the caller's frame intact; the caller still owns hooked_ or the item's
    // frame.
    const int result = av_buffersrc_add_frame_flags(graph_.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (result < 0) Fail("Cannot filter a picture", result);
    Drain();
}

void VideoFilterStage::Drain() {
    for (;;) {
        int result = av_buffersink_get_frame(graph_.sink, filtered_.get());
        // EAGAIN means the graph wants more input; EOF comes after the source is closed.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) Fail("Cannot filter a picture", result);
        const AVRational timeBase = av_buffersink_get_time_base(graph_.sink);
        const std::int64_t pts = av_rescale_q(filtered_->pts, timeBase, encoderTimeBase_);
        // Dropped are pictures before zero, pictures not later than the last one sent, and
        // pictures at or past the duration. With a time base of 1/30 and a 2 s duration, pts 60
        // maps to 2000000 µs and is dropped, so pts 0 to 59 are kept.
        if (pts < 0 || pts <= lastEncodedPts_ ||
            (plan_.durationUs > 0 && av_rescale_q(pts, encoderTimeBase_, kMicroseconds) >= plan_.durationUs)) {
            av_frame_unref(filtered_.get());
            continue;
        }
        filtered_->pts = pts;
        lastEncodedPts_ = pts;
        // Clearing the type leaves the choice of frame types to the encoder.
        filtered_->pict_type = AV_PICTURE_TYPE_NONE;
        if (pipeline_.preview.Wanted()) OfferPreview();
        EncodeItem item;
        item.frame = MakeFrame();
        if (!item.frame) Fail("Cannot allocate a picture", AVERROR(ENOMEM));
        av_frame_move_ref(item.frame.get(), filtered_.get());
        // A closed queue means the task is stopping or failed; StageAborted unwinds the stage.
        if (!pipeline_.filteredPictures.Push(std::move(item))) throw StageAborted{};
    }
}

// The picture just filtered, shown in its display shape: non-square pixels
// are widened or narrowed.
void VideoFilterStage::OfferPreview() {
    BgrBitmap picture;
    const AVRational sar = settings_.sampleAspect;
    int width = filtered_->width;
    // The preview widens non-square pixels: a 720-pixel-wide frame with a sample aspect of 4/3 is
    // shown 960 wide.
    if (sar.num != sar.den) width = static_cast<int>(av_rescale(filtered_->width, sar.num, sar.den));
    if (FrameToBitmap(filtered_.get(), 0, std::max(width, 1), filtered_->height, picture, &previewScale_)) {
        pipeline_.preview.Offer(std::move(picture));
    }
}

void VideoFilterStage::Flush() {
    if (!graph_.graph) return;
    // The last picture lasts its own duration, not 0.
    const int result = av_buffersrc_close(graph_.source, endPts_, AV_BUFFERSRC_FLAG_PUSH);
    if (result < 0) Fail("Cannot flush the picture filters", result);
    Drain();
    // A closed graph takes no more frames, so it and its key are cleared, and the next Send builds
    // a new one.
    graph_ = Graph{};
    key_ = VideoSourceKey{};
}

void VideoEncodeStage::Run() {
    EncodeItem item;
    while (pipeline_.filteredPictures.Pop(item)) {
        if (!pipeline_.StageCheckpoint()) return;
        if (item.end) {
            // A null frame drains the encoder of the packets it still holds.
            EncodeAndWrite(encoder_.get(), stream_, nullptr, packet_.get(), muxer_);
            return;
        }
        EncodeAndWrite(encoder_.get(), stream_, item.frame.get(), packet_.get(), muxer_);
        item.frame.reset();
    }
}

}  // namespace tessary::media
