#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tessary {
namespace {

void SetError(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
}

// The file a write of path lands in: the end of a chain of symbolic links,
// so that a linked settings file is updated where it lies.
std::filesystem::path WriteTarget(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code failed;
        if (!std::filesystem::is_symlink(target, failed)) break;
        const std::filesystem::path next = std::filesystem::read_symlink(target, failed);
        if (failed) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A new file beside target, created exclusively under a name no one else
// uses; -1 on failure.
int CreateSibling(const std::filesystem::path& target, mode_t mode, std::filesystem::path* sibling) {
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = target;
        candidate += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(device() % 1000000);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            *sibling = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool ReplaceFileContent(const std::filesystem::path& path, std::string_view content, std::string* error) {
    const std::filesystem::path target = WriteTarget(path);

    mode_t mode = 0666;  // narrowed by the umask, as for any new file
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed) mode = old.st_mode & 07777;

    std::filesystem::path temp;
    const int fd = CreateSibling(target, mode, &temp);
    if (fd < 0) {
        SetError(error, "Cannot create a file beside " + target.string(), errno);
        return false;
    }
    const auto fail = [&](const std::string& what, int code) {
        SetError(error, what, code);
        ::unlink(temp.c_str());
        return false;
    };
    // The umask only narrows a new file: the old file's bits are set as they were.
    if (existed) ::fchmod(fd, mode);
    if (!WriteAll(fd, content)) {
        const int code = errno;
        ::close(fd);
        return fail("Cannot write " + temp.string(), code);
    }
    // On the disk before the rename: otherwise a crash of the machine can
    // leave the new name on an empty file.
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return fail("Cannot write " + temp.string(), code);
    }
    if (::close(fd) != 0) return fail("Cannot write " + temp.string(), errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail("Cannot replace " + target.string(), errno);

    // The rename itself reaches the disk with the folder's entry.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace tessary
