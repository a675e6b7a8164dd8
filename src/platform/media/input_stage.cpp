/*
 * Reads the inputs of a conversion one at a time and places their pictures, sound and subtitles on
 * the output's timeline in microseconds. Decoded frames go to the pipeline's picture and sound
 * queues, and copied packets are rescaled and written straight to the muxer. Open sets up one
 * input and picks its streams, Route fixes where each stream goes and stops the demuxer from
 * reading the others, and Process reads packets until every routed stream is done or the file
 * ends, then drains the decoders. For a join, ContinueWith starts the next input where the
 * previous one ended through offsetUs_ and endUs_. FillGaps pads an input that has no pictures or
 * no sound, and SendEnd puts an end item on each queue in use.
 */
#include "platform/media/input_stage.h"

#include "platform/media/av_compat.h"
#include "platform/media/muxer.h"
#include "platform/media/picture.h"
#include "platform/media/stream_choice.h"
#include "platform/media/task_log.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <chrono>
#include <thread>

namespace tessary::media {

// The seek asked for the open input, or 0 when none was asked (kNoTime).
std::int64_t InputStage::SeekUs() const {
    return inputs_[index_].seekUs != kNoTime ? inputs_[index_].seekUs : 0;
}

// Container start and seek are removed and the input's place in a join is added; plan_.startUs is
// taken off later. Example: ts 90000 in 1/90000 is 1,000,000 µs, and with startUs_ 0, no seek and
// offsetUs_ 5,000,000 the result is 6,000,000.
std::int64_t InputStage::TimelineUs(std::int64_t ts, AVRational timeBase) const {
    return av_rescale_q(ts, timeBase, kMicroseconds) - startUs_ - SeekUs() + offsetUs_;
}

void InputStage::Open(std::size_t index) {
    index_ = index;
    watchedInput_.store(index);
    const InputPlan& in = inputs_[index];
    // The previous input's decoders and context are released first, so after Open the decoders
    // must be opened again through OpenVideoDecoder or OpenAudioDecoder.
    videoDecoder_.reset();
    audioDecoder_.reset();
    input_.reset();
    // Blocking reads give up once the task is aborted (a stop, a failure,
    // the watchdog).
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) Fail("Cannot open " + in.path, AVERROR(ENOMEM));
    // The callback is set before the file is opened so that the open itself can also be
    // interrupted.
    raw->interrupt_callback = AVIOInterruptCB{&Pipeline::Interrupted, &pipeline_};
    TagContext(raw, log_);
    int result = OpenInputFile(&raw, in.path, in.format);
    if (result < 0) Fail("Cannot open " + in.path, result);
    // input_ takes the context only after a successful open.
    input_.reset(raw);
    result = avformat_find_stream_info(raw, nullptr);
    if (result < 0) Fail("Cannot read the streams of " + in.path, result);

    const InputStreams streams = ChooseInputStreams(raw);
    // noVideo leaves out only the pictures; sound and subtitles are still chosen.
    video_ = in.noVideo ? -1 : streams.video;
    audio_ = streams.audio;
    subtitle_ = streams.subtitle;
    rotation_ = video_ >= 0 ? StreamRotation(raw->streams[video_]) : 0;
    // start_time is in AV_TIME_BASE units, which are microseconds.
    startUs_ = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;

    // With stream index -1 the target is in microseconds, and the range from INT64_MIN lets the
    // seek land at or before it. Example: a container start of 1,400,000 and a seek of 10,000,000
    // give 11,400,000. The exact cut is made later by the timestamp checks.
    if (in.seekUs != kNoTime && in.seekUs > 0) {
        const std::int64_t target = startUs_ + in.seekUs;
        result = avformat_seek_file(raw, -1, INT64_MIN, target, target, 0);
        if (result < 0) {
            // Not seekable: the frames before the start are dropped as they come.
            av_log(nullptr, AV_LOG_WARNING, "Cannot seek %s: %s\n", in.path.c_str(), AvErrorText(result).c_str());
        }
    }
    // Only after Route has been called, as happens for the later inputs of a join, are the unused
    // streams of a newly opened input discarded with the routes already in place.
    if (routed_) DiscardUnused();
}

// Needs a video stream (video_ >= 0), since streams[video_] is read without a check.
VideoSourceFacts InputStage::VideoFacts() const {
    AVStream* stream = input_->streams[video_];
    VideoSourceFacts facts;
    facts.width = stream->codecpar->width;
    facts.height = stream->codecpar->height;
    facts.format = static_cast<AVPixelFormat>(stream->codecpar->format);
    facts.frameRate = av_guess_frame_rate(input_.get(), stream, nullptr);
    facts.sampleAspect = av_guess_sample_aspect_ratio(input_.get(), stream, nullptr);
    facts.rotation = rotation_;
    return facts;
}

