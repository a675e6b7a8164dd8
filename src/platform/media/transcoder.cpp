#include "platform/media/transcoder.h"

#include "platform/media/task_log.h"
#include "platform/media/output_file.h"

#include "platform/media/av_compat.h"
#include "platform/media/picture.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace tessary::media {

namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// A failure that ends the task; carries FFmpeg's code (0 when the failure
// is not FFmpeg's) and message.
struct TaskError : std::runtime_error {
    TaskError(const std::string& text, int ffmpegCode) : std::runtime_error(text), code(ffmpegCode) {}
    int code = 0;
};

[[noreturn]] void Fail(const std::string& what, int code) { throw TaskError(AvFailure(what, code), code); }
[[noreturn]] void Fail(const std::string& what) { throw TaskError(what, 0); }

// Unwinds a stage whose queue was closed because another stage failed or the
// task is being stopped; the reason is recorded elsewhere.
struct StageAborted {};

// Hands items from one stage thread to the next. Push waits while the queue
// is full, Pop while it is empty, so the memory a task holds is bounded by
// the capacities whatever the input. Close wakes both sides for good: a
// closed queue takes and gives nothing.
template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

    // False when the queue was closed.
    bool Push(T&& item) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [this] { return closed_ || items_.size() < capacity_; });
        if (closed_) return false;
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }
    // False when the queue was closed.
    bool Pop(T& item) {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [this] { return closed_ || !items_.empty(); });
        if (closed_) return false;
        item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return true;
    }
    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            items_.clear();
        }
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

private:
    const std::size_t capacity_;
    std::mutex mutex_;  // guards items_ and closed_
    std::condition_variable notFull_, notEmpty_;
    std::deque<T> items_;
    bool closed_ = false;
};

// Decoded pictures on their way to the filters: a few frames are enough to
// keep each stage busy while the next one works, and a high-definition
// picture is big.
constexpr std::size_t kPictureQueueFrames = 3;
// Decoded sound frames are small and come more often than pictures.
constexpr std::size_t kSoundQueueFrames = 16;

// A decoded picture on the output's timeline, or the end of the pictures.
struct PictureItem {
    FramePtr frame;
    int rotation = 0;    // of the input it came from
    int generation = 0;  // index of that input: a new input rebuilds the filters
    bool end = false;
    bool filler = false;  // black standing in for a joined input without pictures: not hooked
};
// A filtered picture in the encoder's time base, or the end of the pictures.
struct EncodeItem {
    FramePtr frame;
    bool end = false;
};
// A decoded sound frame on the output's timeline, or the end of the sound,
// or (silenceUntilUs >= 0) a joined input without sound: silence up to that
// time of the output's timeline.
struct SoundItem {
    FramePtr frame;
    int generation = 0;
    bool end = false;
    std::int64_t silenceUntilUs = -1;
};

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

struct ChannelLayoutOwner {
    AVChannelLayout layout{};
    ~ChannelLayoutOwner() { av_channel_layout_uninit(&layout); }
};

std::string LayoutText(const AVChannelLayout& layout) {
    char text[128] = {};
    if (av_channel_layout_describe(&layout, text, sizeof text) < 0) return "stereo";
    return text;
}

int RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

// Picture sizes an H.263 encoder takes.
constexpr std::array<std::array<int, 2>, 5> kH263Sizes = {
    {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}}};

// What a filter graph was built for; a frame that differs rebuilds it.
struct VideoSourceKey {
    int width = 0, height = 0, format = -1;
    AVRational sar{0, 1};
    int rotation = 0;
    int generation = -1;
    bool operator==(const VideoSourceKey& o) const {
        return width == o.width && height == o.height && format == o.format &&
               av_cmp_q(sar, o.sar) == 0 && rotation == o.rotation && generation == o.generation;
    }
};
struct AudioSourceKey {
    int sampleRate = 0, format = -1;
    std::string layout;
    int generation = -1;
    bool operator==(const AudioSourceKey& o) const {
        return sampleRate == o.sampleRate && format == o.format && layout == o.layout &&
               generation == o.generation;
    }
};

struct Graph {
    FilterGraphPtr graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
};

// source -> chain -> sink, built from a filter description.
Graph BuildGraph(const char* sourceName, const std::string& sourceArgs, const char* sinkName,
                 const std::string& chain) {
    Graph g;
    g.graph.reset(avfilter_graph_alloc());
    if (!g.graph) Fail("Cannot allocate a filter graph", AVERROR(ENOMEM));
    TagContext(g.graph.get(), CurrentTaskLog());
    int result = avfilter_graph_create_filter(&g.source, avfilter_get_by_name(sourceName), "in",
                                              sourceArgs.c_str(), nullptr, g.graph.get());
    if (result < 0) Fail("Cannot create the filter source (" + sourceArgs + ")", result);
    result = avfilter_graph_create_filter(&g.sink, avfilter_get_by_name(sinkName), "out", nullptr, nullptr,
                                          g.graph.get());
    if (result < 0) Fail("Cannot create the filter sink", result);

    FilterInOutPtr outputs(avfilter_inout_alloc());
    FilterInOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) Fail("Cannot allocate filter links", AVERROR(ENOMEM));
    outputs->name = av_strdup("in");
    outputs->filter_ctx = g.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = g.sink;
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    result = avfilter_graph_parse_ptr(g.graph.get(), chain.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (result < 0) Fail("Cannot build the filters \"" + chain + "\"", result);
    result = avfilter_graph_config(g.graph.get(), nullptr);
    if (result < 0) Fail("Cannot configure the filters \"" + chain + "\"", result);
    return g;
}

class Transcoder {
public:
    Transcoder(const std::vector<InputPlan>& inputs, const OutputPlan& plan, const std::string& path,
               TranscodeCallbacks& callbacks)
        : inputs_(inputs), plan_(plan), path_(path), callbacks_(callbacks) {}
    ~Transcoder() {
        Abort();
        JoinStages();
        StopWatchdog();
    }
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    TranscodeResult Run();

private:
    // Stages. The worker thread reads, decodes and times the inputs (and
    // writes copied streams); the filter thread runs the frame hook and the
    // picture filters; the encoder thread encodes pictures; the sound thread
    // filters and encodes the sound. The muxer is shared under muxMutex_.
    void StartStages();
    void RunStage(void (Transcoder::*body)());
    void FilterStage();
    void EncodeStage();
    void SoundStage();
    bool StageCheckpoint();
    void RecordFailure(int code, const std::string& text);
    void Abort();
    void WaitForStages();
    void JoinStages();
    void DeliverNotifications();
    void FilterPicture(PictureItem& item);
    // The watchdog: a task that makes no progress for callbacks_.stallLimit
    // (a decoder stuck on damaged data, a hook that hangs, a read that never
    // returns data) fails, and the run goes on with the next one.
    void MarkProgress() { progressAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }
    void StartWatchdog();
    void StopWatchdog();
    void WatchForStall();
    static int Interrupted(void* self) { return static_cast<Transcoder*>(self)->aborted_.load() ? 1 : 0; }
    // Input side.
    void OpenInput(std::size_t index);
    void OpenDecoder(int streamIndex, CodecContextPtr& decoder);
    bool ProcessInput();
    void DecodePacket(AVCodecContext* decoder, const AVPacket* packet, bool video);
    void HandleVideoFrame(AVFrame* frame);
    void HandleAudioFrame(AVFrame* frame);
    void CopyPacket(AVPacket* packet, AVStream* inStream, AVStream* outStream, bool video);
    std::int64_t TimelineUs(std::int64_t ts, AVRational timeBase) const;

