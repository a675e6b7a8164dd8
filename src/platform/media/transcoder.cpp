#include "platform/media/transcoder.h"

#include "platform/media/audio_stage.h"
#include "platform/media/input_stage.h"
#include "platform/media/muxer.h"
#include "platform/media/pipeline.h"
#include "platform/media/stream_choice.h"
#include "platform/media/task_log.h"
#include "platform/media/video_stage.h"

#include <algorithm>
#include <memory>

namespace tessary::media {

namespace {

// The pipeline of one task on the worker thread: sets up the output and the
// stages, feeds the inputs through them, and ends the file.
class Transcoder {
public:
    Transcoder(const std::vector<InputPlan>& inputs, const OutputPlan& plan, const std::string& path,
               TranscodeCallbacks& callbacks)
        : inputs_(inputs),
          plan_(plan),
          callbacks_(callbacks),
          pipeline_(callbacks),
          muxer_(path, pipeline_.watchdog),
          input_(inputs, plan, pipeline_, muxer_, callbacks.log),
          path_(path) {}
    ~Transcoder() {
        // The stages use the muxer and their own objects: they end first.
        pipeline_.Abort();
        pipeline_.Join();
        pipeline_.watchdog.Stop();
    }
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    TranscodeResult Run();

private:
    void SetUpOutput();
    void SetUpVideoEncoder();
    void SetUpAudioEncoder(const AVCodecParameters* par);
    void SetUpVideoFromLaterInput();
    void SetUpAudioFromLaterInput();
    void StartStages();
    void DeliverNotifications();
    void Stalled();
    void EndStages(TranscodeResult& result);

    const std::vector<InputPlan>& inputs_;
    const OutputPlan& plan_;
    TranscodeCallbacks& callbacks_;
    Pipeline pipeline_;
    Muxer muxer_;
    InputStage input_;
    const std::string& path_;

    // Set up before the stages start; the stage objects then belong to
    // their threads.
    InputRoutes routes_;
    OpenedVideoEncoder videoEncoder_;
    CodecContextPtr audioEncoder_;
    std::unique_ptr<VideoFilterStage> filterStage_;
    std::unique_ptr<VideoEncodeStage> encodeStage_;
    std::unique_ptr<AudioStage> soundStage_;

