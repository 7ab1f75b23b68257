#include "engine/worker.h"

#include "app/app.h"
#include "model/catalogue.h"
#include "transcript/transcript.h"

namespace parlowen {

void run_worker(Receiver<EngineRequest> requests, Sender<EngineEvent> events, RepaintHandle repaint) {
    // Recognition is not connected yet: every request ends at once with an error.
    while (auto request = requests.receive()) {
        JobOutcome outcome{JobOutcome::Kind::Error, {JobError::Kind::Other, "recognition is not available"}};
        if (request->progress->stop.load())
            outcome = {JobOutcome::Kind::Cancelled, {}};
        events.send(EngineEvent{request->job_id, EngineEvent::Finished{outcome}});
        request_repaint(repaint);
    }
}

std::string job_error_text(const JobError& error) {
    switch (error.kind) {
    case JobError::Kind::NoSound: return "This file has no sound to transcribe.";
    case JobError::Kind::Unreadable:
        return "This computer can't read the sound in this file. It may be damaged, or in a format that "
               "isn't supported.";
    case JobError::Kind::ModelLoadFailed:
        return "The speech model wouldn't load, so it was removed. Press Transcribe to download it again.";
    case JobError::Kind::Other: return "Transcription stopped with an error: " + error.detail;
    }
    return {};
}

static ModelKind model_kind_of(const Settings& s) { return s.model == "large" ? ModelKind::Large : ModelKind::Small; }

void start_next_job(App& app) {
    Job* job = nullptr;
    for (auto& j : app.jobs)
        if (j.status.kind == JobStatus::Kind::Waiting) {
            job = &j;
            break;
        }
    if (!job) {
        app.running = false;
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
    EngineRequest request{job->path, language, job->progress, job->id, model_kind_of(app.settings)};
    app.current_job = job->id;
    app.selected_job = job->id;
    app.saved_file.reset();
    app.engine_requests.send(std::move(request));
}

void handle_engine_event(App& app, EngineEvent event) {
    Job* job = find_job(app, event.job_id);
    if (auto* started = std::get_if<EngineEvent::Started>(&event.value)) {
        if (job && started->duration)
            job->duration = started->duration;
    } else if (auto* lang = std::get_if<EngineEvent::LanguageDetected>(&event.value)) {
        if (job)
            job->language_code = lang->language_code;
    } else if (auto* seg = std::get_if<EngineEvent::NewSegment>(&event.value)) {
        if (job)
            append_segment(*job, std::move(seg->segment));
    } else if (auto* fin = std::get_if<EngineEvent::Finished>(&event.value)) {
        const auto& outcome = fin->outcome;
        if (outcome.kind == JobOutcome::Kind::Error && outcome.error.kind == JobError::Kind::ModelLoadFailed) {
            delete_model(model_kind_of(app.settings));
            refresh_model_presence(app.models_present);
            app.running = false;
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
        if (app.current_job == event.job_id)
            app.current_job.reset();
        if (app.running)
            start_next_job(app);
    }
}

void stop_work(App& app) {
    app.running = false;
    app.start_after_download = false;
    if (app.current_job)
        if (Job* job = find_job(app, *app.current_job))
            job->progress->stop.store(true);
    if (app.download)
        app.download->progress->stop.store(true);
}

} // namespace parlowen
