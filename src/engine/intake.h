#pragma once
// Files into jobs: from the command line, dropped on the window, or chosen in the file dialog.

#include "engine/job.h"

#include <filesystem>
#include <vector>

namespace parlowen {

struct App;

// GUI thread.
void add_files(App& app, const std::vector<std::filesystem::path>& paths);
void choose_files(App& app);
Job new_job(JobId id, const std::filesystem::path& path);

} // namespace parlowen