void InputStage::OpenDecoder(int streamIndex, CodecContextPtr& decoder) {
    AVStream* stream = input_->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) Fail(std::string("No decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) Fail("Cannot allocate a decoder", AVERROR(ENOMEM));
    TagContext(context.get(), log_);
    // A failed open leaves decoder as it was, because the new context is moved into it only at the
    // end.
    int result = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (result < 0) Fail("Cannot set up the decoder", result);
    // With pkt_timebase set, the decoded frames' timestamps are in the stream's time base, which
    // HandleVideoFrame and HandleAudioFrame rescale.
    context->pkt_timebase = stream->time_base;
    // A thread count of 0 lets FFmpeg choose how many threads to use.
    context->thread_count = 0;
    if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
        context->framerate = av_guess_frame_rate(input_.get(), stream, nullptr);
        LimitPictureSize(context.get());
    }
    result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) Fail(std::string("Cannot open the decoder ") + codec->name, result);
    decoder = std::move(context);
}

void InputStage::OpenVideoDecoder() { OpenDecoder(video_, videoDecoder_); }
void InputStage::OpenAudioDecoder() { OpenDecoder(audio_, audioDecoder_); }

void InputStage::Route(const InputRoutes& routes) {
    routes_ = routes;
    routed_ = true;
    DiscardUnused();
}

