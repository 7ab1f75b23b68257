#pragma once
// The system's side of paths.h: the environment and each system's own conventions for the
// per-user folders. One implementation per system (paths.cpp, paths_windows.cpp) beneath the
// shared rules in paths_common.cpp. Only the platform layer includes this.

#include <filesystem>
#include <optional>

namespace parlowen::paths_system {

// The folder a variable of the environment names; absent when it is unset, empty or not valid
// Unicode.
std::optional<std::filesystem::path> environment_folder(const char *name);

// Where per-user data goes by the system's convention when LOCALAPPDATA is not set; absent when
// the system has none.
std::optional<std::filesystem::path> conventional_data_folder();

// The user's documents folder by the system's convention when USERPROFILE is not set; absent when
// the system has none.
std::optional<std::filesystem::path> conventional_documents_folder();

} // namespace parlowen::paths_system
