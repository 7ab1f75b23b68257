#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>

// flock: the lock belongs to the open file description, so that two opens in one process are told
// apart as well as two processes, unlike the locks of fcntl, which belong to the process.

namespace parlowen {

std::variant<FileLock, LockHeld, std::string> lock_file(const std::filesystem::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::system_category().message(errno);
    FileLock lock(fd);
    int rc = 0;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK)
            return LockHeld{};
        if (errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
            return std::system_category().message(errno);
    }
    return lock;
}

bool lock_covers(const FileLock &lock, const std::filesystem::path &path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(static_cast<int>(lock.get()), &held) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace parlowen
