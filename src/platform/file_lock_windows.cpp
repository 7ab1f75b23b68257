#include "platform/file_lock.h"

#include "windows/text.h"

#include <windows.h>

// LockFileEx on one byte far beyond any real content: Windows locks forbid reading and writing the
// range they cover, even through another handle of the same process, so the locked byte is one
// that no file here ever holds. The lock belongs to the handle, as flock's to the open on Linux.

namespace parlowen {

namespace {

constexpr DWORD kLockedByteHigh = 0x40000000; // the byte at 2^62

HANDLE os_handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string last_error_text() {
    return trim_end(utf8_from_wide(system_message(::GetLastError())));
}

// The volume and the file's number on it, which name one file whatever its names are.
bool file_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION &info) {
    return ::GetFileInformationByHandle(handle, &info) != 0;
}

} // namespace

std::variant<FileLock, LockHeld, std::string> lock_file(const std::filesystem::path &path) {
    // Others may read, write, rename and delete the file meanwhile, as on Linux: the holder renames
    // it into place while its lock is still held.
    HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error_text();
    FileLock lock(reinterpret_cast<std::intptr_t>(handle));
    OVERLAPPED at{};
    at.OffsetHigh = kLockedByteHigh;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_LOCK_VIOLATION)
            return LockHeld{};
        if (code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION)
            return last_error_text();
    }
    return lock;
}

bool lock_covers(const FileLock &lock, const std::filesystem::path &path) {
    HANDLE named = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const bool same = file_identity(os_handle(lock.get()), a) && file_identity(named, b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

} // namespace parlowen
