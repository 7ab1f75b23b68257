#pragma once
// Showing folders and files in the desktop's file manager. Both calls return at once and may be made
// from any thread; whatever they start runs detached, from an argument vector, never through a shell.
// Failures are silent: the user sees that nothing opened, and nothing else depends on it.

#include <filesystem>
#include <optional>

namespace parlowen {

// Opens `folder` in the file manager (xdg-open).
void open_folder(const std::filesystem::path &folder);

// Opens the folder holding `file` with the file selected, through the session bus's
// org.freedesktop.FileManager1 ShowItems call; without a file manager answering there, opens the
// folder alone.
void show_file_in_folder(const std::filesystem::path &file);

// `path` as both calls hand it on: absolute, lexically normal and with the system's own separators;
// nothing when it cannot be made absolute. File managers need absolute paths, and a relative path
// starting with "-" would read as an option.
std::optional<std::filesystem::path> file_manager_path(const std::filesystem::path &path);

} // namespace parlowen
