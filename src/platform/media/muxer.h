#pragma once

// Internal to the media layer: the output file of one conversion task. The
// worker thread sets it up (streams, header) before the stages start; then
// every stage that has packets writes them through it, one at a time.

#include "platform/media/av_util.h"
#include "platform/media/plan.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tessary::media {

class TaskLog;
class Watchdog;

class Muxer {
public:
    Muxer(const std::string& path, Watchdog& watchdog) : path_(path), watchdog_(watchdog) {}
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;

    // Worker thread, before the stages start. Everything here throws a
    // TaskError on failure.
    void Create(const AVOutputFormat* muxer, TaskLog* log);
    bool Created() const { return output_ != nullptr; }
    bool GlobalHeader() const { return (output_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }
    const char* FormatName() const { return output_->oformat->name; }
    // A stream that copies inStream's packets.
    AVStream* AddCopyStream(const AVStream* inStream);
    // A stream for what encoder makes.
    AVStream* AddEncodedStream(const AVCodecContext* encoder, const char* what);
    void WriteHeader(const OutputPlan& plan);
    // Worker thread: the file's length once its header was written; -1
    // before, or for a container that writes no file of its own.
    std::int64_t HeaderBytes() const { return headerBytes_; }

    // Any stage thread: writes one packet (in stream's time base).
    void Write(AVPacket* packet, AVStream* stream);
    // Any thread: the output time written so far.
    std::int64_t WrittenUs() const { return writtenUs_.load(); }

    // Worker thread, once the stages have ended.
    std::int64_t PacketsWritten();
    void WriteTrailer();
    // Of a stopped task: ends the file where it is; a failure is of no
    // interest any more.
    void WriteTrailerQuietly();

private:
    const std::string& path_;
    Watchdog& watchdog_;
    OutputContextPtr output_;
    std::mutex mutex_;  // guards writing to output_ and packetsWritten_
    std::atomic<std::int64_t> writtenUs_{0};  // written under mutex_
    std::int64_t packetsWritten_ = 0;
    std::int64_t headerBytes_ = -1;
};

// Encoder thread for the pictures, sound thread for the sound: frame (null:
// the end) through encoder, its packets into stream.
void EncodeAndWrite(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, AVPacket* packet, Muxer& muxer);

}  // namespace tessary::media
