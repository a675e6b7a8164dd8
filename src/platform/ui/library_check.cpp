/*
 * Checks at run time that the loaded FFmpeg libraries have the major versions this program was
 * compiled against, and that each encoder and muxer in the two name lists can be found. Every
 * failure clears ok and adds a readable line to missing. Because of that, one call reports every
 * problem instead of stopping at the first.
 */
#include "platform/ui/library_check.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tessary {
namespace {

// Encoders the profiles use, under today's names ("libfaac" is the native
// "aac" encoder now).
constexpr const char* kEncoders[] = {
    "libx264", "libxvid", "mpeg4", "wmv2", "aac", "libmp3lame", "mp2", "ac3",
    "flac", "wmav2", "rv10", "rv20", "mpeg1video", "mpeg2video",
};
// Looked up by short format name with av_guess_format, not by file extension or MIME type.
constexpr const char* kMuxers[] = {"mp4", "psp", "avi", "flv", "matroska", "mpeg", "mov", "ipod"};

void CheckMajor(const char* name, unsigned runtime, unsigned built, LibraryCheckResult& result) {
    // Only the major part is compared, so a differing minor or micro version passes. A runtime
    // libavcodec 60 built for 59 adds "libavcodec 60 (built for 59)".
    if (AV_VERSION_MAJOR(runtime) != AV_VERSION_MAJOR(built)) {
        result.ok = false;
        result.missing.push_back(std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(runtime)) +
                                 " (built for " + std::to_string(AV_VERSION_MAJOR(built)) + ")");
    }
}

}  // namespace

LibraryCheckResult CheckMediaLibraries() {
    LibraryCheckResult result;
    CheckMajor("libavutil", avutil_version(), LIBAVUTIL_VERSION_INT, result);
    CheckMajor("libavcodec", avcodec_version(), LIBAVCODEC_VERSION_INT, result);
    CheckMajor("libavformat", avformat_version(), LIBAVFORMAT_VERSION_INT, result);
    CheckMajor("libswscale", swscale_version(), LIBSWSCALE_VERSION_INT, result);
    CheckMajor("libswresample", swresample_version(), LIBSWRESAMPLE_VERSION_INT, result);
    for (const char* name : kEncoders) {
        if (!avcodec_find_encoder_by_name(name)) {
            result.ok = false;
            result.missing.push_back(std::string("encoder ") + name);
        }
    }
    for (const char* name : kMuxers) {
        if (!av_guess_format(name, nullptr, nullptr)) {
            result.ok = false;
            result.missing.push_back(std::string("muxer ") + name);
        }
    }
    return result;
}

}  // namespace tessary
