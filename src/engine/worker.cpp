#include "engine/worker.h"

#include "engine/recognizer.h"
#include "engine/speech_detector.h"
#include "model/catalogue.h"
#include "platform/media.h"
#include "util/platform_text.h"

#include <new>

namespace parlowen {

// --- the worker thread ----------------------------------------------------------------------

JobError job_error_of(const MediaError &error) {
    switch (error.kind) {
    case MediaError::Kind::NoSound: return {JobError::Kind::NoSound, {}};
    case MediaError::Kind::Unreadable: return {JobError::Kind::Unreadable, {}};
    case MediaError::Kind::Other: break;
    }
    return {JobError::Kind::Other, error.detail};
}

namespace {

// Opens the file and sets up the decoding of its sound into the recogniser's samples.
std::variant<MediaReaderPtr, JobError> open_for_decoding(const std::filesystem::path &path) {
    auto opened = open_audio(path);
    if (auto *failure = std::get_if<MediaError>(&opened))
        return job_error_of(*failure);
    MediaReaderPtr reader = std::move(std::get<MediaReaderPtr>(opened));
    if (auto failure = request_pcm_output(*reader))
        return job_error_of(*failure);
    return reader;
}

// The model kept between jobs: released when a request names the other kind, none after a failed
// load.
struct LoadedModel {
    ModelKind kind = ModelKind::Small;
    WhisperContextPtr context;
};

// The speech detector, loaded with the first job that skips silence and kept. When it cannot be
// used the worker says so once and hears every later file whole.
struct LoadedDetector {
    std::filesystem::path file;
    SpeechDetectorPtr context;
    bool given_up = false;
};

// The detector for a job that skips silence, loading it first; none when it cannot be used.
whisper_vad_context *detector_for(LoadedDetector &detector, JobId job_id, const Sender<EngineEvent> &events) {
    if (!detector.context && !detector.given_up) {
        auto loaded = load_speech_detector(detector.file);
        if (auto *reason = std::get_if<std::string>(&loaded)) {
            detector.given_up = true;
            events.send(EngineEvent{job_id, EngineEvent::SilenceKept{*reason}});
        } else {
            detector.context = std::move(std::get<SpeechDetectorPtr>(loaded));
        }
    }
    return detector.context.get();
}

// One request up to its outcome (before the stop flag has its say). Everything the job opened is
// released when this returns, before Finished is sent.
std::optional<JobError> run_job(const EngineRequest &request, LoadedModel &model, const ModelLocator &locate,
                                LoadedDetector &detector, const Sender<EngineEvent> &events,
                                const RepaintHandle &repaint) {
    JobProgress &progress = *request.progress;
    if (auto failure = start_media_services())
        return job_error_of(*failure);
    auto opened = open_for_decoding(request.path);
    if (auto *failure = std::get_if<JobError>(&opened))
        return *failure;
    MediaReaderPtr reader = std::move(std::get<MediaReaderPtr>(opened));
    const std::optional<double> duration = media_duration(*reader);

    events.send(EngineEvent{request.job_id, EngineEvent::Started{duration}});
    request_repaint(repaint);
    if (progress.stop.load())
        return std::nullopt;

    if (model.context && model.kind != request.model)
        model.context.reset();
    if (!model.context) {
        // The reader has read a few seconds ahead to learn the stream; were that freed only once
        // decoding starts, it would leave gaps among the model's own allocations that the
        // allocator cannot give back for the rest of the run. So the file is opened again for
        // reading once the model is in place: a second open costs milliseconds.
        release_media_reader(reader);
        // A load cut short by a stop fails too, but the stop decides the outcome: Cancelled, so
        // the model is not taken for a broken one.
        auto loaded = load_model(locate(request.model), &progress.stop);
        if (auto *failure = std::get_if<JobError>(&loaded))
            return *failure;
        model = {request.model, std::move(std::get<WhisperContextPtr>(loaded))};
    }
    if (progress.stop.load())
        return std::nullopt;
    auto created = create_state(*model.context);
    if (auto *failure = std::get_if<JobError>(&created))
        return *failure;
    whisper_state &state = *std::get<WhisperStatePtr>(created);
    if (!reader) { // closed above for the model's sake
        auto again = open_for_decoding(request.path);
        if (auto *failure = std::get_if<JobError>(&again))
            return *failure;
        reader = std::move(std::get<MediaReaderPtr>(again));
    }

    const SampleSource read = [&](std::vector<float> &buffer) -> std::variant<ReadStatus, JobError> {
        if (!reader)
            return ReadStatus::Ended;
        auto status = read_samples(*reader, buffer, progress.stop);
        if (auto *failure = std::get_if<MediaError>(&status))
            return job_error_of(*failure);
        // The demuxer and the decoder go as soon as the sound is all read, before the recogniser
        // works on its last chunk (for most files, the only one) and its memory use peaks.
        if (std::get<ReadStatus>(status) == ReadStatus::Ended)
            release_media_reader(reader);
        return std::get<ReadStatus>(status);
    };
    RecognitionJob job{request.job_id, request.language_code, &progress,        duration, &events,
                       &repaint,       request.threads,       request.resume_ms};
    if (request.skip_silence)
        job.detector = detector_for(detector, request.job_id, events);
    job.detector_failed = [&](const std::string &reason) {
        detector.given_up = true;
        events.send(EngineEvent{request.job_id, EngineEvent::SilenceKept{reason}});
    };
    auto result = recognise_file(*model.context, state, read, job);
    if (detector.given_up)
        detector.context.reset();
    if (auto *failure = std::get_if<JobError>(&result))
        return *failure;
    if (std::get<RecognitionEnd>(result) == RecognitionEnd::Completed)
        store_progress(progress, 1000);
    return std::nullopt;
}

JobOutcome decide_outcome(const JobProgress &progress, const std::optional<JobError> &error) {
    if (progress.stop.load())
        return {JobOutcome::Kind::Cancelled, {}};
    if (error)
        return {JobOutcome::Kind::Error, *error};
    return {JobOutcome::Kind::Completed, {}};
}

} // namespace

void run_worker(Receiver<EngineRequest> requests, Sender<EngineEvent> events, RepaintHandle repaint) {
    run_worker_with_models(std::move(requests), std::move(events), std::move(repaint), model_file);
}

void run_worker_with_models(Receiver<EngineRequest> requests, Sender<EngineEvent> events,
                            RepaintHandle repaint, ModelLocator locate) {
    run_worker_with_detector(std::move(requests), std::move(events), std::move(repaint), std::move(locate),
                             speech_detector_file());
}

void run_worker_with_detector(Receiver<EngineRequest> requests, Sender<EngineEvent> events,
                              RepaintHandle repaint, ModelLocator locate,
                              std::filesystem::path detector_file) {
    // Nothing may escape this thread: a failure ends its job, never the program.
    try {
        LoadedModel model;
        LoadedDetector detector{std::move(detector_file), {}, false};
        while (auto request = requests.receive()) {
            std::optional<JobError> error;
            try {
                error = run_job(*request, model, locate, detector, events, repaint);
            } catch (const std::bad_alloc &) {
                model.context.reset(); // the largest allocation we hold; give it back
                error = JobError{JobError::Kind::Other, "Not enough memory."};
            } catch (const std::exception &e) {
                error = JobError{JobError::Kind::Other, e.what()};
            } catch (...) {
                error = JobError{JobError::Kind::Other, "Unexpected failure."};
            }
            events.send(EngineEvent{request->job_id,
                                    EngineEvent::Finished{decide_outcome(*request->progress, error)}});
            request_repaint(repaint);
        }
    } catch (...) {
        // Only a failure of the channel itself gets here; the worker has nothing left to serve.
    }
}

std::string job_error_text(const JobError &error) {
    switch (error.kind) {
    case JobError::Kind::NoSound: return "This file has no sound to transcribe.";
    case JobError::Kind::Unreadable: return std::string(platform_text(PlatformText::UnreadableSound));
    case JobError::Kind::ModelLoadFailed:
        return "The speech model wouldn't load, so it was removed. Press Transcribe to download it again.";
    case JobError::Kind::Other: return "Transcription stopped with an error: " + error.detail;
    }
    return {};
}

std::string silence_kept_text(const std::string &reason) {
    return "Silence and music can't be skipped, because " + reason + ". Files are transcribed whole.";
}

} // namespace parlowen