// A stream is kept only when it is the chosen one of its kind and has an output; AVDISCARD_ALL
// makes the demuxer skip all the others.
void InputStage::DiscardUnused() {
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        const int s = static_cast<int>(i);
        const bool used = (s == video_ && routes_.videoOut != nullptr) || (s == audio_ && routes_.audioOut != nullptr) ||
                          (s == subtitle_ && routes_.subtitleOut != nullptr);
        input_->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

void InputStage::ContinueWith(std::size_t index) {
    // The new input begins at the latest end seen so far and never earlier than the previous
    // offset. Example: an input that started at 0 and whose last frame ended at 10,000,000 makes
    // offsetUs_ 10,000,000.
    offsetUs_ = std::max(endUs_, offsetUs_);
    endUs_ = offsetUs_;
    videoDone_ = audioDone_ = subtitleDone_ = false;
    // Raising lastVideoPts_ to offset minus 1 lets a picture at exactly the offset through, while
    // times from the previous input are dropped. videoStarted_ and lastDts_ are not reset, so
    // copied streams keep rising across the inputs.
    lastVideoPts_ = std::max(lastVideoPts_, offsetUs_ - 1);
    Open(index);
    if (routes_.videoOut != nullptr && video_ >= 0) {
        // Copied packets go out unchanged, so the codec must match the output stream's; encoded
        // streams need a decoder instead.
        if (routes_.videoCopy) {
            if (input_->streams[video_]->codecpar->codec_id != routes_.videoOut->codecpar->codec_id) {
                Fail("The inputs to join do not have the same video codec");
            }
        } else {
            OpenVideoDecoder();
        }
    }
    if (routes_.audioOut != nullptr && audio_ >= 0) {
        if (routes_.audioCopy) {
            if (input_->streams[audio_]->codecpar->codec_id != routes_.audioOut->codecpar->codec_id) {
                Fail("The inputs to join do not have the same audio codec");
            }
        } else {
            OpenAudioDecoder();
        }
    }
    // A stream without an output is forgotten, so FillGaps treats it as missing.
    if (routes_.videoOut == nullptr) video_ = -1;
    if (routes_.audioOut == nullptr) audio_ = -1;
}

// Subtitles do not count, so reading stops once the routed pictures and sound are done even if
// subtitles remain. With neither routed, Process stops at once.
bool InputStage::AllStreamsDone() const {
    const bool videoOpen = routes_.videoOut != nullptr && video_ >= 0 && !videoDone_;
    const bool audioOpen = routes_.audioOut != nullptr && audio_ >= 0 && !audioDone_;
    return !videoOpen && !audioOpen;
}

bool InputStage::Process(const std::function<void()>& meanwhile) {
    for (;;) {
        // WorkerCheckpoint is the only path that returns false; a read error ends the loop like
        // the end of the file.
        if (!pipeline_.WorkerCheckpoint()) return false;
        meanwhile();
        if (AllStreamsDone()) break;
        const int result = av_read_frame(input_.get(), packet_.get());
        // EAGAIN means no data yet, so the loop waits 5 ms and tries again.
        if (result == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (result < 0) {
            if (result != AVERROR_EOF) {
                // A damaged or cut file: convert what could be read.
                av_log(nullptr, AV_LOG_WARNING, "Reading %s stopped: %s\n", Path().c_str(), AvErrorText(result).c_str());
            }
            break;
        }
        AVStream* inStream = input_->streams[packet_->stream_index];
        if (packet_->stream_index == video_ && routes_.videoOut != nullptr) {
            if (routes_.videoCopy) {
                CopyPacket(packet_.get(), inStream, routes_.videoOut, true);
            } else {
                // Counted for NoPictureDecoded.
                ++videoPacketsRead_;
                DecodePacket(videoDecoder_.get(), packet_.get(), true);
            }
        } else if (packet_->stream_index == audio_ && routes_.audioOut != nullptr) {
            if (routes_.audioCopy) CopyPacket(packet_.get(), inStream, routes_.audioOut, false);
            else DecodePacket(audioDecoder_.get(), packet_.get(), false);
        } else if (packet_->stream_index == subtitle_ && routes_.subtitleOut != nullptr) {
            CopyPacket(packet_.get(), inStream, routes_.subtitleOut, false);
        }
        // The packet is released after every read, including those of streams nobody uses, so
        // packet_ can be reused.
        av_packet_unref(packet_.get());
    }
    // What the decoders still hold.
    if (videoDecoder_) DecodePacket(videoDecoder_.get(), nullptr, true);
    if (audioDecoder_) DecodePacket(audioDecoder_.get(), nullptr, false);
    return true;
}

void InputStage::DecodePacket(AVCodecContext* decoder, const AVPacket* packet, bool video) {
    int result = avcodec_send_packet(decoder, packet);
    // AVERROR_EOF comes back when a drained decoder gets another packet; it is not an error here,
    // and the loop below still collects what is left.
    if (result < 0 && result != AVERROR_EOF) {
        // A damaged packet: leave it out and go on.
        av_log(nullptr, AV_LOG_WARNING, "Cannot decode a packet of %s: %s\n", Path().c_str(),
               AvErrorText(result).c_str());
        return;
    }
    for (;;) {
        result = avcodec_receive_frame(decoder, decoded_.get());
        // EAGAIN means the decoder needs more input, and AVERROR_EOF means it is drained.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) {
            av_log(nullptr, AV_LOG_WARNING, "Cannot decode %s: %s\n", Path().c_str(), AvErrorText(result).c_str());
            return;
        }
        if (video) {
            ++videoFramesDecoded_;
            HandleVideoFrame(decoded_.get());
        } else {
            HandleAudioFrame(decoded_.get());
        }
        // The Handle methods usually move the data out, so this unref often has nothing left to
        // release.
        av_frame_unref(decoded_.get());
    }
}

void InputStage::HandleVideoFrame(AVFrame* frame) {
    // Progress is marked before the done check, so the watchdog sees work even while frames are
    // being dropped.
    pipeline_.watchdog.MarkProgress();
    if (videoDone_) return;
    const AVStream* stream = input_->streams[video_];
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    std::int64_t timeUs;
    if (ts == AV_NOPTS_VALUE) {
        // No time at all: right after the previous picture.
        timeUs = lastVideoPts_ == INT64_MIN ? offsetUs_ : endUs_;
    } else {
        timeUs = TimelineUs(ts, stream->time_base);
    }
    // A picture without a duration lasts one frame at the output's rate. Example: 25/1 inverted is
    // 1/25, and 1 unit of that is 40,000 µs.
    const std::int64_t durationUs = FrameDuration(frame) > 0
                                        ? av_rescale_q(FrameDuration(frame), stream->time_base, kMicroseconds)
                                        : av_rescale_q(1, av_inv_q(routes_.video.frameRate), kMicroseconds);
    // The ends are updated before the window checks, so the picture that closes the window still
    // counts toward EndUs and PicturesEndUs.
    endUs_ = std::max(endUs_, timeUs + durationUs);
    picturesEndUs_ = std::max(picturesEndUs_, timeUs + durationUs);
    // Example: with startUs 2,000,000 and durationUs 3,000,000, a picture at 4,960,000 is kept,
    // and one at 5,000,000 ends the video.
    if (plan_.durationUs > 0 && timeUs >= plan_.startUs + plan_.durationUs) {
        videoDone_ = true;
        return;
    }
    // Pictures that end before the start never reach the filters.
    if (timeUs + durationUs <= plan_.startUs) return;
    // Times that repeat or go back are dropped, so the filters see pts that strictly rise.
    if (timeUs <= lastVideoPts_) return;  // a time that goes back
    lastVideoPts_ = timeUs;
    // The filters see the output's timeline: 0 is where the output starts.
    frame->pts = timeUs - plan_.startUs;
    SetFrameDuration(frame, durationUs);

    PictureItem item;
    item.frame = MakeFrame();
    if (!item.frame) Fail("Cannot allocate a picture", AVERROR(ENOMEM));
    // The data moves to the new item, leaving frame empty for the decoder's next output.
    av_frame_move_ref(item.frame.get(), frame);
    item.rotation = rotation_;
    // generation is the input's index within the join.
    item.generation = static_cast<int>(index_);
    // A failed Push means the queue was closed; StageAborted unwinds the stage.
    if (!pipeline_.pictures.Push(std::move(item))) throw StageAborted{};
}

void InputStage::HandleAudioFrame(AVFrame* frame) {
    pipeline_.watchdog.MarkProgress();
    if (audioDone_) return;
    const AVStream* stream = input_->streams[audio_];
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    // The duration comes from the sample count. Example: 1024 samples at 48000 Hz give 21,333 µs,
    // rounded to nearest.
    const std::int64_t durationUs = av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, kMicroseconds);
    // Untimed sound goes at endUs_. Unlike pictures, sound whose time goes back is not dropped.
    const std::int64_t timeUs = ts == AV_NOPTS_VALUE ? endUs_ : TimelineUs(ts, stream->time_base);
    endUs_ = std::max(endUs_, timeUs + durationUs);
    if (plan_.durationUs > 0 && timeUs >= plan_.startUs + plan_.durationUs) {
        audioDone_ = true;
        return;
    }
    // Sound that overlaps the start is passed whole, with a negative pts.
    if (timeUs + durationUs <= plan_.startUs) return;
    frame->pts = timeUs - plan_.startUs;
    SetFrameDuration(frame, durationUs);
    SoundItem item;
    item.frame = MakeFrame();
    if (!item.frame) Fail("Cannot allocate sound", AVERROR(ENOMEM));
    av_frame_move_ref(item.frame.get(), frame);
    item.generation = static_cast<int>(index_);
    if (!pipeline_.sounds.Push(std::move(item))) throw StageAborted{};
}

