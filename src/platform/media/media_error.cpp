/*
 * Turns a MediaError into one of two wordings: OpenFailureText for a conversion's message, with
 * FFmpeg's text in parentheses, and RefusalReason for a file turned away from a list. Both sort
 * the FFmpeg code through KindOfOpenFailure, so they tell the same kinds of failure apart. With no
 * FFmpeg code, the first gives the error's own text, and the second gives "not a media file",
 * since code 0 falls to Other.
 */
#include "platform/media/media_error.h"

#include "platform/media/av_util.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace tessary {

namespace {

// What an open's failure comes to, whichever words tell it.
enum class OpenFailureKind { Other, NotMedia, Missing, Forbidden, Folder, NoAnswer, ReadFault, EndsEarly };

// Codes are compared whole, so an errno wrapped by AVERROR matches only its own case; every
// unlisted code, 0 included, is Other.
OpenFailureKind KindOfOpenFailure(int ffmpegCode) {
    switch (ffmpegCode) {
        case AVERROR_INVALIDDATA:
        case AVERROR_DEMUXER_NOT_FOUND:
        case AVERROR_STREAM_NOT_FOUND:
        case AVERROR_DECODER_NOT_FOUND:
            return OpenFailureKind::NotMedia;
        case AVERROR(ENOENT):
            return OpenFailureKind::Missing;
        case AVERROR(EACCES):
        case AVERROR(EPERM):
            return OpenFailureKind::Forbidden;
        case AVERROR(EISDIR):
            return OpenFailureKind::Folder;
        case AVERROR(ETIMEDOUT):
            return OpenFailureKind::NoAnswer;
        // The system could not read the file (a failing disk or mount, a
        // device, too many open files): FFmpeg passes its errno on.
        case AVERROR(EIO):
        case AVERROR(ENXIO):
        case AVERROR(ENODEV):
        case AVERROR(ESTALE):
        case AVERROR(ELOOP):
        case AVERROR(ENAMETOOLONG):
        case AVERROR(EMFILE):
        case AVERROR(ENFILE):
            return OpenFailureKind::ReadFault;
        case AVERROR_EOF:
            return OpenFailureKind::EndsEarly;
        default:
            return OpenFailureKind::Other;
    }
}

// The system's text for an errno FFmpeg passed on, starting lower case.
std::string SystemText(int ffmpegCode) {
    // Called only for the NoAnswer and ReadFault kinds, whose codes all wrap an errno, so
    // AVUNERROR gives back that errno for strerror.
    std::string text = std::strerror(AVUNERROR(ffmpegCode));
    // Lower-cases the first letter so that, for instance, "Input/output error" reads "input/output
    // error" after "cannot be read: ".
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

std::string OpenFailureText(const MediaError& error) {
    // A failure of the media layer's own carries its finished text, so no kind applies.
    if (error.ffmpegCode == 0) return error.text;
    const std::string detail = " (" + media::AvErrorText(error.ffmpegCode) + ")";
    switch (KindOfOpenFailure(error.ffmpegCode)) {
        case OpenFailureKind::NotMedia:
            return "not a media file" + detail;
        case OpenFailureKind::Missing:
            return "does not exist" + detail;
        case OpenFailureKind::Forbidden:
            return "cannot be read" + detail;
        case OpenFailureKind::Folder:
            return "is a folder, not a file" + detail;
        case OpenFailureKind::NoAnswer:
            return "does not answer" + detail;
        case OpenFailureKind::EndsEarly:
            return "ends before its first picture or sound" + detail;
        // Unlike RefusalReason, a read fault gets no words of its own here; FFmpeg's text in the
        // detail tells it.
        case OpenFailureKind::ReadFault:
        case OpenFailureKind::Other:
            break;
    }
    return "cannot be opened" + detail;
}

std::string RefusalReason(const MediaError& error) {
    switch (KindOfOpenFailure(error.ffmpegCode)) {
        case OpenFailureKind::Forbidden:
            return "cannot be read: permission denied";
        case OpenFailureKind::Missing:
            return "cannot be read: no such file";
        case OpenFailureKind::NoAnswer:
        case OpenFailureKind::ReadFault:
            return "cannot be read: " + SystemText(error.ffmpegCode);
        // NotMedia, Folder, EndsEarly and Other all read alike here.
        default:
            return "not a media file";
    }
}

}  // namespace tessary