    // Output side.
    void SetUpOutput();
    void SetUpVideoEncoder();
    void SetUpAudioEncoder(const AVCodecParameters* par);
    void SetUpAudioFromLaterInput();
    void SetUpVideoFromLaterInput();
    void AddEncodedVideoStream();
    void FillPictureGap(std::int64_t fromUs, std::int64_t toUs);
    void FillSoundGap(std::int64_t toUs);
    void PadSoundWithSilence(std::int64_t untilUs);
    void AddEncodedAudioStream();
    AVStream* AddCopyStream(const AVStream* inStream);
    void SendVideoToGraph(AVFrame* frame, const VideoSourceKey& key);
    void SendAudioToGraph(AVFrame* frame, const AudioSourceKey& key);
    void FlushVideoGraph();
    void FlushAudioGraph();
    void DrainVideoGraph();
    void DrainAudioGraph();
    void EncodeAudioFromFifo(bool flush);
    void Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, AVPacket* packet);
    void Write(AVPacket* packet, AVStream* stream);
    bool AllStreamsDone() const;

    const std::vector<InputPlan>& inputs_;
    const OutputPlan& plan_;
    const std::string& path_;
    TranscodeCallbacks& callbacks_;

    // The input being read.
    std::size_t inputIndex_ = 0;
    std::atomic<std::size_t> watchedInput_{0};  // inputIndex_ for the watchdog
    InputContextPtr input_;
    int inVideo_ = -1, inAudio_ = -1, inSubtitle_ = -1;
    int rotation_ = 0;
    std::int64_t inputStartUs_ = 0;  // container start time
    std::int64_t offsetUs_ = 0;      // where this input begins on the output timeline
    std::int64_t inputEndUs_ = 0;    // latest end seen on the timeline
    std::int64_t picturesEndUs_ = -1;  // latest end of a decoded picture on the timeline
    CodecContextPtr videoDecoder_, audioDecoder_;
    PacketPtr packet_ = MakePacket();
    FramePtr decoded_ = MakeFrame();

    // The output.
    OutputContextPtr output_;
    AVStream* videoOut_ = nullptr;
    AVStream* audioOut_ = nullptr;
    AVStream* subtitleOut_ = nullptr;
    bool videoCopy_ = false, audioCopy_ = false;
    CodecContextPtr videoEncoder_, audioEncoder_;
    bool videoDone_ = false, audioDone_ = false, subtitleDone_ = false;
    bool videoStarted_ = false;  // stream copy: a key frame has been written
    std::int64_t lastDts_[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    std::mutex muxMutex_;  // guards writing to output_ and packetsWritten_
    std::atomic<std::int64_t> writtenUs_{0};  // written under muxMutex_, read by the worker
    std::int64_t packetsWritten_ = 0;
    std::int64_t videoPacketsRead_ = 0;     // worker thread: packets given to the video decoder
    std::int64_t videoFramesDecoded_ = 0;   // worker thread: pictures it gave back

    // The stage threads and their queues.
    BoundedQueue<PictureItem> pictures_{kPictureQueueFrames};
    BoundedQueue<EncodeItem> filteredPictures_{kPictureQueueFrames};
    BoundedQueue<SoundItem> sounds_{kSoundQueueFrames};
    std::vector<std::thread> stages_;  // worker thread only
    std::mutex stageMutex_;            // guards the four fields below
    std::condition_variable stageEnded_;
    int runningStages_ = 0;
    bool failed_ = false;  // the first failure of any stage ends the task
    int failureCode_ = 0;
    std::string failureText_;
    std::atomic<bool> aborted_{false};        // the queues are closed
    std::atomic<bool> stopRequested_{false};  // a stage saw the stop request
    std::int64_t lastProgressUs_ = -1;        // worker thread: last time reported
    using Clock = std::chrono::steady_clock;
    std::atomic<Clock::rep> progressAt_{0};  // any thread: the last sign of progress
    std::thread watchdog_;                   // worker thread only
    std::mutex watchMutex_;                  // guards watchEnds_
    std::condition_variable watchWake_;
    bool watchEnds_ = false;

    // A preview picture, asked for by the worker and made by the filter thread.
    std::atomic<bool> previewWanted_{false};
    std::mutex previewMutex_;  // guards the two fields below
    bool previewReady_ = false;
    BgrBitmap previewPicture_;

    // Video geometry of the output.
    int cropWidth_ = 0, cropHeight_ = 0;  // of the upright source
    int scaleWidth_ = 0, scaleHeight_ = 0;
    int padLeft_ = 0, padRight_ = 0, padTop_ = 0, padBottom_ = 0;
    AVRational frameRate_{25, 1};
    AVRational sourceRate_{0, 1};  // as the input states it; 0 = unknown
    AVRational outputSar_{1, 1};

    Graph videoGraph_;
    VideoSourceKey videoKey_;
    std::int64_t lastVideoPts_ = INT64_MIN;
    // End of the last picture / sound given to the filters (output timeline).
    std::int64_t videoEndPts_ = 0;
    std::int64_t audioEndPts_ = 0;
    std::int64_t lastEncodedVideoPts_ = INT64_MIN;  // encoder time base
    Graph audioGraph_;
    AudioSourceKey audioKey_;
    AudioFifoPtr fifo_;
    std::int64_t audioSamplesQueued_ = 0;  // samples that entered the fifo
    std::int64_t audioSamplesSent_ = 0;    // samples given to the encoder

    // Frame hook and picture filters: filter thread.
    BgrBitmap hookBitmap_;
    BitmapScaler hookScale_;
    BgrFramePool hookFrames_;
    BitmapScaler previewScale_;
    FramePtr hooked_ = MakeFrame();
    FramePtr filtered_ = MakeFrame();
    // Encoder thread.
    PacketPtr videoPacket_ = MakePacket();
    // Sound thread.
    FramePtr filteredSound_ = MakeFrame();
    PacketPtr soundPacket_ = MakePacket();
};

std::int64_t Transcoder::TimelineUs(std::int64_t ts, AVRational timeBase) const {
    std::int64_t seek = inputs_[inputIndex_].seekUs != kNoTime ? inputs_[inputIndex_].seekUs : 0;
    return av_rescale_q(ts, timeBase, kMicroseconds) - inputStartUs_ - seek + offsetUs_;
}

void Transcoder::OpenInput(std::size_t index) {
    inputIndex_ = index;
    watchedInput_.store(index);
    const InputPlan& in = inputs_[index];
    videoDecoder_.reset();
    audioDecoder_.reset();
    input_.reset();
    // Blocking reads give up once the task is aborted (a stop, a failure,
    // the watchdog).
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) Fail("Cannot open " + in.path, AVERROR(ENOMEM));
    raw->interrupt_callback = AVIOInterruptCB{&Transcoder::Interrupted, this};
    TagContext(raw, callbacks_.log);
    int result = avformat_open_input(&raw, LocalFileUrl(in.path).c_str(), in.format, nullptr);
    if (result < 0) Fail("Cannot open " + in.path, result);
    input_.reset(raw);
    result = avformat_find_stream_info(raw, nullptr);
    if (result < 0) Fail("Cannot read the streams of " + in.path, result);

    inVideo_ = inAudio_ = inSubtitle_ = -1;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* stream = raw->streams[i];
        AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && inVideo_ < 0 && !in.noVideo &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->codecpar->width > 0) {
            inVideo_ = static_cast<int>(i);
        } else if (type == AVMEDIA_TYPE_SUBTITLE && inSubtitle_ < 0) {
            inSubtitle_ = static_cast<int>(i);
        }
    }
    inAudio_ = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (inAudio_ < 0) inAudio_ = -1;
    rotation_ = inVideo_ >= 0 ? StreamRotation(raw->streams[inVideo_]) : 0;
    inputStartUs_ = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;

    if (in.seekUs != kNoTime && in.seekUs > 0) {
        std::int64_t target = inputStartUs_ + in.seekUs;
        result = avformat_seek_file(raw, -1, INT64_MIN, target, target, 0);
        if (result < 0) {
            // Not seekable: the frames before the start are dropped as they come.
            av_log(nullptr, AV_LOG_WARNING, "Cannot seek %s: %s\n", in.path.c_str(), AvErrorText(result).c_str());
        }
    }
    // Streams nobody reads need not be demuxed.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        int s = static_cast<int>(i);
        bool used = (s == inVideo_ && videoOut_ != nullptr) || (s == inAudio_ && audioOut_ != nullptr) ||
                    (s == inSubtitle_ && subtitleOut_ != nullptr);
        if (!used && output_) raw->streams[i]->discard = AVDISCARD_ALL;
    }
}

void Transcoder::OpenDecoder(int streamIndex, CodecContextPtr& decoder) {
    AVStream* stream = input_->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        Fail(std::string("No decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) Fail("Cannot allocate a decoder", AVERROR(ENOMEM));
    TagContext(context.get(), callbacks_.log);
    int result = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (result < 0) Fail("Cannot set up the decoder", result);
    context->pkt_timebase = stream->time_base;
    context->thread_count = 0;
    if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
        context->framerate = av_guess_frame_rate(input_.get(), stream, nullptr);
        LimitPictureSize(context.get());
    }
    result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) Fail(std::string("Cannot open the decoder ") + codec->name, result);
    decoder = std::move(context);
}

AVStream* Transcoder::AddCopyStream(const AVStream* inStream) {
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (stream == nullptr) Fail("Cannot add an output stream", AVERROR(ENOMEM));
    int result = avcodec_parameters_copy(stream->codecpar, inStream->codecpar);
    if (result < 0) Fail("Cannot copy the stream parameters", result);
    // Keep the input's tag only where the output container knows it.
    unsigned int tag = 0;
    if (output_->oformat->codec_tag == nullptr ||
        av_codec_get_id(output_->oformat->codec_tag, inStream->codecpar->codec_tag) != stream->codecpar->codec_id ||
        !av_codec_get_tag2(output_->oformat->codec_tag, inStream->codecpar->codec_id, &tag)) {
        stream->codecpar->codec_tag = 0;
    }
    stream->time_base = inStream->time_base;
    stream->avg_frame_rate = inStream->avg_frame_rate;
    stream->r_frame_rate = inStream->r_frame_rate;
    stream->sample_aspect_ratio = inStream->sample_aspect_ratio;
    stream->disposition = inStream->disposition;
    av_dict_copy(&stream->metadata, inStream->metadata, 0);
    CopyStreamSideData(inStream, stream);
    return stream;
}

