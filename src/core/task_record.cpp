/*
 * Maps row statuses to the texts of the States column and back, and derives a task's displayed
 * source width and estimated output size; each function reads only the value it is given.
 */
#include "core/task_record.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "platform/text.h"

namespace tessary {

const char* StatusText(TaskStatus status) {
    switch (status) {
        case TaskStatus::Unshown: return "";
        case TaskStatus::NoProfile: return kStatusNone;
        case TaskStatus::Ready: return kStatusReady;
        case TaskStatus::Converting: return kStatusConverting;
        case TaskStatus::Waiting: return kStatusWaiting;
        case TaskStatus::Done: return kStatusDone;
        case TaskStatus::Failed: return kStatusFailed;
        case TaskStatus::Reading: return kStatusReading;
    }
    // Reached only for a value outside the enumeration, which then shows as an empty column.
    return "";
}

// Tries every status in turn against StatusText; the eight texts are distinct, so a status written
// as text reads back as itself.
std::optional<TaskStatus> TaskStatusFromText(std::string_view text) {
    for (const TaskStatus status : {TaskStatus::Unshown, TaskStatus::NoProfile, TaskStatus::Ready, TaskStatus::Converting,
                                    TaskStatus::Waiting, TaskStatus::Done, TaskStatus::Failed, TaskStatus::Reading}) {
        if (text == StatusText(status)) return status;
    }
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& stream, TaskStatus status) {
    return stream << "TaskStatus(\"" << StatusText(status) << "\")";
}

double SourcePixelAspect(const TTree& task) {
    if (task.SourcePixelAspectNum <= 0 || task.SourcePixelAspectDen <= 0) return 1.0;
    return static_cast<double>(task.SourcePixelAspectNum) / task.SourcePixelAspectDen;
}

std::int32_t DisplayedSourceWidth(const TTree& task) {
    const double aspect = SourcePixelAspect(task);
    if (task.SourceWidth <= 0 || aspect == 1.0) return task.SourceWidth;
    // Halved, rounded (halves away from zero) and doubled to keep the width even: 720 stored
    // pixels at 32/27 give 853.33, then 426.67, 427 and 854; the result is capped at the int32
    // maximum and raised to at least 2.
    const double width = 2 * std::round(task.SourceWidth * aspect / 2);
    if (width > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return std::max<std::int32_t>(2, static_cast<std::int32_t>(width));
}

std::string EstimatedSizeText(double seconds, std::int64_t audioBitrate, std::int64_t videoBitrate) {
    // Bit rates in bits per second become kilobytes per second: 128000 plus 872000 makes 125 kB/s,
    // so 60 seconds estimate 7.50 MB.
    const double kilobytesPerSecond = static_cast<double>(audioBitrate) / 1000.0 / 8.0 +
                                      static_cast<double>(videoBitrate) / 1000.0 / 8.0;
    const double megabytes = seconds * kilobytesPerSecond / 1000.0;
    return FixedText(megabytes, 2) + " MB";
}

std::string EstimatedSizeText(const TTree& task) {
    // An unknown duration (-1) estimates nothing rather than a negative size.
    const double seconds = task.Duration > 0 ? static_cast<double>(task.Duration) / 1000000.0 : 0.0;
    return EstimatedSizeText(seconds, task.AudioBitrate, task.VideoBitrate);
}

}  // namespace tessary
