#include "app/batch.h"

#include "app/side_panel_logic.h"
#include "engine/worker.h"
#include "model/catalogue.h"
#include "transcript/transcript.h"

namespace parlowen {

void start_next_job(App &app) {
    Job *job = nullptr;
    for (auto &j : app.files.jobs)
        if (j.status.kind == JobStatus::Kind::Waiting) {
            job = &j;
            break;
        }
    if (!job) {
        app.batch.running = false;
        return;
    }
    std::optional<std::string> language;
    if (app.settings.language != "auto")
        language = app.settings.language;
    job->status = {JobStatus::Kind::Transcribing, {}};
    job->started_at = std::chrono::steady_clock::now();
    job->progress = std::make_shared<JobProgress>();
    clear_transcript(*job);
    job->language_auto = !language.has_value();
    job->language_code = language;
    EngineRequest request{job->path,
                          language,
                          job->progress,
                          job->id,
                          model_kind_from_setting(app.settings.model),
                          app.settings.skip_silence};
    app.batch.current_job = job->id;
    // The starting file is shown at once, and a save made before this run no longer matches it.
    select_job(app, job->id);
    app.transcript_view.forget_save();
    app.batch.engine_requests.send(std::move(request));
}

void handle_engine_event(App &app, EngineEvent event) {
    Job *job = find_job(app, event.job_id);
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
        app.files.intake_notice = silence_kept_text(kept->reason);
    } else if (auto *fin = std::get_if<EngineEvent::Finished>(&event.value)) {
        const auto &outcome = fin->outcome;
        if (outcome.kind == JobOutcome::Kind::Error &&
            outcome.error.kind == JobError::Kind::ModelLoadFailed) {
            delete_model(model_kind_from_setting(app.settings.model));
            refresh_model_presence(app.models_present);
            app.batch.running = false;
        }
        if (job) {
            switch (outcome.kind) {
            case JobOutcome::Kind::Completed: job->status = {JobStatus::Kind::Done, {}}; break;
            case JobOutcome::Kind::Cancelled: job->status = {JobStatus::Kind::StoppedEarly, {}}; break;
            case JobOutcome::Kind::Error:
                job->status = {JobStatus::Kind::Failed, job_error_text(outcome.error)};
                break;
            }
        }
        if (app.batch.current_job == event.job_id)
            app.batch.current_job.reset();
        if (app.batch.running)
            start_next_job(app);
    }
}

void stop_work(App &app) {
    app.batch.running = false;
    app.model_download.start_after_download = false;
    if (app.batch.current_job)
        if (Job *job = find_job(app, *app.batch.current_job))
            job->progress->stop.store(true);
    if (app.model_download.download)
        app.model_download.download->progress->stop.store(true);
}

} // namespace parlowen
