#include "platform/regular_file.h"
#include "platform/regular_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlowen {

namespace {

int descriptor(const RegularFile &file) {
    return static_cast<int>(file.handle.get());
}

bool names_regular_file(const char *path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Opens with O_NONBLOCK, which makes the open itself return at once whatever took the file's place
// since the check, then confirms the kind on the open file. O_NONBLOCK means nothing for regular
// files, but it is cleared so that later reads behave as usual.
std::optional<SystemHandle> open_checked(const char *path, int flags, struct stat &info) {
    int fd = -1;
    do
        fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    SystemHandle handle(fd);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0)
        return std::nullopt;
    return handle;
}

} // namespace

std::optional<RegularFile> open_regular_file(const std::filesystem::path &path) noexcept {
    // Looking before opening keeps devices from being opened at all: for some, opening alone has
    // effects.
    if (!names_regular_file(path.c_str()))
        return std::nullopt;
    struct stat info {};
    auto handle = open_checked(path.c_str(), O_RDONLY, info);
    if (!handle)
        return std::nullopt;
    return RegularFile{std::move(*handle), static_cast<std::uint64_t>(info.st_size)};
}

std::optional<FileStamp> stamp_of(const RegularFile &file) noexcept {
    struct stat info {};
    if (::fstat(descriptor(file), &info) != 0)
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::optional<std::size_t> read_at(const RegularFile &file, std::uint64_t offset, void *into,
                                   std::size_t count) noexcept {
    auto *out = static_cast<char *>(into);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(descriptor(file), out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

namespace regular_file_system {

Occupant occupant_of(const std::filesystem::path &path) noexcept {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return Occupant::Nothing;
    return S_ISREG(info.st_mode) ? Occupant::RegularFile : Occupant::Other;
}

} // namespace regular_file_system

} // namespace parlowen
