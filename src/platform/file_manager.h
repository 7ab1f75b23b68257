#pragma once
// Showing folders and files in the desktop's file manager. Both calls return at once and may be made
// from any thread; whatever they start runs from an argument vector, never through a shell. Where
// no file manager answers, the caller learns so (the user would otherwise see nothing happen).

#include <filesystem>
#include <functional>
#include <optional>

namespace parlowen {

enum class FileManagerResult { Shown, NoFileManager };

// Called once with how a request ended, from a thread of the file manager layer or, when that is
// known at once, from the caller's; it may be called long after the request when the opener waits
// for the file manager it started.
using FileManagerReport = std::function<void(FileManagerResult)>;

// Opens `folder` in the file manager (xdg-open; NoFileManager when it cannot be started or ends
// with a failure, as it does when no program is set up to open folders).
void open_folder(const std::filesystem::path &folder, FileManagerReport report = {});

// Opens the folder holding `file` with the file selected, through the session bus's
// org.freedesktop.FileManager1 ShowItems call; without a file manager answering there, opens the
// folder alone as open_folder does.
void show_file_in_folder(const std::filesystem::path &file, FileManagerReport report = {});

// `path` as both calls hand it on: absolute, lexically normal and with the system's own separators;
// nothing when it cannot be made absolute. File managers need absolute paths, and a relative path
// starting with "-" would read as an option.
std::optional<std::filesystem::path> file_manager_path(const std::filesystem::path &path);

} // namespace parlowen