void Transcoder::SetUpVideoEncoder() {
    const AVStream* inStream = input_->streams[inVideo_];
    const AVCodecParameters* par = inStream->codecpar;
    const AVCodec* codec = plan_.video.encoder;
    const bool turned = rotation_ == 90 || rotation_ == 270;
    const int sourceWidth = turned ? par->height : par->width;
    const int sourceHeight = turned ? par->width : par->height;
    cropWidth_ = sourceWidth - plan_.cropLeft - plan_.cropRight;
    cropHeight_ = sourceHeight - plan_.cropTop - plan_.cropBottom;
    if (cropWidth_ <= 0 || cropHeight_ <= 0) Fail("The crop lies outside the picture");

    // Pixel format: 4:2:0 where the encoder takes it, which every player shows.
    AVPixelFormat sourceFormat = static_cast<AVPixelFormat>(par->format);
    AVPixelFormat format = sourceFormat;
    if (const AVPixelFormat* formats = EncoderPixelFormats(codec); formats != nullptr) {
        bool hasYuv420 = false, hasSource = false;
        for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
            hasYuv420 = hasYuv420 || *f == AV_PIX_FMT_YUV420P;
            hasSource = hasSource || *f == sourceFormat;
        }
        if (hasYuv420) format = AV_PIX_FMT_YUV420P;
        else if (hasSource) format = sourceFormat;
        else format = avcodec_find_best_pix_fmt_of_list(formats, sourceFormat == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : sourceFormat, 0, nullptr);
    }
    if (format == AV_PIX_FMT_NONE) format = AV_PIX_FMT_YUV420P;

    // Frame rate: the option's, else the source's; the nearest the encoder takes.
    sourceRate_ = av_guess_frame_rate(input_.get(), const_cast<AVStream*>(inStream), nullptr);
    frameRate_ = plan_.frameRate;
    if (frameRate_.num <= 0 || frameRate_.den <= 0) {
        frameRate_ = av_guess_frame_rate(input_.get(), const_cast<AVStream*>(inStream), nullptr);
        if (frameRate_.num <= 0 || frameRate_.den <= 0 || av_q2d(frameRate_) > 240 || av_q2d(frameRate_) < 1) {
            frameRate_ = AVRational{25, 1};
        }
    }
    if (const AVRational* rates = EncoderFrameRates(codec); rates != nullptr) {
        frameRate_ = rates[av_find_nearest_q_idx(frameRate_, rates)];
    }
    // DV knows two systems: 625 lines at 25 frames, 525 lines at 29.97.
    const bool dv = codec->id == AV_CODEC_ID_DVVIDEO;
    const bool dvPal = dv && std::abs(av_q2d(frameRate_) - 25) <= std::abs(av_q2d(frameRate_) - 29.97);
    if (dv) {
        frameRate_ = dvPal ? AVRational{25, 1} : AVRational{30000, 1001};
        format = dvPal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const int alignWidth = descriptor != nullptr ? 1 << descriptor->log2_chroma_w : 1;
    const int alignHeight = descriptor != nullptr ? 1 << descriptor->log2_chroma_h : 1;
    {
        int num = 0, den = 0;
        av_reduce(&num, &den, frameRate_.num, frameRate_.den, 65535);
        frameRate_ = AVRational{num, den};
    }

    // Source sample aspect ratio, upright.
    AVRational sourceSar = av_guess_sample_aspect_ratio(input_.get(), const_cast<AVStream*>(inStream), nullptr);
    if (sourceSar.num <= 0 || sourceSar.den <= 0) sourceSar = AVRational{1, 1};
    if (turned) sourceSar = av_inv_q(sourceSar);

    for (int attempt = 0; attempt < 3; ++attempt) {
        // Sizes: attempt 0 the chroma alignment, then 4, then 16 pixels.
        int extra = attempt == 0 ? 1 : (attempt == 1 ? 4 : 16);
        if (codec->id == AV_CODEC_ID_RV10) extra = 16;  // it says so only when opened
        int width = plan_.width > 0 ? plan_.width : cropWidth_;
        int height = plan_.height > 0 ? plan_.height : cropHeight_;
        padLeft_ = plan_.padLeft / alignWidth * alignWidth;
        padRight_ = plan_.padRight / alignWidth * alignWidth;
        padTop_ = plan_.padTop / alignHeight * alignHeight;
        padBottom_ = plan_.padBottom / alignHeight * alignHeight;
        int frameWidth = width + padLeft_ + padRight_;
        int frameHeight = height + padTop_ + padBottom_;
        if (codec->id == AV_CODEC_ID_H263) {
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
            frameWidth = 720;
            frameHeight = dvPal ? 576 : 480;
        }
        frameWidth = RoundUp(frameWidth, std::max(alignWidth, extra));
        frameHeight = RoundUp(frameHeight, std::max(alignHeight, extra));
        width = frameWidth - padLeft_ - padRight_;
        height = frameHeight - padTop_ - padBottom_;
        if (width < alignWidth || height < alignHeight) {
            padLeft_ = padRight_ = padTop_ = padBottom_ = 0;
            width = frameWidth;
            height = frameHeight;
        }
        scaleWidth_ = width;
        scaleHeight_ = height;

        if (plan_.displayAspect.num > 0) {
            outputSar_ = av_mul_q(plan_.displayAspect, AVRational{frameHeight, frameWidth});
        } else {
            // Keep the shape of the (cropped) source picture.
            AVRational sourceShape = av_mul_q(sourceSar, AVRational{cropWidth_, cropHeight_});
            outputSar_ = av_mul_q(sourceShape, AVRational{height, width});
        }
        av_reduce(&outputSar_.num, &outputSar_.den, outputSar_.num, outputSar_.den, 255);
        if (outputSar_.num <= 0 || outputSar_.den <= 0) outputSar_ = AVRational{1, 1};

        CodecContextPtr encoder(avcodec_alloc_context3(codec));
        if (!encoder) Fail("Cannot allocate the video encoder", AVERROR(ENOMEM));
        TagContext(encoder.get(), callbacks_.log);
        encoder->width = frameWidth;
        encoder->height = frameHeight;
        encoder->pix_fmt = format;
        encoder->sample_aspect_ratio = outputSar_;
        encoder->time_base = av_inv_q(frameRate_);
        encoder->framerate = frameRate_;
        encoder->thread_count = 0;
        if (plan_.videoBitRate > 0) encoder->bit_rate = plan_.videoBitRate;
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        for (const auto& [name, value] : plan_.videoOptions) av_dict_set(&options, name.c_str(), value.c_str(), 0);
        int result = avcodec_open2(encoder.get(), codec, &options);
        av_dict_free(&options);
        if (result >= 0) {
            videoEncoder_ = std::move(encoder);
            return;
        }
        if (attempt == 2) Fail(std::string("Cannot open the video encoder ") + codec->name, result);
    }
}

