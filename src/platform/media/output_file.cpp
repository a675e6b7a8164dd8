#include "platform/media/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/media/av_util.h"

namespace tessary::media {

int OpenCreatedOutput(AVIOContext** pb, const std::string& path, std::string* error) {
    // Never through a link; a planted pipe must not block the worker.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        *error = "Cannot write " + path + ": " + std::strerror(code);
        return AVERROR(code);
    }
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_nlink != 1 || facts.st_size != 0) {
        ::close(fd);
        *error = "Cannot write " + path + ": another file has taken the output's name";
        return AVERROR(EEXIST);
    }
    // The descriptor names the checked file itself, whatever happens to the
    // name from now on.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
    int result = avio_open(pb, byDescriptor.c_str(), AVIO_FLAG_WRITE);
    if (result == AVERROR(ENOENT)) result = avio_open(pb, LocalFileUrl(path).c_str(), AVIO_FLAG_WRITE);  // no /proc
    ::close(fd);
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        *error = "Cannot write " + path + ": " + text;
    }
    return result;
}

}  // namespace tessary::media
