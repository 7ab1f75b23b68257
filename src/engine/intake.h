#pragma once
// Files into jobs: which files are audio or video, and the job a file becomes. The App's side of
// intake (adding files, the file dialog) is app/intake.h.

#include "engine/job.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace parlowen {

// The accepted extensions, audio first, then video; compared without regard to ASCII case.
inline constexpr std::array<std::string_view, 18> kMediaExtensions = {
    "mp3", "m4a", "wav", "flac", "aac",  "wma", "ogg", "opus", "amr",
    "mp4", "m4v", "mov", "mkv",  "webm", "avi", "wmv", "3gp",  "mpeg"};
inline constexpr std::size_t kFirstVideoExtension = 9;

// Any thread. The index of the path's extension in kMediaExtensions, or -1 when it is not one of
// them (no extension, not valid UTF-8, or another one).
int media_extension_index(const std::filesystem::path &path);

// Any thread. The path's final component as text, invalid characters replaced.
std::string name_text(const std::filesystem::path &path);

Job new_job(JobId id, const std::filesystem::path &path);

// Whether two paths name the same file, compared component by component ignoring repeated
// separators and "." components; names are compared exactly.
bool same_path(const std::filesystem::path &a, const std::filesystem::path &b);

// Any thread. A key for looking paths up: two paths have the same key exactly when same_path
// holds for them.
std::string path_key(const std::filesystem::path &path);

} // namespace parlowen
