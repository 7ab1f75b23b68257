#pragma once
// The transcription worker, on its own thread, and the sentences for its failures. The App's side
// of the protocol (starting jobs, applying events, Stop) is app/batch.h.

#include "engine/job.h"
#include "util/channel.h"
#include "util/repaint.h"

#include <filesystem>
#include <functional>
#include <string>

namespace parlowen {

struct MediaError;

// Where the model file of a kind is; the catalogue's model_file unless a caller names its own.
using ModelLocator = std::function<std::filesystem::path(ModelKind)>;

// Worker thread: answers each request with its events, the last always one Finished; returns when
// the request channel closes. Models come from the catalogue.
void run_worker(Receiver<EngineRequest> requests, Sender<EngineEvent> events, RepaintHandle repaint);
// The same with the model files found by `locate` (the command-line tool's --model PATH, tests).
void run_worker_with_models(Receiver<EngineRequest> requests, Sender<EngineEvent> events,
                            RepaintHandle repaint, ModelLocator locate);
// The same with the speech detector's model at `detector` rather than beside the programs (tests).
void run_worker_with_detector(Receiver<EngineRequest> requests, Sender<EngineEvent> events,
                              RepaintHandle repaint, ModelLocator locate, std::filesystem::path detector);

// Any thread: the job's failure for a media failure of the same kind.
JobError job_error_of(const MediaError &error);

// Any thread: the user's sentence for a failure.
std::string job_error_text(const JobError &error);

// Any thread: the user's sentence for silence that could not be skipped (EngineEvent::SilenceKept).
std::string silence_kept_text(const std::string &reason);

} // namespace parlowen
