#pragma once
// Creating a file that must not exist yet, with the C library's stream on top.

#include <cstdio>
#include <filesystem>

namespace parlowen {

// Opens a new file at `path` for writing bytes, failing when anything already has that name: the
// test and the creation are one step, so no file that appears in between is ever replaced. Gives
// the stream, or nullptr with errno set (EEXIST when the name is taken). Any thread.
std::FILE *open_new_file(const std::filesystem::path &path);

} // namespace parlowen
