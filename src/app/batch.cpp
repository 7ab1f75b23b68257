/*
 * Runs the transcription queue one job at a time. start_next_job has the batch pick a waiting job
 * and send its request to the worker; the worker's events come back through handle_engine_event,
 * which writes them to the library, applies them to the file list and, when a job ends, starts the
 * next. The shared state is `running`, which lets the chain go on, and `current_job`, which tells
 * stop whose progress to flag.
 */
#include "app/batch.h"

#include "app/library_sync.h"
#include "app/side_panel_logic.h"
#include "engine/worker.h"
#include "model/catalogue.h"
#include "transcript/transcript.h"

namespace parlowen {

// Takes the first waiting job in list order. With none left it clears `running`, which ends the
// chain; it never sets `running` itself.
std::optional<Batch::Started> Batch::start_next(FileList &files, const Settings &settings) {
    Job *job = nullptr;
    for (auto &j : files.jobs)
        if (j.status.kind == JobStatus::Kind::Waiting) {
            job = &j;
            break;
        }
    if (!job) {
        running = false;
        return std::nullopt;
    }
    // Earlier text counts whether its segments are in memory or still unread in the library. Such
    // a job goes on in the language it already has, even if the setting has changed since.
    const bool resumed = !job->segments.empty() || job->unread_text_end_ms;
    std::optional<std::string> language;
    if (resumed)
        language = job->language_code;
    else if (settings.language != "auto")
        language = settings.language;
    job->status = {JobStatus::Kind::Transcribing, {}};
    job->started_at = std::chrono::steady_clock::now();
    // Each run gets a progress object of its own, shared with the request, so a stop asked of an
    // earlier run can't end this one.
    job->progress = std::make_shared<JobProgress>();
    if (!resumed) {
        clear_transcript(*job);
        job->language_auto = !language.has_value();
        job->language_code = language;
    }
    EngineRequest request{job->path,
                          language,
                          job->progress,
                          job->id,
                          model_kind_from_setting(settings.model),
                          settings.skip_silence};
    // If the last segment ends at 42000 ms, hearing goes on from 42000. Without segments the
    // unread end must have a value, because `resumed` was true.
    if (resumed)
        request.resume_ms = job->segments.empty() ? *job->unread_text_end_ms : job->segments.back().end_ms;
    current_job = job->id;
    engine_requests.send(std::move(request));
    return Started{job->id, resumed};
}

// The job may have left the list, so each use of it is guarded. The end of a job is reported and
// `current_job` cleared even then, otherwise the batch would stall.
Batch::EventOutcome Batch::apply(FileList &files, EngineEvent event) {
    EventOutcome outcome;
    Job *job = files.find(event.job_id);
    if (auto *started = std::get_if<EngineEvent::Started>(&event.value)) {
        if (job && started->duration)
            job->duration = started->duration;
    } else if (auto *lang = std::get_if<EngineEvent::LanguageDetected>(&event.value)) {
        if (job)
            job->language_code = lang->language_code;
    } else if (auto *seg = std::get_if<EngineEvent::NewSegment>(&event.value)) {
        if (job)
            append_segment(*job, std::move(seg->segment));
    } else if (auto *kept = std::get_if<EngineEvent::SilenceKept>(&event.value)) {
        files.intake_notice = silence_kept_text(kept->reason);
    } else if (auto *fin = std::get_if<EngineEvent::Finished>(&event.value)) {
        const auto &result = fin->outcome;
        // Ends the batch as well as the job, since the jobs after it would ask for the same model.
        if (result.kind == JobOutcome::Kind::Error && result.error.kind == JobError::Kind::ModelLoadFailed) {
            outcome.model_unusable = true;
            running = false;
        }
        if (job) {
            switch (result.kind) {
            case JobOutcome::Kind::Completed: job->status = {JobStatus::Kind::Done, {}}; break;
            case JobOutcome::Kind::Cancelled: job->status = {JobStatus::Kind::StoppedEarly, {}}; break;
            case JobOutcome::Kind::Error:
                job->status = {JobStatus::Kind::Failed, job_error_text(result.error)};
                break;
            }
        }
        if (current_job == event.job_id)
            current_job.reset();
        outcome.job_ended = true;
    }
    return outcome;
}

// Only asks: the job stays Transcribing and current until the worker's Finished event arrives and
// apply settles both.
void Batch::stop(FileList &files) {
    running = false;
    if (current_job)
        if (Job *job = files.find(*current_job))
            job->progress->stop.store(true);
}

void start_next_job(App &app) {
    // The starting file is shown at once, and a save made before this run no longer matches it.
    if (const auto started = app.batch.start_next(app.files, app.settings)) {
        // The kept text is read before anything heard now is kept, so it comes back whole.
        read_kept_text(app, started->id);
        // A resumed job skips the restart because its run adds to the text already kept.
        if (!started->resumed)
            app.library.write(LibraryWrite::Restart{started->id, app.settings.language, app.settings.model});
        app.library.write(LibraryWrite::Status{started->id, KeptStatus::Transcribing, {}});
        select_job(app, started->id);
        app.transcript_view.forget_save();
    }
}

namespace {

// What the library keeps of a worker's event, as soon as it is shown.
void keep_event(const App &app, const EngineEvent &event) {
    const JobId id = event.job_id;
    if (auto *started = std::get_if<EngineEvent::Started>(&event.value)) {
        if (started->duration)
            app.library.write(LibraryWrite::Duration{id, started->duration});
    } else if (auto *lang = std::get_if<EngineEvent::LanguageDetected>(&event.value)) {
        app.library.write(LibraryWrite::Detected{id, lang->language_code});
    } else if (auto *seg = std::get_if<EngineEvent::NewSegment>(&event.value)) {
        app.library.write(LibraryWrite::Heard{id, seg->segment});
    }
}

} // namespace

void handle_engine_event(App &app, EngineEvent event) {
    // The id is copied and the event kept before apply, which takes the event by move and moves
    // the segment out of it.
    const JobId id = event.job_id;
    keep_event(app, event);
    const Batch::EventOutcome outcome = app.batch.apply(app.files, std::move(event));
    // Read after apply, so the library gets the status the job ended with; a job no longer listed
    // gets no write.
    if (const Job *job = outcome.job_ended ? app.files.find(id) : nullptr)
        app.library.write(LibraryWrite::Status{id, kept_status(job->status.kind), job->status.message});
    if (outcome.model_unusable) {
        delete_model(model_kind_from_setting(app.settings.model));
        refresh_model_presence(app.models.present);
    }
    // Both stop and a model that failed to load have cleared `running` by now, so neither leads on
    // to another job.
    if (outcome.job_ended && app.batch.running)
        start_next_job(app);
}

void stop_work(App &app) {
    app.batch.stop(app.files);
    app.model_download.stop();
}

} // namespace parlowen
