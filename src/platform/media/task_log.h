#pragma once

// Internal to the media layer: the warnings of one conversion task, from
// FFmpeg's log (damaged packets skipped, timestamps mended, ...) and from
// the converter's own stages (a frame hook that threw, a sound stream that
// cannot be converted). FFmpeg's log goes through one callback for the whole
// process; it finds a message's task from the thread it comes from (each
// stage thread names its task's log) or from the FFmpeg context that sends
// it (the task's contexts carry the log in their opaque field), so messages
// of FFmpeg's own threads reach their task too.

#include <mutex>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFilterGraph;

namespace tessary::media {

class TaskLog {
public:
    // One message; a message given again is counted, not repeated.
    void Add(std::string text);
    // The messages in the order they first came, "(N times)" after repeated
    // ones; a last line says how many more there were past the limit.
    std::vector<std::string> Lines() const;

    static constexpr std::size_t kMaxLines = 40;

private:
    struct Line {
        std::string text;
        int count = 1;
    };
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    int dropped_ = 0;
};

// While it lives, messages of this thread go to log (null: to no task).
class TaskLogScope {
public:
    explicit TaskLogScope(TaskLog* log);
    ~TaskLogScope();
    TaskLogScope(const TaskLogScope&) = delete;
    TaskLogScope& operator=(const TaskLogScope&) = delete;

private:
    TaskLog* previous_;
};

// The log of the task this thread works for; null when none.
TaskLog* CurrentTaskLog();

// The context sends its messages to log, from whatever thread.
void TagContext(AVCodecContext* context, TaskLog* log);
void TagContext(AVFormatContext* context, TaskLog* log);
void TagContext(AVFilterGraph* graph, TaskLog* log);

// A warning of the converter itself, for the current thread's task (or
// standard error when the thread works for none).
void LogWarning(const std::string& text);

// Routes FFmpeg's log: warnings and errors of a task go to its log; errors
// of no task to standard error; notices and statistics nowhere. Called by
// every entry point of the media layer; the first call installs it.
void RouteFfmpegLog();

}  // namespace tessary::media
