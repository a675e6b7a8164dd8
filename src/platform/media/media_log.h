#pragma once

// FFmpeg's own log as a program sees it. The messages of a conversion task
// become that task's warnings (TTerminateInfo::warnings); this header says
// what becomes of the others, and lets a front end collect them around an
// open of its own.

#include <memory>
#include <string>
#include <vector>

namespace tessary {

namespace media {
class TaskLog;
class TaskLogScope;
}  // namespace media

enum class FfmpegLogEcho {
    ErrorsOutsideTasks,  // errors that belong to no task go to standard error (the default)
    None,                // nothing goes to standard error
    All,                 // every warning and error goes to standard error too, a task's as well
};

// Any thread; takes effect from the next message.
void SetFfmpegLogEcho(FfmpegLogEcho echo);

// While it lives, FFmpeg's messages on this thread that belong to no task
// (those of a probe, say) are kept here, one line each, as a task's warnings
// are; none of them goes to standard error unless the echo is All.
class MediaLogCapture {
public:
    MediaLogCapture();
    ~MediaLogCapture();
    MediaLogCapture(const MediaLogCapture&) = delete;
    MediaLogCapture& operator=(const MediaLogCapture&) = delete;

    std::vector<std::string> Lines() const;

private:
    std::unique_ptr<media::TaskLog> log_;
    std::unique_ptr<media::TaskLogScope> scope_;
};

}  // namespace tessary
