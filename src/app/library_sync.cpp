/*
 * Carries the file list between the App and the library. At start, open_app_library opens the
 * library, starts its writer and has restore_list rebuild the jobs without their text;
 * unread_text_end_ms marks a job whose kept transcript is still to be fetched. read_kept_text
 * sends the request through the writer, and apply_kept_texts merges the answer in a later frame.
 * Failed and recovered commits come back over a second channel, which apply_library_problems turns
 * into the notice line.
 */
#include "app/library_sync.h"

#include "engine/intake.h"
#include "platform/paths.h"
#include "transcript/corrections.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace parlowen {

KeptStatus kept_status(JobStatus::Kind kind) {
    switch (kind) {
    case JobStatus::Kind::Waiting: return KeptStatus::Waiting;
    case JobStatus::Kind::Transcribing: return KeptStatus::Transcribing;
    case JobStatus::Kind::Done: return KeptStatus::Done;
    case JobStatus::Kind::StoppedEarly: return KeptStatus::StoppedEarly;
    case JobStatus::Kind::Failed: return KeptStatus::Failed;
    }
    // Reached only by a kind that has no case above.
    return KeptStatus::Waiting;
}

namespace {

// The reverse of kept_status, except that Transcribing comes back as Waiting. Only Failed brings
// its message along.
JobStatus job_status(const KeptFile &file) {
    switch (file.status) {
    case KeptStatus::Done: return {JobStatus::Kind::Done, {}};
    case KeptStatus::StoppedEarly: return {JobStatus::Kind::StoppedEarly, {}};
    case KeptStatus::Failed: return {JobStatus::Kind::Failed, file.failure};
    // Cut short by the end of the program: it waits for the next Transcribe.
    case KeptStatus::Waiting:
    case KeptStatus::Transcribing: break;
    }
    return {};
}

// The file's size and modification time now; absent when it is gone.
std::optional<std::pair<std::uint64_t, std::int64_t>> file_stamp(const std::filesystem::path &path) {
    // The error_code overloads keep a missing file from throwing. A failure of either query counts
    // as no stamp.
    std::error_code size_error, time_error;
    const auto size = std::filesystem::file_size(path, size_error);
    const auto time = std::filesystem::last_write_time(path, time_error);
    if (size_error || time_error)
        return std::nullopt;
    // The raw tick count is only compared for equality with an earlier one, so its unit and epoch
    // don't matter.
    return std::pair{static_cast<std::uint64_t>(size),
                     static_cast<std::int64_t>(time.time_since_epoch().count())};
}

std::string changed_text(int changed) {
    if (changed == 1)
        return "1 file changed since it was transcribed, so it will be transcribed again.";
    return std::to_string(changed) +
           " files changed since they were transcribed, so they will be transcribed again.";
}

} // namespace

// `problem` is a clause without a final full stop, since one is added here.
std::string not_kept_text(const std::string &problem) {
    return "Transcripts won't be kept, because " + problem + ".";
}

KeptFile kept_file_of(const Job &job) {
    KeptFile file;
    file.id = job.id;
    file.path = job.path;
    // Without a stamp, size and modified keep their KeptFile defaults.
    if (const auto stamp = file_stamp(job.path)) {
        file.size = stamp->first;
        file.modified = stamp->second;
    }
    file.duration = job.duration;
    file.status = kept_status(job.status.kind);
    file.failure = job.status.message; // only a failure has one
    // A chosen language goes to `language`, a detected one to `detected`; restore_list tells them
    // apart by whether `language` is "auto".
    if (!job.language_auto && job.language_code)
        file.language = *job.language_code;
    if (job.language_auto)
        file.detected = job.language_code;
    file.segments = job.segments;
    return file;
}

int restore_list(App &app, KeptList list) {
    int changed = 0;
    for (KeptFile &kept : list.files) {
        Job job = new_job(kept.id, kept.path);
        job.duration = kept.duration;
        job.status = job_status(kept);
        job.language_auto = kept.language == "auto";
        job.language_code = job.language_auto ? kept.detected : std::optional<std::string>(kept.language);
        const auto stamp = file_stamp(kept.path);
        job.missing = !stamp;
        // A missing file has no stamp, so it takes the other branch and keeps its status and
        // transcript.
        if (stamp && (stamp->first != kept.size || stamp->second != kept.modified)) {
            // Another recording under the same name: what was heard belongs to the old one.
            ++changed;
            job.status = {};
            job.duration.reset();
            job.language_code.reset();
            // Built after the resets, and with the stamp read anew, so the next start compares
            // against the present file and doesn't count it as changed again.
            KeptFile fresh = kept_file_of(job);
            // Both writes carry the same id, so the removal goes first; the other way round it
            // would take out the new entry.
            app.library.write(LibraryWrite::Remove{kept.id});
            app.library.write(LibraryWrite::Add{std::move(fresh)});
        } else {
            job.unread_text_end_ms = kept.heard_until_ms;
        }
        // Keeps new ids clear of the kept ones: starting from 1, kept ids 3, 7 and 5 move it to 4,
        // 8 and 8.
        app.files.next_job_id = std::max(app.files.next_job_id, job.id + 1);
        app.files.jobs.push_back(std::move(job));
    }
    // The remembered selection counts only if its job came back; otherwise the first job is shown.
    if (list.shown && app.files.find(*list.shown))
        app.files.selected_job = list.shown;
    else if (!app.files.jobs.empty())
        app.files.selected_job = app.files.jobs.front().id;
    return changed;
}

