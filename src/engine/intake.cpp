#include "engine/intake.h"

#include "app/app.h"

namespace parlowen {

Job new_job(JobId id, const std::filesystem::path& path) {
    Job job;
    job.id = id;
    job.path = path;
    job.name = path.filename().string();
    return job;
}

void add_files(App& app, const std::vector<std::filesystem::path>& paths) {
    // Minimal intake: every path becomes a waiting job.
    for (const auto& p : paths)
        app.jobs.push_back(new_job(app.next_job_id++, p));
    if (!paths.empty() && !app.current_job)
        app.selected_job = app.jobs[app.jobs.size() - paths.size()].id;
}

void choose_files(App&) {}

} // namespace parlowen
