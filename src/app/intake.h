#pragma once
// The App's side of file intake: adding files to the list, the file-open dialog, and the media
// probe's results. GUI thread only.

#include "app/app.h"
#include "engine/job.h"

#include <filesystem>
#include <vector>

namespace parlowen {

// Adds the audio and video files among `paths` that are not in the list yet, sets the notice
// about what was skipped, and starts probing the new files. While nothing is transcribed, the
// first new file is shown.
void add_files(App &app, const std::vector<std::filesystem::path> &paths);
// Appends the job file intake makes for `path`, without checking the file or starting a probe:
// for lists whose durations are already known (the screenshot mode's sample files).
Job &append_job(App &app, const std::filesystem::path &path);
// The file-open dialog; the chosen files go to add_files.
void choose_files(App &app);
// Applies one probe result to its job, if the job is still in the list.
void handle_probe_result(App &app, const ProbeResult &result);

} // namespace parlowen