void open_app_library(App &app) {
    LibraryOpened opened = open_library(data_folder() / kLibraryFileName);
    if (!opened.library) {
        app.library.notice = not_kept_text(opened.problem);
        app.files.intake_notice = app.library.notice;
        return;
    }
    auto [problem_tx, problem_rx] = make_channel<LibraryProblem>();
    auto [text_tx, text_rx] = make_channel<LibraryText>();
    // Must come before restore_list, which sends writes for changed files, and before
    // read_kept_text, which does nothing without a writer.
    app.library.writer = LibraryWriter::start(std::move(opened.library), std::move(problem_tx),
                                              std::move(text_tx), app.repaint);
    app.library.problems = std::move(problem_rx);
    app.library.texts = std::move(text_rx);
    if (!app.library.writer) {
        app.library.notice = not_kept_text("the computer is short of resources");
        app.files.intake_notice = app.library.notice;
    }
    const int changed = restore_list(app, std::move(opened.list));
    // The shown transcript is read while the window opens, so the first frame can show it.
    if (app.files.selected_job)
        read_kept_text(app, *app.files.selected_job);
    // The line holds one text, so a damaged list takes precedence over the count of changed files.
    if (opened.moved_aside)
        app.files.intake_notice = "The list of transcripts was damaged. It was set aside as " +
                                  opened.moved_aside->filename().string() + ", and a new list started.";
    else if (changed > 0)
        app.files.intake_notice = changed_text(changed);
}

void apply_library_problems(App &app) {
    while (auto report = app.library.problems.try_receive()) {
        if (report->problem) {
            app.library.notice = not_kept_text(*report->problem);
            app.files.intake_notice = app.library.notice;
        } else {
            // Cleared only while it still shows the library's own notice; a text set by something
            // else since then stays.
            if (app.files.intake_notice == app.library.notice)
                app.files.intake_notice.reset();
            app.library.notice.reset();
        }
    }
}

void read_kept_text(App &app, JobId id) {
    const Job *job = app.files.find(id);
    if (!job || !job->unread_text_end_ms || !app.library.writer ||
        std::find(app.library.asked.begin(), app.library.asked.end(), id) != app.library.asked.end())
        return;
    // The id stays in `asked` after the answer, so calling this each frame sends one request per
    // job.
    app.library.asked.push_back(id);
    app.library.write(LibraryWrite::Read{id});
}

void apply_kept_texts(App &app) {
    if (const Job *shown = app.files.shown())
        read_kept_text(app, shown->id);
    while (auto text = app.library.texts.try_receive()) {
        Job *job = app.files.find(text->id);
        // A file removed, or heard again from its start, since it was asked for keeps what it has.
        if (!job || !job->unread_text_end_ms)
            continue;
        if (auto *problem = std::get_if<std::string>(&text->text)) {
            app.files.intake_notice = "A transcript couldn't be read, because " + *problem + ".";
            // unread_text_end_ms stays set, but the id is already in `asked`, so the failed read
            // isn't repeated each frame.
            continue;
        }
        KeptText &kept = std::get<KeptText>(text->text);
        // Taken out before clear_transcript and appended last, which keeps the order of the
        // recording: kept A and B with C heard since gives A, B, C.
        std::vector<Segment> since = std::move(job->segments);
        clear_transcript(*job);
        // The corrections first: each is applied as the paragraph it belongs to comes.
        restore_corrections(*job, std::move(kept.corrections));
        for (Segment &segment : kept.segments)
            append_segment(*job, std::move(segment));
        for (Segment &segment : since)
            append_segment(*job, std::move(segment));
        // Marks the text as read, so a further answer for this job would be skipped above instead
        // of being merged twice.
        job->unread_text_end_ms.reset();
    }
}

} // namespace parlowen