void Transcoder::SetUpAudioEncoder(const AVCodecParameters* par) {
    const AVCodec* codec = plan_.audio.encoder;
    CodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) Fail("Cannot allocate the audio encoder", AVERROR(ENOMEM));
    TagContext(encoder.get(), callbacks_.log);

    int rate = plan_.sampleRate > 0 ? plan_.sampleRate : par->sample_rate;
    if (rate <= 0) rate = 44100;
    auto nearest = [](int wanted, const int* list, int count) {
        int best = list[0];
        for (int i = 0; i < count; ++i) {
            if (std::abs(list[i] - wanted) < std::abs(best - wanted) ||
                (std::abs(list[i] - wanted) == std::abs(best - wanted) && list[i] > best)) {
                best = list[i];
            }
        }
        return best;
    };
    if (const int* rates = EncoderSampleRates(codec); rates != nullptr) {
        int count = 0;
        while (rates[count] != 0) ++count;
        if (count > 0) rate = nearest(rate, rates, count);
    }
    const bool flv = std::strcmp(output_->oformat->name, "flv") == 0;
    if (flv && codec->id != AV_CODEC_ID_AAC && codec->id != AV_CODEC_ID_SPEEX) {
        static const int kFlvRates[] = {44100, 22050, 11025};
        rate = nearest(rate, kFlvRates, 3);
    }

    const bool dv = std::strcmp(output_->oformat->name, "dv") == 0;
    if (dv) {
        static const int kDvRates[] = {48000, 32000};
        rate = nearest(rate, kDvRates, 2);
    }

    int channels = plan_.channels > 0 ? plan_.channels : par->ch_layout.nb_channels;
    if (channels <= 0) channels = 2;
    if (flv) channels = std::min(channels, 2);
    if (dv) channels = 2;  // DV carries sound in pairs
    ChannelLayoutOwner layout;
    const AVChannelLayout* layouts = EncoderChannelLayouts(codec);
    if (layouts != nullptr && layouts[0].nb_channels > 0) {
        const AVChannelLayout* chosen = nullptr;
        for (const AVChannelLayout* l = layouts; l->nb_channels > 0; ++l) {
            if (l->nb_channels == channels) {
                chosen = l;
                break;
            }
        }
        if (chosen == nullptr) {
            // The most channels not above the wish, else the fewest there are.
            for (const AVChannelLayout* l = layouts; l->nb_channels > 0; ++l) {
                if (l->nb_channels <= channels && (chosen == nullptr || l->nb_channels > chosen->nb_channels)) chosen = l;
            }
            if (chosen == nullptr) {
                for (const AVChannelLayout* l = layouts; l->nb_channels > 0; ++l) {
                    if (chosen == nullptr || l->nb_channels < chosen->nb_channels) chosen = l;
                }
            }
        }
        av_channel_layout_copy(&layout.layout, chosen);
    } else if (par->ch_layout.nb_channels == channels && par->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_copy(&layout.layout, &par->ch_layout);
    } else {
        av_channel_layout_default(&layout.layout, channels);
    }

    const AVSampleFormat* formats = EncoderSampleFormats(codec);
    AVSampleFormat format = formats != nullptr ? formats[0] : static_cast<AVSampleFormat>(par->format);
    if (formats != nullptr) {
        for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == par->format) format = *f;
        }
    }
    if (format == AV_SAMPLE_FMT_NONE) format = AV_SAMPLE_FMT_S16;

    encoder->sample_rate = rate;
    encoder->sample_fmt = format;
    av_channel_layout_copy(&encoder->ch_layout, &layout.layout);
    encoder->time_base = AVRational{1, rate};
    encoder->thread_count = 0;
    if (plan_.audioBitRate > 0) encoder->bit_rate = plan_.audioBitRate;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : plan_.audioOptions) av_dict_set(&options, name.c_str(), value.c_str(), 0);
    int result = avcodec_open2(encoder.get(), codec, &options);
    av_dict_free(&options);
    if (result < 0) Fail(std::string("Cannot open the audio encoder ") + codec->name, result);
    audioEncoder_ = std::move(encoder);
    fifo_.reset(av_audio_fifo_alloc(audioEncoder_->sample_fmt, audioEncoder_->ch_layout.nb_channels, 4096));
    if (!fifo_) Fail("Cannot allocate the audio buffer", AVERROR(ENOMEM));
}

void Transcoder::AddEncodedAudioStream() {
    audioOut_ = avformat_new_stream(output_.get(), nullptr);
    if (audioOut_ == nullptr) Fail("Cannot add the audio stream", AVERROR(ENOMEM));
    int result = avcodec_parameters_from_context(audioOut_->codecpar, audioEncoder_.get());
    if (result < 0) Fail("Cannot set up the audio stream", result);
    audioOut_->time_base = audioEncoder_->time_base;
}

// A join whose first input has no sound (a video without sound among the
// parts): the sound stream is made after the first input that has one, and
// is silent until then.
void Transcoder::SetUpAudioFromLaterInput() {
    for (std::size_t i = 1; i < inputs_.size(); ++i) {
        if (!inputs_[i].hasAudio) continue;
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, LocalFileUrl(inputs_[i].path).c_str(), inputs_[i].format, nullptr) < 0) continue;
        InputContextPtr other(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0) continue;
        int stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0) continue;
        if (plan_.audio.copy) {
            audioOut_ = AddCopyStream(raw->streams[stream]);
            audioCopy_ = true;
        } else {
            SetUpAudioEncoder(raw->streams[stream]->codecpar);
            AddEncodedAudioStream();
        }
        return;
    }
}

void Transcoder::AddEncodedVideoStream() {
    videoOut_ = avformat_new_stream(output_.get(), nullptr);
    if (videoOut_ == nullptr) Fail("Cannot add the video stream", AVERROR(ENOMEM));
    int result = avcodec_parameters_from_context(videoOut_->codecpar, videoEncoder_.get());
    if (result < 0) Fail("Cannot set up the video stream", result);
    if (plan_.videoTag != 0) videoOut_->codecpar->codec_tag = plan_.videoTag;
    videoOut_->time_base = videoEncoder_->time_base;
    videoOut_->avg_frame_rate = frameRate_;
    videoOut_->r_frame_rate = frameRate_;
    videoOut_->sample_aspect_ratio = outputSar_;
}

// A join whose first input has no picture (a sound file among video parts):
// the video encoder is set up from the first input that has a picture, and
// the inputs without one show black (FillPictureGap). The first input is
// open again afterwards.
void Transcoder::SetUpVideoFromLaterInput() {
    for (std::size_t i = 1; i < inputs_.size(); ++i) {
        if (!inputs_[i].hasVideo) continue;
        try {
            OpenInput(i);
        } catch (const TaskError&) {
            continue;
        }
        if (inVideo_ < 0) continue;
        SetUpVideoEncoder();
        AddEncodedVideoStream();
        break;
    }
    OpenInput(0);
    // Opening left streams out for want of outputs; the caller decides.
    for (unsigned i = 0; i < input_->nb_streams; ++i) input_->streams[i]->discard = AVDISCARD_DEFAULT;
}

// Black pictures on the output's timeline from fromUs to toUs: a joined input
// without a picture keeps its place, so the pictures of the inputs after it
// stay in step with their sound.
void Transcoder::FillPictureGap(std::int64_t fromUs, std::int64_t toUs) {
    if (!videoEncoder_ || videoOut_ == nullptr || videoDone_ || toUs <= fromUs) return;
    FramePtr black = MakeFrame();
    black->width = scaleWidth_;
    black->height = scaleHeight_;
    black->format = videoEncoder_->pix_fmt;
    int result = av_frame_get_buffer(black.get(), 0);
    if (result < 0) Fail("Cannot allocate a picture", result);
    ptrdiff_t lines[4] = {};
    for (int i = 0; i < 4; ++i) lines[i] = black->linesize[i];
    result = av_image_fill_black(black->data, lines, videoEncoder_->pix_fmt, AVCOL_RANGE_MPEG, black->width,
                                 black->height);
    if (result < 0) Fail("Cannot paint a black picture", result);
    black->pts = fromUs - plan_.startUs;
    SetFrameDuration(black.get(), toUs - fromUs);
    black->sample_aspect_ratio = outputSar_;
    lastVideoPts_ = std::max(lastVideoPts_, fromUs);
    // The filters are the filter thread's: the black goes there like any picture.
    PictureItem item;
    item.frame = std::move(black);
    item.generation = static_cast<int>(inputIndex_);
    item.filler = true;
    if (!pictures_.Push(std::move(item))) throw StageAborted{};
}

// Silence up to toUs on the output's timeline: a joined input without sound
// keeps its place in the sound, wherever it stands (also last, where no later
// sound would close the gap), so that sound and picture end together.
void Transcoder::FillSoundGap(std::int64_t toUs) {
    if (!audioEncoder_ || audioOut_ == nullptr || audioCopy_ || audioDone_) return;
    SoundItem item;
    item.generation = static_cast<int>(inputIndex_);
    item.silenceUntilUs = toUs - plan_.startUs;
    if (!sounds_.Push(std::move(item))) throw StageAborted{};
}

// Sound thread: what the filters hold goes first, then silence until the
// sound reaches untilUs. The next input's sound builds its filters anew.
void Transcoder::PadSoundWithSilence(std::int64_t untilUs) {
    FlushAudioGraph();
    const int rate = audioEncoder_->sample_rate;
    const int channels = audioEncoder_->ch_layout.nb_channels;
    std::int64_t missing = av_rescale(untilUs, rate, AV_TIME_BASE) - audioSamplesQueued_;
    constexpr int kPiece = 4096;
    FramePtr silence;
    while (missing > 0) {
        const int samples = static_cast<int>(std::min<std::int64_t>(missing, kPiece));
        if (!silence) {
            silence = MakeFrame();
            if (!silence) Fail("Cannot allocate sound", AVERROR(ENOMEM));
            silence->nb_samples = kPiece;
            silence->format = audioEncoder_->sample_fmt;
            silence->sample_rate = rate;
            av_channel_layout_copy(&silence->ch_layout, &audioEncoder_->ch_layout);
            int result = av_frame_get_buffer(silence.get(), 0);
            if (result < 0) Fail("Cannot allocate sound", result);
            av_samples_set_silence(silence->extended_data, 0, kPiece, channels, audioEncoder_->sample_fmt);
        }
        int result = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence->extended_data), samples);
        if (result < 0) Fail("Cannot buffer the sound", result);
        audioSamplesQueued_ += samples;
        missing -= samples;
        EncodeAudioFromFifo(false);
    }
}

