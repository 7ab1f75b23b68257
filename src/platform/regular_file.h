#pragma once
// Files that must be ordinary files on disk: the settings, the size records, model files and the
// media the user names. Anything else found under such a name (a folder, a FIFO, a socket, a
// device, or a symbolic link to one) is treated as if the file were missing, and is judged
// without ever waiting: opening a FIFO for reading would block until a writer comes, and a device
// such as /dev/zero never ends. A symbolic link to a regular file is followed.
//
// Every function may be called from any thread and never throws.

#include "platform/system_handle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parlowen {

// A regular file opened for reading, with its length when it was opened.
struct RegularFile {
    SystemHandle handle;
    std::uint64_t length = 0;
};

// Opens `path` for reading when it is a regular file; nothing when it is missing, unreadable or of
// another kind.
std::optional<RegularFile> open_regular_file(const std::filesystem::path &path) noexcept;

// What tells one state of a file from a later one: its length and the time of its last change.
struct FileStamp {
    std::uint64_t length = 0;
    std::int64_t modified = 0; // in the system's own unit
    bool operator==(const FileStamp &) const = default;
};

// The stamp of an open file now; nothing when the system cannot tell.
std::optional<FileStamp> stamp_of(const RegularFile &file) noexcept;

// Reads up to `count` bytes at `offset`, retrying short reads; gives how many bytes were read
// (fewer only at the end of the file), or nothing on a read error.
std::optional<std::size_t> read_at(const RegularFile &file, std::uint64_t offset, void *into,
                                   std::size_t count) noexcept;

// The whole content of a regular file of at most `max_bytes` bytes; nothing when it is missing,
// unreadable, of another kind or longer.
std::optional<std::string> read_regular_file(const std::filesystem::path &path,
                                             std::size_t max_bytes) noexcept;

// Replaces `path`, or creates it, with a file holding `text`: written whole beside it, then
// renamed over it, so that a process ending at any moment leaves the old content or the new, never
// an empty or partial file. Refuses (false) when something other than a regular file is in the way,
// a symbolic link included, so that neither a device nor a file elsewhere is ever written to.
// Gives whether the new content took the name; on failure the old file stays as it was.
bool write_regular_file(const std::filesystem::path &path, std::string_view text) noexcept;

} // namespace parlowen
