// Time texts ("hh:mm:ss.fff") and the command line of tessary-convert, whose
// --clip, --crop, --size and bit rates take outside text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/command_line.h"
#include "core/time_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::int64_t us = tessary::ParseTimeText(text);
    if (us >= 0 && us < 1000000000000000LL) {
        // A time that parses formats (to the millisecond) and parses back.
        if (tessary::ParseTimeText(tessary::FormatMicroseconds(us)) != us - us % 1000) __builtin_trap();
    }
    tessary::FormatMicroseconds(static_cast<std::int64_t>(size) * 977777777LL);
    tessary::DurationColumnText(us);
    tessary::SizeColumnText(us);

    std::int32_t width = 0, height = 0;
    tessary::ParsePictureSize(text, width, height);
    std::int64_t bps = 0;
    tessary::ParseBitrate(text, bps);

    // The bytes as arguments, split at NUL bytes.
    std::vector<std::string> arguments;
    std::string argument;
    for (char c : text) {
        if (c == '\0') {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += c;
        }
    }
    arguments.push_back(argument);
    const auto parse = tessary::ParseCommandLine(arguments);
    if (parse.commandLine) {
        tessary::TTree task;
        task.HasVideo = true;
        task.HasAudio = true;
        task.SourceWidth = 320;
        task.SourceHeight = 240;
        task.Width = 320;
        task.Height = 240;
        task.Duration = 10000000;
        task.Status = tessary::TaskStatus::Ready;
        tessary::ApplyCommandLineParameters(*parse.commandLine, task);
    } else if (parse.error.empty()) {
        __builtin_trap();
    }
    return 0;
}
