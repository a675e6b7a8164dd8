/*
 * Routes FFmpeg's process-wide log and the converter's own warnings into per-task logs. Route is
 * the callback RouteFfmpegLog installs once. It drops anything milder than a warning and looks for
 * a task log, first in the opaque field of the context that logs, then in the thread's current log
 * set by TaskLogScope. It echoes to FFmpeg's default output as the global echo setting says, then
 * adds a trimmed line named after its speaker. TaskLog folds repeated lines into counts and keeps
 * at most kMaxLines distinct ones. MediaLogCapture pairs a TaskLog with a scope on the thread that
 * constructs it.
 */
#include "platform/media/task_log.h"

#include "platform/media/media_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tessary::media {
namespace {

// One per thread, so each stage thread names its own task; TaskLogScope saves and restores it,
// which lets scopes nest.
thread_local TaskLog* t_currentLog = nullptr;
// Read on every message from any thread, FFmpeg's included, hence atomic.
std::atomic<FfmpegLogEcho> g_echo{FfmpegLogEcho::ErrorsOutsideTasks};

// The task log a context was tagged with, for the context classes the
// converter tags; null for any other.
TaskLog* LogOfContext(void* context) {
    if (context == nullptr) return nullptr;
    // Every struct FFmpeg logs for begins with an AVClass pointer, so reading it tells which
    // struct the context is.
    const AVClass* type = *static_cast<const AVClass* const*>(context);
    if (type == nullptr || type->class_name == nullptr) return nullptr;
    const char* name = type->class_name;
    if (std::strcmp(name, "AVCodecContext") == 0) {
        return static_cast<TaskLog*>(static_cast<AVCodecContext*>(context)->opaque);
    }
    if (std::strcmp(name, "AVFormatContext") == 0) {
        return static_cast<TaskLog*>(static_cast<AVFormatContext*>(context)->opaque);
    }
    if (std::strcmp(name, "AVFilterGraph") == 0) {
        return static_cast<TaskLog*>(static_cast<AVFilterGraph*>(context)->opaque);
    }
    // An AVFilterContext reports this class name; its log is taken from its graph, so tagging a
    // graph covers every filter in it.
    if (std::strcmp(name, "AVFilter") == 0) {
        const AVFilterContext* filter = static_cast<AVFilterContext*>(context);
        return filter->graph != nullptr ? static_cast<TaskLog*>(filter->graph->opaque) : nullptr;
    }
    return nullptr;
}

void Route(void* context, int level, const char* format, va_list arguments) {
    // In FFmpeg a higher level is milder, so notices, info, verbose and debug messages stop here
    // for every task.
    if (level > AV_LOG_WARNING) return;
    TaskLog* log = LogOfContext(context);
    if (log == nullptr) log = t_currentLog;
    const FfmpegLogEcho echo = g_echo.load();
    // All echoes everything; ErrorsOutsideTasks echoes only errors that no task claims.
    if (echo == FfmpegLogEcho::All || (log == nullptr && echo == FfmpegLogEcho::ErrorsOutsideTasks && level <= AV_LOG_ERROR)) {
        va_list copy;
        // The list is read again by vsnprintf below, and a va_list cannot be consumed twice.
        va_copy(copy, arguments);
        av_log_default_callback(context, level, format, copy);
        va_end(copy);
    }
    if (log == nullptr) return;
    // A message longer than 1023 characters is cut short.
    char message[1024];
    std::vsnprintf(message, sizeof message, format, arguments);
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return;
    // The name of what speaks ("h264", "mov,mp4,m4a,3gp,3g2,mj2", ...),
    // without the context's address that FFmpeg's own prefix carries.
    if (context != nullptr) {
        const AVClass* type = *static_cast<const AVClass* const*>(context);
        if (type != nullptr && type->item_name != nullptr) {
            if (const char* item = type->item_name(context); item != nullptr && *item != '\0') {
                text = std::string("[") + item + "] " + text;
            }
        }
    }
    log->Add(std::move(text));
}

}  // namespace

// Repeats of a stored line are still counted after the limit is reached; only new text past 40
// lines is counted as dropped.
void TaskLog::Add(std::string text) {
    std::lock_guard lock(mutex_);
    for (Line& line : lines_) {
        if (line.text == text) {
            ++line.count;
            return;
        }
    }
    if (lines_.size() >= kMaxLines) {
        ++dropped_;
        return;
    }
    lines_.push_back({std::move(text), 1});
}

// For example, "x" added three times gives "x (3 times)"; two new messages past a full log add
// "... and 2 more warnings". The extra reserved slot is for that line.
std::vector<std::string> TaskLog::Lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    result.reserve(lines_.size() + 1);
    for (const Line& line : lines_) {
        result.push_back(line.count > 1 ? line.text + " (" + std::to_string(line.count) + " times)" : line.text);
    }
    if (dropped_ > 0) result.push_back("... and " + std::to_string(dropped_) + " more warnings");
    return result;
}

// The outer log is kept so that ending a nested scope restores it.
TaskLogScope::TaskLogScope(TaskLog* log) : previous_(t_currentLog) { t_currentLog = log; }
TaskLogScope::~TaskLogScope() { t_currentLog = previous_; }

TaskLog* CurrentTaskLog() { return t_currentLog; }

void TagContext(AVCodecContext* context, TaskLog* log) {
    if (context != nullptr) context->opaque = log;
}
void TagContext(AVFormatContext* context, TaskLog* log) {
    if (context != nullptr) context->opaque = log;
}
void TagContext(AVFilterGraph* graph, TaskLog* log) {
    if (graph != nullptr) graph->opaque = log;
}

void LogWarning(const std::string& text) {
    if (TaskLog* log = t_currentLog) {
        log->Add(text);
    } else {
        std::cerr << text << std::endl;
    }
}

// call_once makes concurrent first calls from several tasks install the callback once.
void RouteFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(Route);
    });
}

}  // namespace tessary::media

namespace tessary {

void SetFfmpegLogEcho(FfmpegLogEcho echo) {
    // The callback is installed first, so the echo setting takes effect even before any task runs.
    media::RouteFfmpegLog();
    media::g_echo.store(echo);
}

// Only the constructing thread's messages go to this log while it lives.
MediaLogCapture::MediaLogCapture()
    : log_(std::make_unique<media::TaskLog>()), scope_(std::make_unique<media::TaskLogScope>(log_.get())) {
    media::RouteFfmpegLog();
}

MediaLogCapture::~MediaLogCapture() = default;

std::vector<std::string> MediaLogCapture::Lines() const { return log_->Lines(); }

}  // namespace tessary
