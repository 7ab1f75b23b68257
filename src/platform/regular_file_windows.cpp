#include "platform/regular_file.h"
#include "platform/regular_file_system.h"

#include <windows.h>

#include <algorithm>
#include <limits>

// Windows has no FIFOs in the file system, but a name can still lead to something other than a
// file on disk (a folder, a device such as "NUL" or "CON", a pipe): the handle's type and
// attributes are checked on the open handle, so nothing can take the file's place in between.

namespace parlowen {

namespace {

// Opens `path` (UTF-16, as every name at the system boundary) and keeps it only when it is a
// regular file on disk; `length` receives its size.
std::optional<SystemHandle> open_checked(const std::filesystem::path &path, DWORD access, DWORD disposition,
                                         std::uint64_t &length) {
    HANDLE handle =
        ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    SystemHandle owned(reinterpret_cast<std::intptr_t>(handle));
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    length = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return owned;
}

HANDLE os_handle(const SystemHandle &file) {
    return reinterpret_cast<HANDLE>(file.get());
}

} // namespace

std::optional<RegularFile> open_regular_file(const std::filesystem::path &path) noexcept {
    std::uint64_t length = 0;
    auto handle = open_checked(path, GENERIC_READ, OPEN_EXISTING, length);
    if (!handle)
        return std::nullopt;
    return RegularFile{std::move(*handle), length};
}

std::optional<FileStamp> stamp_of(const RegularFile &file) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(os_handle(file.handle), &info))
        return std::nullopt;
    return FileStamp{
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                  info.ftLastWriteTime.dwLowDateTime)};
}

std::optional<std::size_t> read_at(const RegularFile &file, std::uint64_t offset, void *into,
                                   std::size_t count) noexcept {
    auto *out = static_cast<char *>(into);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(os_handle(file.handle), out + done, ask, &got, &where))
            return ::GetLastError() == ERROR_HANDLE_EOF ? std::optional<std::size_t>(done) : std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

namespace regular_file_system {

Occupant occupant_of(const std::filesystem::path &path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Occupant::Nothing;
    // A reparse point is Windows' symbolic link (or junction).
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) !=
                   0
               ? Occupant::Other
               : Occupant::RegularFile;
}

} // namespace regular_file_system

} // namespace parlowen
