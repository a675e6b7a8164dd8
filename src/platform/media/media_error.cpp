#include "platform/media/media_error.h"

#include "platform/media/av_util.h"

#include <cerrno>

namespace tessary {

std::string OpenFailureText(const MediaError& error) {
    if (error.ffmpegCode == 0) return error.text;
    const std::string detail = " (" + media::AvErrorText(error.ffmpegCode) + ")";
    switch (error.ffmpegCode) {
        case AVERROR_INVALIDDATA:
        case AVERROR_DEMUXER_NOT_FOUND:
        case AVERROR_STREAM_NOT_FOUND:
        case AVERROR_DECODER_NOT_FOUND:
            return "not a media file" + detail;
        case AVERROR(ENOENT):
            return "does not exist" + detail;
        case AVERROR(EACCES):
        case AVERROR(EPERM):
            return "cannot be read" + detail;
        case AVERROR(EISDIR):
            return "is a folder, not a file" + detail;
        case AVERROR(ETIMEDOUT):
            return "does not answer" + detail;
        case AVERROR_EOF:
            return "ends before its first picture or sound" + detail;
        default:
            return "cannot be opened" + detail;
    }
}

}  // namespace tessary
