#pragma once

// Internal to the media layer: the picture side of a conversion task. The
// filter stage runs the frame hook and the picture filters (turn, crop,
// scale, pad, shape, pixel format, frame rate) on the filter thread; the
// encode stage encodes the filtered pictures on the encoder thread.

#include "platform/bitmap.h"
#include "platform/media/av_util.h"
#include "platform/media/encoder_settings.h"
#include "platform/media/picture.h"
#include "platform/media/pipeline.h"

#include <cstdint>
#include <functional>

namespace tessary::media {

class Muxer;
class TaskLog;

// Worker thread, before the stages start: the video encoder opened with the
// settings chosen for source. An encoder that refuses the picture size is
// tried again with coarser sizes. Throws a TaskError when it cannot be opened.
struct OpenedVideoEncoder {
    CodecContextPtr context;
    VideoEncoderSettings settings;
};
OpenedVideoEncoder OpenVideoEncoder(const AVCodec* codec, const VideoSourceFacts& source, const OutputPlan& plan,
                                    bool globalHeader, TaskLog* log);

// What a filter graph was built for; a frame that differs rebuilds it.
struct VideoSourceKey {
    int width = 0, height = 0, format = -1;
    AVRational sar{0, 1};
    int rotation = 0;
    int generation = -1;
    bool operator==(const VideoSourceKey& o) const {
        return width == o.width && height == o.height && format == o.format && av_cmp_q(sar, o.sar) == 0 &&
               rotation == o.rotation && generation == o.generation;
    }
};

// Filter thread: takes pictures from the pipeline's picture queue and hands
// them, filtered and in the encoder's time base, to its filtered queue. Made
// on the worker thread before the stage starts; afterwards only the filter
// thread touches it.
class VideoFilterStage {
public:
    VideoFilterStage(const OutputPlan& plan, const VideoEncoderSettings& settings, AVRational encoderTimeBase,
                     Pipeline& pipeline, const std::function<void(BgrBitmap&)>& hook);
    VideoFilterStage(const VideoFilterStage&) = delete;
    VideoFilterStage& operator=(const VideoFilterStage&) = delete;

    void Run();

private:
    void Filter(PictureItem& item);
    void Send(AVFrame* frame, const VideoSourceKey& key);
    std::string FilterChain(const VideoSourceKey& key) const;
    void Drain();
    void Flush();
    void OfferPreview();

    const OutputPlan& plan_;
    const VideoEncoderSettings settings_;
    const AVRational encoderTimeBase_;
    Pipeline& pipeline_;
    const std::function<void(BgrBitmap&)>& hook_;  // empty: no hook

    Graph graph_;
    VideoSourceKey key_;
    std::int64_t endPts_ = 0;                   // end of the last picture given to the graph
    std::int64_t lastEncodedPts_ = INT64_MIN;   // encoder time base
    BgrBitmap hookBitmap_;
    BitmapScaler hookScale_;
    BgrFramePool hookFrames_;
    BitmapScaler previewScale_;
    FramePtr hooked_ = MakeFrame();
    FramePtr filtered_ = MakeFrame();
};

// Encoder thread: encodes the filtered pictures and writes them.
class VideoEncodeStage {
public:
    VideoEncodeStage(CodecContextPtr encoder, AVStream* stream, Pipeline& pipeline, Muxer& muxer)
        : encoder_(std::move(encoder)), stream_(stream), pipeline_(pipeline), muxer_(muxer) {}
    VideoEncodeStage(const VideoEncodeStage&) = delete;
    VideoEncodeStage& operator=(const VideoEncodeStage&) = delete;

    void Run();

private:
    CodecContextPtr encoder_;
    AVStream* stream_;
    Pipeline& pipeline_;
    Muxer& muxer_;
    PacketPtr packet_ = MakePacket();
};

}  // namespace tessary::media