void Transcoder::SetUpOutput() {
    AVFormatContext* raw = nullptr;
    int result = avformat_alloc_output_context2(&raw, plan_.muxer, nullptr, path_.c_str());
    if (result < 0 || raw == nullptr) Fail("Cannot set up the output", result);
    output_.reset(raw);
    TagContext(raw, callbacks_.log);

    if (inVideo_ >= 0 && !plan_.noVideo) {
        if (plan_.video.copy) {
            videoOut_ = AddCopyStream(input_->streams[inVideo_]);
            videoCopy_ = true;
        } else {
            // An output that takes video and a source whose pictures cannot be
            // decoded: the task fails rather than passing off the sound alone
            // as the conversion.
            try {
                OpenDecoder(inVideo_, videoDecoder_);
            } catch (const TaskError& error) {
                throw TaskError("The video of " + inputs_[inputIndex_].path + " cannot be decoded: " + error.what(),
                                error.code);
            }
            {
                SetUpVideoEncoder();
                AddEncodedVideoStream();
            }
        }
    } else if (inVideo_ < 0 && !plan_.noVideo && plan_.joinInputs && !plan_.video.copy) {
        SetUpVideoFromLaterInput();
    }
    if (inAudio_ >= 0 && !plan_.noAudio) {
        if (plan_.audio.copy) {
            audioOut_ = AddCopyStream(input_->streams[inAudio_]);
            audioCopy_ = true;
        } else {
            bool usable = true;
            try {
                OpenDecoder(inAudio_, audioDecoder_);
            } catch (const TaskError& error) {
                if (videoOut_ == nullptr) throw;
                av_log(nullptr, AV_LOG_WARNING, "%s; the output gets no sound\n", error.what());
                usable = false;
                inAudio_ = -1;
            }
            if (usable) {
                SetUpAudioEncoder(input_->streams[inAudio_]->codecpar);
                AddEncodedAudioStream();
            }
        }
    } else if (inAudio_ < 0 && !plan_.noAudio && plan_.joinInputs) {
        SetUpAudioFromLaterInput();
    }
    if (inSubtitle_ >= 0 && !plan_.noSubtitles &&
        avformat_query_codec(plan_.muxer, input_->streams[inSubtitle_]->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
        subtitleOut_ = AddCopyStream(input_->streams[inSubtitle_]);
    }
    if (videoOut_ == nullptr && audioOut_ == nullptr) {
        Fail("The input has no stream this output can take");
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        int s = static_cast<int>(i);
        bool used = (s == inVideo_ && videoOut_ != nullptr) || (s == inAudio_ && audioOut_ != nullptr) ||
                    (s == inSubtitle_ && subtitleOut_ != nullptr);
        if (!used) input_->streams[i]->discard = AVDISCARD_ALL;
    }

    if (!(raw->oformat->flags & AVFMT_NOFILE)) {
        std::string openError;
        result = OpenCreatedOutput(&raw->pb, path_, &openError);
        if (result < 0) Fail(openError);
    }
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : plan_.muxerOptions) av_dict_set(&options, name.c_str(), value.c_str(), 0);
    result = avformat_write_header(raw, &options);
    av_dict_free(&options);
    if (result < 0) Fail("Cannot write the header of " + path_, result);
}

void Transcoder::Write(AVPacket* packet, AVStream* stream) {
    packet->stream_index = stream->index;
    std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    std::int64_t end = INT64_MIN;
    if (ts != AV_NOPTS_VALUE) {
        end = av_rescale_q(ts + std::max<std::int64_t>(packet->duration, 0), stream->time_base, kMicroseconds);
    }
    std::lock_guard lock(muxMutex_);
    if (end > writtenUs_.load()) writtenUs_.store(end);
    int result = av_interleaved_write_frame(output_.get(), packet);
    if (result < 0) Fail("Cannot write to " + path_, result);
    ++packetsWritten_;
    MarkProgress();
}

// Encoder thread for the pictures, sound thread for the sound.
void Transcoder::Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, AVPacket* packet) {
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0 && result != AVERROR_EOF) Fail(std::string("Cannot encode with ") + encoder->codec->name, result);
    for (;;) {
        result = avcodec_receive_packet(encoder, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) Fail(std::string("Cannot encode with ") + encoder->codec->name, result);
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        Write(packet, stream);
        av_packet_unref(packet);
    }
}

void Transcoder::CopyPacket(AVPacket* packet, AVStream* inStream, AVStream* outStream, bool video) {
    MarkProgress();
    int slot = video ? 0 : (outStream == audioOut_ ? 1 : 2);
    bool& done = video ? videoDone_ : (slot == 1 ? audioDone_ : subtitleDone_);
    if (done) return;
    std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE) {
        if (!video || videoStarted_) {
            // No time: keep the order, written right after the last one.
            packet->pts = packet->dts = AV_NOPTS_VALUE;
        } else {
            return;
        }
    }
    std::int64_t timeUs = ts != AV_NOPTS_VALUE ? TimelineUs(ts, inStream->time_base) : 0;
    if (ts != AV_NOPTS_VALUE) {
        std::int64_t endUs = timeUs + av_rescale_q(std::max<std::int64_t>(packet->duration, 0), inStream->time_base, kMicroseconds);
        inputEndUs_ = std::max(inputEndUs_, endUs);
        if (plan_.durationUs > 0 && timeUs >= plan_.startUs + plan_.durationUs) {
            done = true;
            return;
        }
        if (timeUs < plan_.startUs) return;
    }
    if (video && !videoStarted_) {
        // A copied video starts at a key frame.
        if (!(packet->flags & AV_PKT_FLAG_KEY)) return;
        videoStarted_ = true;
    }
    // Shift from the input's time to the output's.
    std::int64_t seek = inputs_[inputIndex_].seekUs != kNoTime ? inputs_[inputIndex_].seekUs : 0;
    std::int64_t shiftUs = inputStartUs_ + seek + plan_.startUs - offsetUs_;
    std::int64_t shift = av_rescale_q(shiftUs, kMicroseconds, outStream->time_base);
    const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
    if (packet->pts != AV_NOPTS_VALUE) {
        packet->pts = av_rescale_q_rnd(packet->pts, inStream->time_base, outStream->time_base, rounding) - shift;
    }
    if (packet->dts != AV_NOPTS_VALUE) {
        packet->dts = av_rescale_q_rnd(packet->dts, inStream->time_base, outStream->time_base, rounding) - shift;
    }
    packet->duration = av_rescale_q(packet->duration, inStream->time_base, outStream->time_base);
    std::int64_t& last = lastDts_[slot];
    if (packet->dts != AV_NOPTS_VALUE && last != INT64_MIN && packet->dts <= last) {
        std::int64_t fixed = last + 1;
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < fixed) packet->pts = fixed;
        packet->dts = fixed;
    }
    if (packet->dts != AV_NOPTS_VALUE) last = packet->dts;
    packet->pos = -1;
    Write(packet, outStream);
}

void Transcoder::DecodePacket(AVCodecContext* decoder, const AVPacket* packet, bool video) {
    int result = avcodec_send_packet(decoder, packet);
    if (result < 0 && result != AVERROR_EOF) {
        // A damaged packet: leave it out and go on.
        av_log(nullptr, AV_LOG_WARNING, "Cannot decode a packet of %s: %s\n", inputs_[inputIndex_].path.c_str(),
               AvErrorText(result).c_str());
        return;
    }
    for (;;) {
        result = avcodec_receive_frame(decoder, decoded_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) {
            av_log(nullptr, AV_LOG_WARNING, "Cannot decode %s: %s\n", inputs_[inputIndex_].path.c_str(),
                   AvErrorText(result).c_str());
            return;
        }
        if (video) {
            ++videoFramesDecoded_;
            HandleVideoFrame(decoded_.get());
        } else {
            HandleAudioFrame(decoded_.get());
        }
        av_frame_unref(decoded_.get());
    }
}

