/*
 * Paths from a drop, the command line or the dialog become jobs here, and each new job goes to the
 * library before its probe starts. Probe results come back later through handle_probe_result,
 * which finds the job again by id and passes the change on to the library.
 */
#include "app/intake.h"

#include "app/library_sync.h"
#include "app/side_panel_logic.h"
#include "engine/intake.h"
#include "engine/probe.h"
#include "engine/worker.h"
#include "platform/file_dialog.h"
#include "util/unicode.h"

#include <unordered_set>

namespace parlowen {

void add_files(App &app, const std::vector<std::filesystem::path> &paths) {
    std::vector<std::filesystem::path> accepted, skipped;
    for (const auto &p : paths)
        (media_extension_index(p) >= 0 ? accepted : skipped).push_back(p);

    if (skipped.size() == 1)
        app.files.intake_notice = name_text(skipped.front()) + ": not an audio or video file.";
    else if (skipped.size() > 1)
        app.files.intake_notice =
            "Skipped " + std::to_string(skipped.size()) + " files that aren't audio or video.";
    else // what the library said stands until it is resolved
        app.files.intake_notice = app.library.notice;

    // The files already listed, and those this call adds: a file named twice in one call (the
    // command line allows it) is added once. Looked up by key, since thousands of files may be
    // dropped on thousands.
    std::unordered_set<std::string> listed;
    // The pass over the whole list is skipped when there is nothing to compare with it.
    if (!accepted.empty())
        for (const auto &j : app.files.jobs)
            listed.insert(path_key(j.path));
    std::vector<std::pair<JobId, std::filesystem::path>> probe_list;
    for (const auto &p : accepted) {
        // A failed insert means the key was there already, from the list or from earlier in this
        // call. Such a file is passed over without a notice.
        if (!listed.insert(path_key(p)).second)
            continue;
        const JobId id = app.files.next_job_id++;
        app.files.jobs.push_back(new_job(id, p));
        app.library.write(LibraryWrite::Add{kept_file_of(app.files.jobs.back())});
        probe_list.emplace_back(id, p);
    }
    if (probe_list.empty())
        return;
    // While a job is running, the selection stays where the user has it.
    if (!app.batch.current_job)
        select_job(app, probe_list.front().first);
    start_probe(std::move(probe_list), app.files.probe_sender, app.repaint);
}

// Takes its id from the same counter as add_files, so the two cannot clash, but sends nothing to
// the library.
Job &append_job(App &app, const std::filesystem::path &path) {
    app.files.jobs.push_back(new_job(app.files.next_job_id++, path));
    return app.files.jobs.back();
}

void choose_files(App &app) {
    std::vector<std::string> patterns;
    for (auto ext : kMediaExtensions) {
        const std::string lower = "*." + std::string(ext);
        patterns.push_back(lower);
        patterns.push_back(ascii_uppercase(lower)); // the dialog's patterns are case-sensitive
    }
    auto chosen = choose_files_dialog("Choose recordings or videos", "Audio and video", patterns);
    // A dialog that gives no files must not reach add_files, which would replace the current
    // notice even for an empty list.
    if (!chosen.empty())
        add_files(app, chosen);
}

void handle_probe_result(App &app, const ProbeResult &result) {
    Job *job = find_job(app, result.job_id);
    // The job may have been removed from the list while its probe ran.
    if (!job)
        return;
    if (auto *duration = std::get_if<std::optional<double>>(&result.value)) {
        // The probe can succeed without finding a duration; the empty value is stored and kept as
        // well.
        job->duration = *duration;
        app.library.write(LibraryWrite::Duration{job->id, job->duration});
    } else if (job->status.kind == JobStatus::Kind::Waiting) {
        // Only a waiting job fails on a probe error. One that has since started or ended keeps the
        // status it has.
        job->status = {JobStatus::Kind::Failed, job_error_text(std::get<JobError>(result.value))};
        app.library.write(LibraryWrite::Status{job->id, KeptStatus::Failed, job->status.message});
    }
}

} // namespace parlowen
