#pragma once

// Internal to the media layer: the sound side of a conversion task, on the
// sound thread: the sound filters (cut, resample, volume, format), a buffer
// that cuts the sound into the encoder's frame size, the encoder.

#include "platform/media/av_util.h"
#include "platform/media/encoder_settings.h"
#include "platform/media/pipeline.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <cstdint>
#include <string>

namespace tessary::media {

class Muxer;
class TaskLog;

// Worker thread, before the stages start: the sound encoder opened with the
// settings chosen for the source stream par. Throws a TaskError when it
// cannot be opened.
CodecContextPtr OpenAudioEncoder(const AVCodec* codec, const AVCodecParameters* par, const OutputPlan& plan,
                                 const std::string& containerName, bool globalHeader, TaskLog* log);

// What a filter graph was built for; a frame that differs rebuilds it.
struct AudioSourceKey {
    int sampleRate = 0, format = -1;
    std::string layout;
    int generation = -1;
    bool operator==(const AudioSourceKey& o) const {
        return sampleRate == o.sampleRate && format == o.format && layout == o.layout && generation == o.generation;
    }
};

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// Sound thread: takes the pipeline's sound queue to the end. Made on the
// worker thread before the stage starts; afterwards only the sound thread
// touches it.
class AudioStage {
public:
    AudioStage(CodecContextPtr encoder, AVStream* stream, const OutputPlan& plan, Pipeline& pipeline, Muxer& muxer);
    AudioStage(const AudioStage&) = delete;
    AudioStage& operator=(const AudioStage&) = delete;

    void Run();

private:
    void Send(AVFrame* frame, const AudioSourceKey& key);
    void Drain();
    void Flush();
    void PadWithSilence(std::int64_t untilUs);
    void EncodeFromFifo(bool flush);

    CodecContextPtr encoder_;
    AVStream* stream_;
    const OutputPlan& plan_;
    Pipeline& pipeline_;
    Muxer& muxer_;

    Graph graph_;
    AudioSourceKey key_;
    std::int64_t endPts_ = 0;          // end of the last sound given to the graph (output timeline)
    AudioFifoPtr fifo_;
    std::int64_t samplesQueued_ = 0;   // samples that entered the fifo
    std::int64_t samplesSent_ = 0;     // samples given to the encoder
    FramePtr filtered_ = MakeFrame();
    PacketPtr packet_ = MakePacket();
};

// A channel layout's name as the filters take it.
std::string LayoutText(const AVChannelLayout& layout);

}  // namespace tessary::media