void Transcoder::HandleVideoFrame(AVFrame* frame) {
    MarkProgress();
    if (videoDone_) return;
    const AVStream* stream = input_->streams[inVideo_];
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    std::int64_t timeUs;
    if (ts == AV_NOPTS_VALUE) {
        // No time at all: right after the previous picture.
        timeUs = lastVideoPts_ == INT64_MIN ? offsetUs_ : inputEndUs_;
    } else {
        timeUs = TimelineUs(ts, stream->time_base);
    }
    std::int64_t durationUs = FrameDuration(frame) > 0 ? av_rescale_q(FrameDuration(frame), stream->time_base, kMicroseconds)
                                                  : av_rescale_q(1, av_inv_q(frameRate_), kMicroseconds);
    inputEndUs_ = std::max(inputEndUs_, timeUs + durationUs);
    picturesEndUs_ = std::max(picturesEndUs_, timeUs + durationUs);
    if (plan_.durationUs > 0 && timeUs >= plan_.startUs + plan_.durationUs) {
        videoDone_ = true;
        return;
    }
    // Pictures that end before the start never reach the filters.
    if (timeUs + durationUs <= plan_.startUs) return;
    if (timeUs <= lastVideoPts_) return;  // a time that goes back
    lastVideoPts_ = timeUs;
    // The filters see the output's timeline: 0 is where the output starts.
    frame->pts = timeUs - plan_.startUs;
    SetFrameDuration(frame, durationUs);

    PictureItem item;
    item.frame = MakeFrame();
    if (!item.frame) Fail("Cannot allocate a picture", AVERROR(ENOMEM));
    av_frame_move_ref(item.frame.get(), frame);
    item.rotation = rotation_;
    item.generation = static_cast<int>(inputIndex_);
    if (!pictures_.Push(std::move(item))) throw StageAborted{};
}

// Filter thread: the frame hook, then the picture filters.
void Transcoder::FilterPicture(PictureItem& item) {
    AVFrame* frame = item.frame.get();
    const int rotation = item.rotation;
    if (callbacks_.hook && !item.filler) {
        if (!FrameToBitmap(frame, rotation, 0, 0, hookBitmap_, &hookScale_)) Fail("Cannot convert a picture for the frame hook");
        try {
            callbacks_.hook(hookBitmap_);
        } catch (const std::exception& error) {
            LogWarning(std::string("Error occurs OnCustomHook: ") + error.what());
            FrameToBitmap(frame, rotation, 0, 0, hookBitmap_, &hookScale_);
        } catch (...) {
            LogWarning("Error occurs OnCustomHook: unknown error");
            FrameToBitmap(frame, rotation, 0, 0, hookBitmap_, &hookScale_);
        }
        if (hookBitmap_.empty()) FrameToBitmap(frame, rotation, 0, 0, hookBitmap_, &hookScale_);
        av_frame_unref(hooked_.get());
        if (!hookFrames_.Fill(hookBitmap_, hooked_.get())) Fail("Cannot allocate a picture", AVERROR(ENOMEM));
        av_frame_copy_props(hooked_.get(), frame);
        hooked_->pts = frame->pts;
        SetFrameDuration(hooked_.get(), FrameDuration(frame));
        AVRational sar = frame->sample_aspect_ratio;
        if ((rotation == 90 || rotation == 270) && sar.num > 0) sar = av_inv_q(sar);
        hooked_->sample_aspect_ratio = sar;
        VideoSourceKey key{hooked_->width, hooked_->height, hooked_->format, sar, 0, item.generation};
        SendVideoToGraph(hooked_.get(), key);
        return;
    }
    VideoSourceKey key{frame->width, frame->height, frame->format, frame->sample_aspect_ratio, rotation,
                       item.generation};
    SendVideoToGraph(frame, key);
}

void Transcoder::SendVideoToGraph(AVFrame* frame, const VideoSourceKey& key) {
    if (!videoGraph_.graph || !(key == videoKey_)) {
        if (videoGraph_.graph) FlushVideoGraph();
        AVRational sar = key.sar.num > 0 && key.sar.den > 0 ? key.sar : AVRational{1, 1};
        char args[256];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d",
                      key.width, key.height, key.format, AV_TIME_BASE, sar.num, sar.den);
        std::string chain;
        auto add = [&chain](const std::string& filter) {
            if (!chain.empty()) chain += ',';
            chain += filter;
        };
        char text[256];
        // Constant frame rate: fewer pictures are dropped before they are
        // scaled, more are repeated after it.
        char fps[64];
        std::snprintf(fps, sizeof fps, "fps=fps=%d/%d", frameRate_.num, frameRate_.den);
        const bool fpsFirst = sourceRate_.num > 0 && sourceRate_.den > 0 && av_cmp_q(frameRate_, sourceRate_) < 0;
        if (fpsFirst) add(fps);
        if (key.rotation == 90) add("transpose=clock");
        else if (key.rotation == 270) add("transpose=cclock");
        else if (key.rotation == 180) add("hflip,vflip");
        const bool turned = key.rotation == 90 || key.rotation == 270;
        const int uprightWidth = turned ? key.height : key.width;
        const int uprightHeight = turned ? key.width : key.height;
        int cropWidth = uprightWidth - plan_.cropLeft - plan_.cropRight;
        int cropHeight = uprightHeight - plan_.cropTop - plan_.cropBottom;
        if (cropWidth <= 0 || cropHeight <= 0) Fail("The crop lies outside the picture");
        if (cropWidth != uprightWidth || cropHeight != uprightHeight) {
            std::snprintf(text, sizeof text, "crop=w=%d:h=%d:x=%d:y=%d:exact=1", cropWidth, cropHeight,
                          plan_.cropLeft, plan_.cropTop);
            add(text);
        }
        if (cropWidth != scaleWidth_ || cropHeight != scaleHeight_) {
            std::snprintf(text, sizeof text, "scale=w=%d:h=%d", scaleWidth_, scaleHeight_);
            add(text);
        }
        if (padLeft_ + padRight_ + padTop_ + padBottom_ > 0) {
            std::snprintf(text, sizeof text, "pad=w=%d:h=%d:x=%d:y=%d:color=0x%06X", videoEncoder_->width,
                          videoEncoder_->height, padLeft_, padTop_, plan_.padColor);
            add(text);
        }
        std::snprintf(text, sizeof text, "setsar=sar=%d/%d:max=255", outputSar_.num, outputSar_.den);
        add(text);
        add(std::string("format=pix_fmts=") + av_get_pix_fmt_name(videoEncoder_->pix_fmt));
        if (!fpsFirst) add(fps);
        videoGraph_ = BuildGraph("buffer", args, "buffersink", chain);
        videoKey_ = key;
    }
    videoEndPts_ = frame->pts + FrameDuration(frame);
    int result = av_buffersrc_add_frame_flags(videoGraph_.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (result < 0) Fail("Cannot filter a picture", result);
    DrainVideoGraph();
}

void Transcoder::DrainVideoGraph() {
    for (;;) {
        int result = av_buffersink_get_frame(videoGraph_.sink, filtered_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) Fail("Cannot filter a picture", result);
        AVRational timeBase = av_buffersink_get_time_base(videoGraph_.sink);
        std::int64_t pts = av_rescale_q(filtered_->pts, timeBase, videoEncoder_->time_base);
        if (pts < 0 || pts <= lastEncodedVideoPts_ ||
            (plan_.durationUs > 0 && av_rescale_q(pts, videoEncoder_->time_base, kMicroseconds) >= plan_.durationUs)) {
            av_frame_unref(filtered_.get());
            continue;
        }
        filtered_->pts = pts;
        lastEncodedVideoPts_ = pts;
        filtered_->pict_type = AV_PICTURE_TYPE_NONE;
        if (previewWanted_.load()) {
            BgrBitmap picture;
            // Shown in its display shape: non-square pixels are widened or narrowed.
            int width = filtered_->width;
            if (outputSar_.num != outputSar_.den) {
                width = static_cast<int>(av_rescale(filtered_->width, outputSar_.num, outputSar_.den));
            }
            if (FrameToBitmap(filtered_.get(), 0, std::max(width, 1), filtered_->height, picture, &previewScale_)) {
                std::lock_guard lock(previewMutex_);
                previewPicture_ = std::move(picture);
                previewReady_ = true;
                previewWanted_.store(false);
            }
        }
        EncodeItem item;
        item.frame = MakeFrame();
        if (!item.frame) Fail("Cannot allocate a picture", AVERROR(ENOMEM));
        av_frame_move_ref(item.frame.get(), filtered_.get());
        if (!filteredPictures_.Push(std::move(item))) throw StageAborted{};
    }
}

void Transcoder::FlushVideoGraph() {
    if (!videoGraph_.graph) return;
    // The last picture lasts its own duration, not 0.
    int result = av_buffersrc_close(videoGraph_.source, videoEndPts_, AV_BUFFERSRC_FLAG_PUSH);
    if (result < 0) Fail("Cannot flush the picture filters", result);
    DrainVideoGraph();
    videoGraph_ = Graph{};
    videoKey_ = VideoSourceKey{};
}

void Transcoder::HandleAudioFrame(AVFrame* frame) {
    MarkProgress();
    if (audioDone_) return;
    const AVStream* stream = input_->streams[inAudio_];
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    std::int64_t durationUs = av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, kMicroseconds);
    std::int64_t timeUs = ts == AV_NOPTS_VALUE ? inputEndUs_ : TimelineUs(ts, stream->time_base);
    inputEndUs_ = std::max(inputEndUs_, timeUs + durationUs);
    if (plan_.durationUs > 0 && timeUs >= plan_.startUs + plan_.durationUs) {
        audioDone_ = true;
        return;
    }
    if (timeUs + durationUs <= plan_.startUs) return;
    frame->pts = timeUs - plan_.startUs;
    SetFrameDuration(frame, durationUs);
    SoundItem item;
    item.frame = MakeFrame();
    if (!item.frame) Fail("Cannot allocate sound", AVERROR(ENOMEM));
    av_frame_move_ref(item.frame.get(), frame);
    item.generation = static_cast<int>(inputIndex_);
    if (!sounds_.Push(std::move(item))) throw StageAborted{};
}

