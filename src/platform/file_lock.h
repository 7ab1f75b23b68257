#pragma once
// An exclusive claim on a file among the processes that cooperate through it: each one takes the
// file's lock before it writes the file, and a second taker is refused at once rather than made to
// wait. The lock belongs to one open of the file: another open, in this process or another, is
// refused as well. It ends when the FileLock goes, or with its process.
//
// The lock does not keep anyone from reading or writing the file; it only tells the cooperating
// writers apart. Every function may be called from any thread and never throws.

#include "platform/system_handle.h"

#include <filesystem>
#include <string>
#include <variant>

namespace parlowen {

// The open that holds the lock (its descriptor or handle): closing it releases the lock.
class FileLock : public SystemHandle {
  public:
    using SystemHandle::SystemHandle;
};

// Another open of the file holds its lock.
struct LockHeld {};

// Opens `path`, creating an empty file when nothing is there, and takes its lock without waiting.
// Gives the lock, LockHeld, or the system's text for why the file could not be opened or locked.
// Never waits: a FIFO under the name is opened without waiting for a writer. On a file system that
// keeps no locks the open file is given as if locked: there is nothing to coordinate through there,
// and refusing would leave its owner unable to write the file at all.
std::variant<FileLock, LockHeld, std::string> lock_file(const std::filesystem::path &path);

// Whether `path` still names the file whose lock `lock` holds. False once that file was renamed
// or removed, which another process may have done between opening it and taking its lock.
bool lock_covers(const FileLock &lock, const std::filesystem::path &path);

} // namespace parlowen
