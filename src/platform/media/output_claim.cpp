/*
 * Claims an output name by creating it exclusively and keeping its device and inode, so that
 * Delete removes that name only while it still leads to the same regular file.
 */
#include "platform/media/output_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace tessary::media {

bool OutputClaim::Create(const std::string& path, OutputClaim& claim, MediaError& error) {
    // With O_CREAT, O_EXCL fails on any existing name, a symbolic link included, so nothing is
    // ever written over.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        error = MediaError{AVERROR(code), "Cannot create " + path + ": " + std::strerror(code)};
        return false;
    }
    struct stat created {};
    const bool known = ::fstat(fd, &created) == 0;
    ::close(fd);
    claim.device_ = known ? created.st_dev : 0;
    claim.inode_ = known ? created.st_ino : 0;
    claim.held_ = true;
    return true;
}

std::int64_t OutputClaim::Delete(const std::string& path) {
    if (!held_) return -1;
    held_ = false;
    struct stat facts {};
    // lstat, so a link put in the file's place is not followed.
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return -1;
    if (facts.st_dev != device_ || facts.st_ino != inode_) return -1;
    if (::unlink(path.c_str()) != 0) return -1;
    return static_cast<std::int64_t>(facts.st_size);
}

}  // namespace tessary::media
