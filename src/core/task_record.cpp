#include "core/task_record.h"

#include "platform/text.h"

namespace tessary {

std::string EstimatedSizeText(double seconds, std::int64_t audioBitrate, std::int64_t videoBitrate) {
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
