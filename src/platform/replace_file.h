#pragma once
// Files that appear whole or not at all: the command line's batch outputs. The content is written
// to a temporary name in the same folder and renamed over the final name only once every byte is
// on the disk, so a program killed at any moment leaves either the earlier file or the new one
// under the final name, never a part of one. A killed writer may leave its temporary file behind;
// its name is `temporary_name_prefix` + something unique + ".partial", never a name of the caller's.
//
// Every function may be called from any thread and never throws.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace parlowen {

// Writes `content` to `path`, replacing whatever file had that name, as described above; the
// folder must exist. Gives the system's text when it could not, with `path` left as it was and
// no temporary file left behind.
std::optional<std::string> replace_file(const std::filesystem::path &path, std::string_view content) noexcept;

// What the temporary names of `path` begin with: "." + its file name + "." (hidden on Linux).
std::string temporary_name_prefix(const std::filesystem::path &path);

// Renames `from` to `to`, replacing a file named `to` in one step, as far as the system allows
// (one step on the file systems of Linux and on NTFS). The system's text when it cannot.
std::optional<std::string> rename_over(const std::filesystem::path &from,
                                       const std::filesystem::path &to) noexcept;

} // namespace parlowen
