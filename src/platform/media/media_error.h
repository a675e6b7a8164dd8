#pragma once

#include <ostream>
#include <string>

namespace tessary {

// Why a media operation failed, as a plain value: FFmpeg's error code when
// an FFmpeg call failed (a negative AVERROR value), 0 when the failure is the
// media layer's own (a bad option, a missing stream), and a text for people.
struct MediaError {
    int ffmpegCode = 0;
    std::string text;

    bool empty() const { return ffmpegCode == 0 && text.empty(); }
};

// Why a file could not be opened as media, in plain words with FFmpeg's or
// the system's text after them, without the file's name (as tessary-convert
// says it): "not a media file
// (Invalid data found when processing input)", "cannot be read (Permission
// denied)", "does not exist (No such file or directory)".
std::string OpenFailureText(const MediaError& error);
// The same failure in the words of a file refused from a list, without
// FFmpeg's text: "not a media file", "cannot be read: permission denied",
// "cannot be read: no such file", "cannot be read: input/output error". Both
// wordings tell the same kinds of failure apart.
std::string RefusalReason(const MediaError& error);

inline std::ostream& operator<<(std::ostream& out, const MediaError& error) {
    out << error.text;
    if (error.ffmpegCode != 0) out << " [FFmpeg " << error.ffmpegCode << "]";
    return out;
}

}  // namespace tessary