void Transcoder::SendAudioToGraph(AVFrame* frame, const AudioSourceKey& key) {
    if (!audioGraph_.graph || !(key == audioKey_)) {
        if (audioGraph_.graph) FlushAudioGraph();
        ChannelLayoutOwner layout;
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
        std::snprintf(text, sizeof text, ",aresample=%d:async=1:first_pts=%lld", audioEncoder_->sample_rate,
                      static_cast<long long>(audioSamplesQueued_));
        chain += text;
        if (plan_.volumeSet) {
            std::snprintf(text, sizeof text, ",volume=volume=%.6f", plan_.volume);
            chain += text;
        }
        std::snprintf(text, sizeof text, ",aformat=sample_fmts=%s:sample_rates=%d:channel_layouts=%s",
                      av_get_sample_fmt_name(audioEncoder_->sample_fmt), audioEncoder_->sample_rate,
                      LayoutText(audioEncoder_->ch_layout).c_str());
        chain += text;
        audioGraph_ = BuildGraph("abuffer", args, "abuffersink", chain);
        audioKey_ = key;
    }
    audioEndPts_ = frame->pts + FrameDuration(frame);
    int result = av_buffersrc_add_frame_flags(audioGraph_.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (result < 0) Fail("Cannot filter the sound", result);
    DrainAudioGraph();
}

void Transcoder::DrainAudioGraph() {
    for (;;) {
        int result = av_buffersink_get_frame(audioGraph_.sink, filteredSound_.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        if (result < 0) Fail("Cannot filter the sound", result);
        result = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(filteredSound_->extended_data),
                                     filteredSound_->nb_samples);
        if (result < 0) Fail("Cannot buffer the sound", result);
        audioSamplesQueued_ += filteredSound_->nb_samples;
        av_frame_unref(filteredSound_.get());
    }
    EncodeAudioFromFifo(false);
}

void Transcoder::FlushAudioGraph() {
    if (!audioGraph_.graph) return;
    int result = av_buffersrc_close(audioGraph_.source, audioEndPts_, AV_BUFFERSRC_FLAG_PUSH);
    if (result < 0) Fail("Cannot flush the sound filters", result);
    DrainAudioGraph();
    audioGraph_ = Graph{};
    audioKey_ = AudioSourceKey{};
}

void Transcoder::EncodeAudioFromFifo(bool flush) {
    // Encoders with a fixed frame size get exactly that many samples (the last
    // frame may be shorter); the others get pieces of a common size.
    const int frameSize = audioEncoder_->frame_size > 0 ? audioEncoder_->frame_size : 1024;
    for (;;) {
        int available = av_audio_fifo_size(fifo_.get());
        if (available <= 0) return;
        if (available < frameSize && !flush) return;
        const int samples = std::min(available, frameSize);
        FramePtr frame = MakeFrame();
        frame->nb_samples = samples;
        frame->format = audioEncoder_->sample_fmt;
        frame->sample_rate = audioEncoder_->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &audioEncoder_->ch_layout);
        int result = av_frame_get_buffer(frame.get(), 0);
        if (result < 0) Fail("Cannot allocate sound", result);
        result = av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), samples);
        if (result < 0) Fail("Cannot read buffered sound", result);
        frame->pts = audioSamplesSent_;
        audioSamplesSent_ += samples;
        Encode(audioEncoder_.get(), audioOut_, frame.get(), soundPacket_.get());
    }
}

bool Transcoder::AllStreamsDone() const {
    bool videoOpen = videoOut_ != nullptr && inVideo_ >= 0 && !videoDone_;
    bool audioOpen = audioOut_ != nullptr && inAudio_ >= 0 && !audioDone_;
    return !videoOpen && !audioOpen;
}

// Worker thread. False when the task is to end early: a stop, or a failure
// of another stage.
bool Transcoder::ProcessInput() {
    for (;;) {
        if (callbacks_.checkpoint && !callbacks_.checkpoint()) {
            stopRequested_.store(true);
            return false;
        }
        if (aborted_.load()) return false;
        DeliverNotifications();
        if (AllStreamsDone()) break;
        int result = av_read_frame(input_.get(), packet_.get());
        if (result == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (result < 0) {
            if (result != AVERROR_EOF) {
                // A damaged or cut file: convert what could be read.
                av_log(nullptr, AV_LOG_WARNING, "Reading %s stopped: %s\n", inputs_[inputIndex_].path.c_str(),
                       AvErrorText(result).c_str());
            }
            break;
        }
        AVStream* inStream = input_->streams[packet_->stream_index];
        if (packet_->stream_index == inVideo_ && videoOut_ != nullptr) {
            if (videoCopy_) {
                CopyPacket(packet_.get(), inStream, videoOut_, true);
            } else {
                ++videoPacketsRead_;
                DecodePacket(videoDecoder_.get(), packet_.get(), true);
            }
        } else if (packet_->stream_index == inAudio_ && audioOut_ != nullptr) {
            if (audioCopy_) CopyPacket(packet_.get(), inStream, audioOut_, false);
            else DecodePacket(audioDecoder_.get(), packet_.get(), false);
        } else if (packet_->stream_index == inSubtitle_ && subtitleOut_ != nullptr) {
            CopyPacket(packet_.get(), inStream, subtitleOut_, false);
        }
        av_packet_unref(packet_.get());
    }
    // What the decoders still hold.
    if (videoDecoder_) DecodePacket(videoDecoder_.get(), nullptr, true);
    if (audioDecoder_) DecodePacket(audioDecoder_.get(), nullptr, false);
    return true;
}

TranscodeResult Transcoder::Run() {
    TranscodeResult result;
    StartWatchdog();
    try {
        OpenInput(0);
        SetUpOutput();
        result.wroteOutput = true;
        StartStages();
        const std::size_t count = plan_.joinInputs ? inputs_.size() : 1;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                // The next input continues where this one ended.
                offsetUs_ = std::max(inputEndUs_, offsetUs_);
                inputEndUs_ = offsetUs_;
                videoDone_ = audioDone_ = subtitleDone_ = false;
                lastVideoPts_ = std::max(lastVideoPts_, offsetUs_ - 1);
                OpenInput(i);
                if (videoOut_ != nullptr && inVideo_ >= 0) {
                    if (videoCopy_) {
                        if (input_->streams[inVideo_]->codecpar->codec_id != videoOut_->codecpar->codec_id) {
                            Fail("The inputs to join do not have the same video codec");
                        }
                    } else {
                        OpenDecoder(inVideo_, videoDecoder_);
                    }
                }
                if (audioOut_ != nullptr && inAudio_ >= 0) {
                    if (audioCopy_) {
                        if (input_->streams[inAudio_]->codecpar->codec_id != audioOut_->codecpar->codec_id) {
                            Fail("The inputs to join do not have the same audio codec");
                        }
                    } else {
                        OpenDecoder(inAudio_, audioDecoder_);
                    }
                }
                if (videoOut_ == nullptr) inVideo_ = -1;
                if (audioOut_ == nullptr) inAudio_ = -1;
            }
            if (!ProcessInput()) {
                result.stopped = true;
                break;
            }
            if (plan_.joinInputs && inVideo_ < 0) FillPictureGap(offsetUs_, inputEndUs_);
            if (plan_.joinInputs && inAudio_ < 0) FillSoundGap(inputEndUs_);
        }
        if (!result.stopped) {
            // The end of the inputs: the stages drain their filters and
            // encoders and end.
            if (videoEncoder_ && !pictures_.Push(PictureItem{nullptr, 0, 0, true})) result.stopped = true;
            if (audioEncoder_ && !sounds_.Push(SoundItem{nullptr, 0, true})) result.stopped = true;
        } else {
            Abort();
        }
        WaitForStages();
        JoinStages();
        {
            std::lock_guard lock(stageMutex_);
            if (failed_) throw TaskError(failureText_, failureCode_);
        }
        if (stopRequested_.load()) result.stopped = true;
        // Pictures that all failed to decode: the sound alone is no
        // conversion of a video, and the file is left unfinished.
        if (!result.stopped && videoOut_ != nullptr && !videoCopy_ && videoPacketsRead_ > 0 &&
            videoFramesDecoded_ == 0) {
            Fail("The video of " + inputs_[0].path + " cannot be decoded", AVERROR_INVALIDDATA);
        }
        int code = av_write_trailer(output_.get());
        if (code < 0) Fail("Cannot finish " + path_, code);
        if (!result.stopped && packetsWritten_ == 0) Fail("Nothing could be converted from " + inputs_[0].path);
        result.finished = !result.stopped;
        result.wroteVideo = videoOut_ != nullptr;
        result.wroteAudio = audioOut_ != nullptr;
        std::int64_t converted = std::max<std::int64_t>(inputEndUs_ - plan_.startUs, 0);
        if (plan_.durationUs > 0) converted = std::min(converted, plan_.durationUs);
        result.convertedUs = converted;
        result.frameRateNum = frameRate_.num;
        result.frameRateDen = frameRate_.den;
        result.picturesEndUs = picturesEndUs_;
    } catch (const StageAborted&) {
        // The worker's own push found the queues closed: a stage failed or
        // saw the stop.
        Abort();
        JoinStages();
        std::lock_guard lock(stageMutex_);
        if (failed_) {
            result.error = true;
            result.errorCode = failureCode_;
            result.errorText = failureText_;
        } else {
            result.stopped = true;
            if (output_) av_write_trailer(output_.get());
        }
    } catch (const TaskError& error) {
        Abort();
        JoinStages();
        result.error = true;
        result.errorCode = error.code;
        result.errorText = error.what();
    } catch (const std::exception& error) {
        Abort();
        JoinStages();
        result.error = true;
        result.errorText = error.what();
    }
    StopWatchdog();
    {
        // The first failure of any thread is the cause (a stage's, the
        // watchdog's); what the worker met afterwards follows from it.
        std::lock_guard lock(stageMutex_);
        if (failed_) {
            result.error = true;
            result.finished = false;
            result.stopped = false;
            result.errorCode = failureCode_;
            result.errorText = failureText_;
        }
    }
    return result;
}