void InputStage::CopyPacket(AVPacket* packet, AVStream* inStream, AVStream* outStream, bool video) {
    pipeline_.watchdog.MarkProgress();
    // The slots are 0 for video, 1 for audio and 2 for subtitles; each has its own done flag and
    // last dts.
    const int slot = video ? 0 : (outStream == routes_.audioOut ? 1 : 2);
    bool& done = video ? videoDone_ : (slot == 1 ? audioDone_ : subtitleDone_);
    if (done) return;
    const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // Untimed video packets are dropped until a key frame has been written; after that, and for
    // the other streams, they are passed on untimed.
    if (ts == AV_NOPTS_VALUE) {
        if (!video || videoStarted_) {
            // No time: keep the order, written right after the last one.
            packet->pts = packet->dts = AV_NOPTS_VALUE;
        } else {
            return;
        }
    }
    const std::int64_t timeUs = ts != AV_NOPTS_VALUE ? TimelineUs(ts, inStream->time_base) : 0;
    if (ts != AV_NOPTS_VALUE) {
        const std::int64_t endUs =
            timeUs + av_rescale_q(std::max<std::int64_t>(packet->duration, 0), inStream->time_base, kMicroseconds);
        endUs_ = std::max(endUs_, endUs);
        if (plan_.durationUs > 0 && timeUs >= plan_.startUs + plan_.durationUs) {
            done = true;
            return;
        }
        // Unlike decoded frames, a copied packet that starts before the output's start is dropped
        // even if it overlaps it.
        if (timeUs < plan_.startUs) return;
    }
    if (video && !videoStarted_) {
        // A copied video starts at a key frame.
        if (!(packet->flags & AV_PKT_FLAG_KEY)) return;
        videoStarted_ = true;
    }
    // Shift from the input's time to the output's.
    const std::int64_t shiftUs = startUs_ + SeekUs() + plan_.startUs - offsetUs_;
    const std::int64_t shift = av_rescale_q(shiftUs, kMicroseconds, outStream->time_base);
    // AV_ROUND_PASS_MINMAX leaves INT64_MIN and INT64_MAX, such as AV_NOPTS_VALUE, as they are.
    const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
    if (packet->pts != AV_NOPTS_VALUE) {
        packet->pts = av_rescale_q_rnd(packet->pts, inStream->time_base, outStream->time_base, rounding) - shift;
    }
    if (packet->dts != AV_NOPTS_VALUE) {
        packet->dts = av_rescale_q_rnd(packet->dts, inStream->time_base, outStream->time_base, rounding) - shift;
    }
    packet->duration = av_rescale_q(packet->duration, inStream->time_base, outStream->time_base);
    std::int64_t& last = lastDts_[slot];
    // The dts must rise strictly on each output stream, so a repeated or earlier one becomes last
    // + 1, and pts is raised so it is never below dts. Example: last 1000, dts 1000 and pts 999
    // become dts 1001 and pts 1001.
    if (packet->dts != AV_NOPTS_VALUE && last != INT64_MIN && packet->dts <= last) {
        const std::int64_t fixed = last + 1;
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < fixed) packet->pts = fixed;
        packet->dts = fixed;
    }
    if (packet->dts != AV_NOPTS_VALUE) last = packet->dts;
    // The input's byte position means nothing in the output.
    packet->pos = -1;
    muxer_.Write(packet, outStream);
}

