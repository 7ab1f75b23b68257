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

} // namespace parlowen::regular_file_system
