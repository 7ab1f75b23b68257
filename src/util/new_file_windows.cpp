#include "util/new_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace parlowen {

std::FILE *open_new_file(const std::filesystem::path &path) {
    // The wide call, so that every name works whatever the code page; _O_EXCL for the one-step
    // test. The C runtime's "x" mode is missing from older runtimes, so the descriptor is opened
    // first and the stream made on it.
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        // The runtime reports a path longer than the system allows as a missing one; callers tell
        // the two apart.
        constexpr unsigned long kFilenameExceedsRange = 206;
        if (_doserrno == kFilenameExceedsRange)
            errno = ENAMETOOLONG;
        return nullptr;
    }
    std::FILE *file = _fdopen(fd, "wb");
    if (!file)
        _close(fd);
    return file;
}

} // namespace parlowen