    std::int64_t lastProgressUs_ = -1;  // worker thread: last time reported
};

void Transcoder::SetUpVideoEncoder() {
    videoEncoder_ = OpenVideoEncoder(plan_.video.encoder, input_.VideoFacts(), plan_, muxer_.GlobalHeader(),
                                     callbacks_.log);
    AVStream* stream = muxer_.AddEncodedStream(videoEncoder_.context.get(), "video");
    if (plan_.videoTag != 0) stream->codecpar->codec_tag = plan_.videoTag;
    stream->avg_frame_rate = videoEncoder_.settings.frameRate;
    stream->r_frame_rate = videoEncoder_.settings.frameRate;
    stream->sample_aspect_ratio = videoEncoder_.settings.sampleAspect;
    routes_.videoOut = stream;
    routes_.video = videoEncoder_.settings;
}

void Transcoder::SetUpAudioEncoder(const AVCodecParameters* par) {
    audioEncoder_ = OpenAudioEncoder(plan_.audio.encoder, par, plan_, muxer_.FormatName(), muxer_.GlobalHeader(),
                                     callbacks_.log);
    routes_.audioOut = muxer_.AddEncodedStream(audioEncoder_.get(), "audio");
    routes_.audioEncoded = true;
}

// A join whose first input has no sound (a video without sound among the
// parts): the sound stream is made after the first input that has one, and
// is silent until then.
void Transcoder::SetUpAudioFromLaterInput() {
    for (std::size_t i = 1; i < inputs_.size(); ++i) {
        if (!inputs_[i].hasAudio) continue;
        // The task's stop and watchdog give this read up as they do the task's own.
        AVFormatContext* raw = avformat_alloc_context();
        if (raw != nullptr) raw->interrupt_callback = AVIOInterruptCB{&Pipeline::Interrupted, &pipeline_};
        if (OpenInputFile(&raw, inputs_[i].path, inputs_[i].format) < 0) continue;
        InputContextPtr other(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0) continue;
        const int stream = ChooseInputStreams(raw).audio;
        if (stream < 0) continue;
        if (plan_.audio.copy) {
            routes_.audioOut = muxer_.AddCopyStream(raw->streams[stream]);
            routes_.audioCopy = true;
        } else {
            SetUpAudioEncoder(raw->streams[stream]->codecpar);
        }
        return;
    }
}

// A join whose first input has no picture (a sound file among video parts):
// the video encoder is set up from the first input that has a picture, and
// the inputs without one show black. The first input is open again
// afterwards.
void Transcoder::SetUpVideoFromLaterInput() {
    for (std::size_t i = 1; i < inputs_.size(); ++i) {
        if (!inputs_[i].hasVideo) continue;
        try {
            input_.Open(i);
        } catch (const TaskError&) {
            continue;
        }
        if (!input_.HasVideo()) continue;
        SetUpVideoEncoder();
        break;
    }
    input_.Open(0);
}

void Transcoder::SetUpOutput() {
    muxer_.Create(plan_.muxer, callbacks_.log);
    if (input_.HasVideo() && !plan_.noVideo) {
        if (plan_.video.copy) {
            routes_.videoOut = muxer_.AddCopyStream(input_.VideoStream());
            routes_.videoCopy = true;
        } else {
            // An output that takes video and a source whose pictures cannot be
            // decoded: the task fails rather than passing off the sound alone
            // as the conversion.
            try {
                input_.OpenVideoDecoder();
            } catch (const TaskError& error) {
                throw TaskError("The video of " + input_.Path() + " cannot be decoded: " + error.what(), error.code);
            }
            SetUpVideoEncoder();
        }
    } else if (!input_.HasVideo() && !plan_.noVideo && plan_.joinInputs && !plan_.video.copy) {
        SetUpVideoFromLaterInput();
    }
    if (input_.HasAudio() && !plan_.noAudio) {
        if (plan_.audio.copy) {
            routes_.audioOut = muxer_.AddCopyStream(input_.AudioStream());
            routes_.audioCopy = true;
        } else {
            bool usable = true;
            try {
                input_.OpenAudioDecoder();
            } catch (const TaskError& error) {
                if (routes_.videoOut == nullptr) throw;
                av_log(nullptr, AV_LOG_WARNING, "%s; the output gets no sound\n", error.what());
                usable = false;
                input_.DropAudio();
            }
            if (usable) SetUpAudioEncoder(input_.AudioStream()->codecpar);
        }
    } else if (!input_.HasAudio() && !plan_.noAudio && plan_.joinInputs) {
        SetUpAudioFromLaterInput();
    }
    if (input_.HasSubtitles() && !plan_.noSubtitles &&
        avformat_query_codec(plan_.muxer, input_.SubtitleStream()->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
        routes_.subtitleOut = muxer_.AddCopyStream(input_.SubtitleStream());
    }
    if (routes_.videoOut == nullptr && routes_.audioOut == nullptr) Fail("The input has no stream this output can take");
    input_.Route(routes_);
    muxer_.WriteHeader(plan_);
}

void Transcoder::StartStages() {
    if (videoEncoder_.context) {
        const AVRational timeBase = videoEncoder_.context->time_base;
        filterStage_ = std::make_unique<VideoFilterStage>(plan_, videoEncoder_.settings, timeBase, pipeline_,
                                                          callbacks_.hook);
        encodeStage_ = std::make_unique<VideoEncodeStage>(std::move(videoEncoder_.context), routes_.videoOut,
                                                          pipeline_, muxer_);
    }
    if (audioEncoder_) {
        soundStage_ = std::make_unique<AudioStage>(std::move(audioEncoder_), routes_.audioOut, plan_, pipeline_, muxer_);
    }
    if (filterStage_) {
        pipeline_.StartStage([stage = filterStage_.get()] { stage->Run(); });
        pipeline_.StartStage([stage = encodeStage_.get()] { stage->Run(); });
    }
    if (soundStage_) pipeline_.StartStage([stage = soundStage_.get()] { stage->Run(); });
}

// Worker thread: progress and preview pictures reach the converter from here
// only, so its notifications keep one thread and their order.
void Transcoder::DeliverNotifications() {
    const std::int64_t written = muxer_.WrittenUs();
    if (callbacks_.progress && written != lastProgressUs_ && written > 0) {
        lastProgressUs_ = written;
        callbacks_.progress(written);
    }
    if (!callbacks_.preview) return;
    BgrBitmap picture;
    if (pipeline_.preview.Take(picture)) {
        callbacks_.preview(std::move(picture));
    } else if (filterStage_ && !pipeline_.preview.Wanted() && callbacks_.previewDue && callbacks_.previewDue()) {
        pipeline_.preview.Want();
    }
}

// Watchdog thread.
void Transcoder::Stalled() {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(callbacks_.stallLimit).count();
    const std::string input = inputs_[std::min(input_.WatchedInput(), inputs_.size() - 1)].path;
    const std::string text = "The conversion of " + input + " made no progress for " +
                             std::to_string(std::max(seconds, 1LL)) +
                             " seconds and was given up: the file may be damaged";
    pipeline_.RecordFailure(AVERROR(ETIMEDOUT), text);
    if (callbacks_.gaveUp) callbacks_.gaveUp(text);
}

TranscodeResult Transcoder::Run() {
    TranscodeResult result;
    pipeline_.watchdog.Start(callbacks_.stallLimit, callbacks_.paused, [this] { Stalled(); });
    const auto meanwhile = [this] { DeliverNotifications(); };
    try {
        input_.Open(0);
        SetUpOutput();
        result.wroteOutput = true;
        StartStages();
        const std::size_t count = plan_.joinInputs ? inputs_.size() : 1;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) input_.ContinueWith(i);
            if (!input_.Process(meanwhile)) {
                result.stopped = true;
                break;
            }
            input_.FillGaps();
        }
        if (!result.stopped) {
            // The end of the inputs: the stages drain their filters and
            // encoders and end.
            if (!input_.SendEnd()) result.stopped = true;
        } else {
            pipeline_.Abort();
        }
        pipeline_.WaitForStages(meanwhile);
        pipeline_.Join();
        int code = 0;
        std::string text;
        if (pipeline_.Failure(code, text)) throw TaskError(text, code);
        if (pipeline_.StopRequested()) result.stopped = true;
        // Pictures that all failed to decode: the sound alone is no
        // conversion of a video, and the file is left unfinished.
        if (!result.stopped && routes_.videoOut != nullptr && !routes_.videoCopy && input_.NoPictureDecoded()) {
            Fail("The video of " + inputs_[0].path + " cannot be decoded", AVERROR_INVALIDDATA);
        }
        muxer_.WriteTrailer();
        if (!result.stopped && muxer_.PacketsWritten() == 0) Fail("Nothing could be converted from " + inputs_[0].path);
        result.finished = !result.stopped;
        result.wroteVideo = routes_.videoOut != nullptr;
        result.wroteAudio = routes_.audioOut != nullptr;
        std::int64_t converted = std::max<std::int64_t>(input_.EndUs() - plan_.startUs, 0);
        if (plan_.durationUs > 0) converted = std::min(converted, plan_.durationUs);
        result.convertedUs = converted;
        result.frameRateNum = routes_.video.frameRate.num;
        result.frameRateDen = routes_.video.frameRate.den;
        result.picturesEndUs = input_.PicturesEndUs();
    } catch (const StageAborted&) {
        // The worker's own push found the queues closed: a stage failed
        // (its failure is the task's, below) or saw the stop.
        pipeline_.Abort();
        pipeline_.Join();
        if (!pipeline_.Failed()) {
            result.stopped = true;
            muxer_.WriteTrailerQuietly();
        }
    } catch (const TaskError& error) {
        pipeline_.Abort();
        pipeline_.Join();
        result.error = true;
        result.errorCode = error.code;
        result.errorText = error.what();
    } catch (const std::exception& error) {
        pipeline_.Abort();
        pipeline_.Join();
        result.error = true;
        result.errorText = error.what();
    }
    pipeline_.watchdog.Stop();
    result.headerBytes = muxer_.HeaderBytes();
    // The first failure of any thread is the cause (a stage's, the
    // watchdog's); what the worker met afterwards follows from it.
    int code = 0;
    std::string text;
    if (pipeline_.Failure(code, text)) {
        result.error = true;
        result.finished = false;
        result.stopped = false;
        result.errorCode = code;
        result.errorText = text;
    }
    return result;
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
