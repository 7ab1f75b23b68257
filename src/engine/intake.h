#pragma once
// Files into jobs: from the command line, dropped on the window, or chosen in the file dialog.

#include "engine/job.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace parlowen {

struct App;

// The accepted extensions, audio first, then video; compared without regard to ASCII case.
inline constexpr std::array<std::string_view, 18> kMediaExtensions = {
    "mp3", "m4a", "wav", "flac", "aac",  "wma", "ogg", "opus", "amr",
    "mp4", "m4v", "mov", "mkv",  "webm", "avi", "wmv", "3gp",  "mpeg"};
inline constexpr std::size_t kFirstVideoExtension = 9;

// GUI thread. Adds the audio and video files among `paths` that are not in the list yet, sets the
// notice about what was skipped, and starts probing the new files.
void add_files(App &app, const std::vector<std::filesystem::path> &paths);
// GUI thread. The file-open dialog; the chosen files go to add_files.
void choose_files(App &app);
Job new_job(JobId id, const std::filesystem::path &path);

// Whether two paths name the same file, compared component by component ignoring repeated
// separators and "." components; names are compared exactly.
bool same_path(const std::filesystem::path &a, const std::filesystem::path &b);

} // namespace parlowen
