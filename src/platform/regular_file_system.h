#pragma once
// The system calls beneath regular_file.h's shared code, one implementation per system (in
// regular_file.cpp and regular_file_windows.cpp). Only the platform layer includes this.

#include "platform/regular_file.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace parlowen::regular_file_system {

// What a name leads to, without following a symbolic link.
enum class Occupant { Nothing, RegularFile, Other };
Occupant occupant_of(const std::filesystem::path &path) noexcept;

// Creates `path` for writing when nothing has that name; `taken` tells whether something had.
std::optional<FileHandle> create_new(const std::filesystem::path &path, bool &taken) noexcept;

// Writes every byte of `text`, then asks the system to put the file's content on the disk.
bool write_all_and_flush(const FileHandle &file, std::string_view text) noexcept;

// Gives `from` the name `to` in one step, replacing the file that had it.
bool rename_over(const std::filesystem::path &from, const std::filesystem::path &to) noexcept;

} // namespace parlowen::regular_file_system