void Transcoder::StartStages() {
    if (videoEncoder_) {
        stages_.emplace_back([this] { RunStage(&Transcoder::FilterStage); });
        stages_.emplace_back([this] { RunStage(&Transcoder::EncodeStage); });
    }
    if (audioEncoder_) stages_.emplace_back([this] { RunStage(&Transcoder::SoundStage); });
    std::lock_guard lock(stageMutex_);
    runningStages_ = static_cast<int>(stages_.size());
}

// Stage thread: runs one stage; its failure ends the task, and the other
// stages with it.
void Transcoder::RunStage(void (Transcoder::*body)()) {
    const TaskLogScope logScope(callbacks_.log);
    if (callbacks_.stageBegins) callbacks_.stageBegins();
    try {
        (this->*body)();
    } catch (const StageAborted&) {
    } catch (const TaskError& error) {
        RecordFailure(error.code, error.what());
    } catch (const std::exception& error) {
        RecordFailure(0, error.what());
    }
    if (callbacks_.stageEnds) callbacks_.stageEnds();
    std::lock_guard lock(stageMutex_);
    --runningStages_;
    stageEnded_.notify_all();
}

void Transcoder::RecordFailure(int code, const std::string& text) {
    {
        std::lock_guard lock(stageMutex_);
        if (!failed_) {
            failed_ = true;
            failureCode_ = code;
            failureText_ = text;
        }
    }
    Abort();
}

// Any thread: closes every queue, so that each stage ends at its next step.
void Transcoder::Abort() {
    aborted_.store(true);
    pictures_.Close();
    filteredPictures_.Close();
    sounds_.Close();
}

// Stage threads: waits while paused; false (and the queues closed) on a stop.
bool Transcoder::StageCheckpoint() {
    if (callbacks_.checkpoint && !callbacks_.checkpoint()) {
        stopRequested_.store(true);
        Abort();
        return false;
    }
    return !aborted_.load();
}

// Worker thread: waits for the stages to end, reporting progress meanwhile.
void Transcoder::WaitForStages() {
    std::unique_lock lock(stageMutex_);
    while (runningStages_ > 0) {
        stageEnded_.wait_for(lock, std::chrono::milliseconds(100), [this] { return runningStages_ == 0; });
        lock.unlock();
        DeliverNotifications();
        lock.lock();
    }
}

// Worker thread (or the destructor's).
void Transcoder::JoinStages() {
    for (std::thread& stage : stages_) {
        if (stage.joinable()) stage.join();
    }
    stages_.clear();
}

// Worker thread: progress and preview pictures reach the converter from here
// only, so its notifications keep one thread and their order.
void Transcoder::DeliverNotifications() {
    const std::int64_t written = writtenUs_.load();
    if (callbacks_.progress && written != lastProgressUs_ && written > 0) {
        lastProgressUs_ = written;
        callbacks_.progress(written);
    }
    if (!callbacks_.preview) return;
    BgrBitmap picture;
    bool ready = false;
    {
        std::lock_guard lock(previewMutex_);
        if (previewReady_) {
            picture = std::move(previewPicture_);
            previewReady_ = false;
            ready = true;
        }
    }
    if (ready) {
        callbacks_.preview(std::move(picture));
    } else if (videoEncoder_ && !previewWanted_.load() && callbacks_.previewDue && callbacks_.previewDue()) {
        previewWanted_.store(true);
    }
}

// Worker thread.
void Transcoder::StartWatchdog() {
    MarkProgress();
    if (callbacks_.stallLimit.count() <= 0) return;
    watchdog_ = std::thread([this] { WatchForStall(); });
}

// Worker thread (or the destructor's).
void Transcoder::StopWatchdog() {
    if (!watchdog_.joinable()) return;
    {
        std::lock_guard lock(watchMutex_);
        watchEnds_ = true;
    }
    watchWake_.notify_all();
    watchdog_.join();
}

// Watchdog thread.
void Transcoder::WatchForStall() {
    const auto limit = std::chrono::duration_cast<Clock::duration>(callbacks_.stallLimit);
    const auto step = std::min<Clock::duration>(limit / 4, std::chrono::milliseconds(250));
    std::unique_lock lock(watchMutex_);
    while (!watchWake_.wait_for(lock, step, [this] { return watchEnds_; })) {
        if (callbacks_.paused && callbacks_.paused()) {
            MarkProgress();  // time spent paused is no stall
            continue;
        }
        const Clock::time_point last{Clock::duration{progressAt_.load(std::memory_order_relaxed)}};
        if (Clock::now() - last < limit) continue;
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(callbacks_.stallLimit).count();
        const std::string input = inputs_[std::min(watchedInput_.load(), inputs_.size() - 1)].path;
        const std::string text = "The conversion of " + input + " made no progress for " +
                                 std::to_string(std::max(seconds, 1LL)) +
                                 " seconds and was given up: the file may be damaged";
        RecordFailure(AVERROR(ETIMEDOUT), text);
        if (callbacks_.gaveUp) callbacks_.gaveUp(text);
        return;
    }
}

// Filter thread.
void Transcoder::FilterStage() {
    PictureItem item;
    while (pictures_.Pop(item)) {
        if (!StageCheckpoint()) return;
        if (item.end) {
            FlushVideoGraph();
            if (!filteredPictures_.Push(EncodeItem{nullptr, true})) return;
            return;
        }
        FilterPicture(item);
        item.frame.reset();
    }
}

// Encoder thread.
void Transcoder::EncodeStage() {
    EncodeItem item;
    while (filteredPictures_.Pop(item)) {
        if (!StageCheckpoint()) return;
        if (item.end) {
            Encode(videoEncoder_.get(), videoOut_, nullptr, videoPacket_.get());
            return;
        }
        Encode(videoEncoder_.get(), videoOut_, item.frame.get(), videoPacket_.get());
        item.frame.reset();
    }
}

// Sound thread.
void Transcoder::SoundStage() {
    SoundItem item;
    while (sounds_.Pop(item)) {
        if (!StageCheckpoint()) return;
        if (item.end) {
            FlushAudioGraph();
            EncodeAudioFromFifo(true);
            Encode(audioEncoder_.get(), audioOut_, nullptr, soundPacket_.get());
            return;
        }
        if (item.silenceUntilUs >= 0) {
            PadSoundWithSilence(item.silenceUntilUs);
            continue;
        }
        AVFrame* frame = item.frame.get();
        AudioSourceKey key{frame->sample_rate, frame->format, LayoutText(frame->ch_layout), item.generation};
        SendAudioToGraph(frame, key);
        item.frame.reset();
    }
}

}  // namespace

TranscodeResult Transcode(const std::vector<InputPlan>& inputs, const OutputPlan& plan, const std::string& outputPath,
                          TranscodeCallbacks& callbacks) {
    if (inputs.empty()) {
        TranscodeResult result;
        result.error = true;
        result.errorCode = 0;
        result.errorText = "The task has no input";
        return result;
    }
    Transcoder transcoder(inputs, plan, outputPath, callbacks);
    return transcoder.Run();
}

}  // namespace tessary::media