void InputStage::FillGaps() {
    // Only inputs that are joined are padded; video_ or audio_ below 0 means the input has no
    // stream of that kind or no route for it.
    if (!plan_.joinInputs) return;
    if (video_ < 0) FillPictureGap(offsetUs_, endUs_);
    if (audio_ < 0) FillSoundGap(endUs_);
}

// Black pictures on the output's timeline from fromUs to toUs: a joined input
// without a picture keeps its place, so the pictures of the inputs after it
// stay in step with their sound.
void InputStage::FillPictureGap(std::int64_t fromUs, std::int64_t toUs) {
    // Nothing is painted when the pictures are copied or unused, when the video is done, or when
    // the gap is empty.
    if (routes_.videoOut == nullptr || routes_.videoCopy || videoDone_ || toUs <= fromUs) return;
    const VideoEncoderSettings& video = routes_.video;
    FramePtr black = MakeFrame();
    black->width = video.scaleWidth;
    black->height = video.scaleHeight;
    black->format = video.format;
    int result = av_frame_get_buffer(black.get(), 0);
    if (result < 0) Fail("Cannot allocate a picture", result);
    // av_image_fill_black takes ptrdiff_t line sizes, while the frame holds int ones.
    ptrdiff_t lines[4] = {};
    for (int i = 0; i < 4; ++i) lines[i] = black->linesize[i];
    result = av_image_fill_black(black->data, lines, video.format, AVCOL_RANGE_MPEG, black->width, black->height);
    if (result < 0) Fail("Cannot paint a black picture", result);
    // One black frame covers the whole gap through its duration.
    black->pts = fromUs - plan_.startUs;
    SetFrameDuration(black.get(), toUs - fromUs);
    black->sample_aspect_ratio = video.sampleAspect;
    // Raising lastVideoPts_ keeps later pictures from being placed before the black.
    lastVideoPts_ = std::max(lastVideoPts_, fromUs);
    // The filters are the filter thread's: the black goes there like any picture.
    PictureItem item;
    item.frame = std::move(black);
    item.generation = static_cast<int>(index_);
    item.filler = true;
    if (!pipeline_.pictures.Push(std::move(item))) throw StageAborted{};
}

// Silence up to toUs on the output's timeline: a joined input without sound
// keeps its place in the sound, wherever it stands (also last, where no later
// sound would close the gap), so that sound and picture end together.
void InputStage::FillSoundGap(std::int64_t toUs) {
    // Silence is sent only when a sound stage encodes the sound.
    if (!routes_.audioEncoded || audioDone_) return;
    SoundItem item;
    item.generation = static_cast<int>(index_);
    item.silenceUntilUs = toUs - plan_.startUs;
    if (!pipeline_.sounds.Push(std::move(item))) throw StageAborted{};
}

bool InputStage::SendEnd() {
    bool open = true;
    if (routes_.videoOut != nullptr && !routes_.videoCopy) {
        // The Push is on the left of &&, so each end item is pushed even when an earlier push
        // failed.
        open = pipeline_.pictures.Push(PictureItem{nullptr, 0, 0, true}) && open;
    }
    if (routes_.audioEncoded) open = pipeline_.sounds.Push(SoundItem{nullptr, 0, true}) && open;
    return open;
}

}  // namespace tessary::media

