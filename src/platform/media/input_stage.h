#pragma once

// Internal to the media layer: the input side of a conversion task, on the
// worker thread. It opens the inputs one after another, reads their packets,
// decodes them, puts pictures and sound on the output's timeline and hands
// them to the pipeline's queues; copied streams go straight to the muxer.

#include "platform/media/av_util.h"
#include "platform/media/encoder_settings.h"
#include "platform/media/pipeline.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace tessary::media {

class Muxer;
class TaskLog;

// Where the streams of the inputs go, decided when the output is set up.
struct InputRoutes {
    AVStream* videoOut = nullptr;  // null: the pictures are not used
    AVStream* audioOut = nullptr;
    AVStream* subtitleOut = nullptr;
    bool videoCopy = false;
    bool audioCopy = false;
    bool audioEncoded = false;     // a sound stage takes the sound (and silence)
    // Of encoded pictures: the output's rate (the duration of a picture that
    // states none) and the filler of an input without pictures.
    VideoEncoderSettings video;
};

class InputStage {
public:
    InputStage(const std::vector<InputPlan>& inputs, const OutputPlan& plan, Pipeline& pipeline, Muxer& muxer,
               TaskLog* log)
        : inputs_(inputs), plan_(plan), pipeline_(pipeline), muxer_(muxer), log_(log) {}
    InputStage(const InputStage&) = delete;
    InputStage& operator=(const InputStage&) = delete;

    // Opens input index and finds its streams. Throws a TaskError.
    void Open(std::size_t index);
    // Of the open input.
    bool HasVideo() const { return video_ >= 0; }
    bool HasAudio() const { return audio_ >= 0; }
    bool HasSubtitles() const { return subtitle_ >= 0; }
    const AVStream* VideoStream() const { return input_->streams[video_]; }
    const AVStream* AudioStream() const { return input_->streams[audio_]; }
    const AVStream* SubtitleStream() const { return input_->streams[subtitle_]; }
    VideoSourceFacts VideoFacts() const;
    const std::string& Path() const { return inputs_[index_].path; }
    void OpenVideoDecoder();
    void OpenAudioDecoder();
    // The sound of the open input is left out.
    void DropAudio() { audio_ = -1; }
    // From now on the streams go where routes says; streams nobody takes are
    // not demuxed.
    void Route(const InputRoutes& routes);

    // Opens input index of a join, which continues where the one before
    // ended. Throws a TaskError.
    void ContinueWith(std::size_t index);
    // Reads and decodes the open input to its end (or the output's).
    // meanwhile runs between packets. False when the task is to end early:
    // a stop, or a failure of another stage.
    bool Process(const std::function<void()>& meanwhile);
    // A joined input without pictures or sound keeps its place in them.
    void FillGaps();
    // The end of the inputs: the stages drain and end. False when the
    // queues were closed.
    bool SendEnd();

    // Any thread: the input being read, for the watchdog's text.
    std::size_t WatchedInput() const { return watchedInput_.load(); }
    // After the run.
    std::int64_t EndUs() const { return endUs_; }
    std::int64_t PicturesEndUs() const { return picturesEndUs_; }
    // Pictures were read but none could be decoded.
    bool NoPictureDecoded() const { return videoPacketsRead_ > 0 && videoFramesDecoded_ == 0; }

private:
    void OpenDecoder(int streamIndex, CodecContextPtr& decoder);
    void DiscardUnused();
    bool AllStreamsDone() const;
    void DecodePacket(AVCodecContext* decoder, const AVPacket* packet, bool video);
    void HandleVideoFrame(AVFrame* frame);
    void HandleAudioFrame(AVFrame* frame);
    void CopyPacket(AVPacket* packet, AVStream* inStream, AVStream* outStream, bool video);
    std::int64_t TimelineUs(std::int64_t ts, AVRational timeBase) const;
    std::int64_t SeekUs() const;
    void FillPictureGap(std::int64_t fromUs, std::int64_t toUs);
    void FillSoundGap(std::int64_t toUs);

    const std::vector<InputPlan>& inputs_;
    const OutputPlan& plan_;
    Pipeline& pipeline_;
    Muxer& muxer_;
    TaskLog* log_;
    InputRoutes routes_;
    bool routed_ = false;

    std::size_t index_ = 0;
    std::atomic<std::size_t> watchedInput_{0};  // index_ for the watchdog
    InputContextPtr input_;
    int video_ = -1, audio_ = -1, subtitle_ = -1;
    int rotation_ = 0;
    std::int64_t startUs_ = 0;          // container start time
    std::int64_t offsetUs_ = 0;         // where this input begins on the output timeline
    std::int64_t endUs_ = 0;            // latest end seen on the timeline
    std::int64_t picturesEndUs_ = -1;   // latest end of a decoded picture on the timeline
    std::int64_t lastVideoPts_ = INT64_MIN;
    CodecContextPtr videoDecoder_, audioDecoder_;
    PacketPtr packet_ = MakePacket();
    FramePtr decoded_ = MakeFrame();

    bool videoDone_ = false, audioDone_ = false, subtitleDone_ = false;
    bool videoStarted_ = false;  // stream copy: a key frame has been written
    std::int64_t lastDts_[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    std::int64_t videoPacketsRead_ = 0;    // packets given to the video decoder
    std::int64_t videoFramesDecoded_ = 0;  // pictures it gave back
};

}  // namespace tessary::media
