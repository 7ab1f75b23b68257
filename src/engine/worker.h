#pragma once
// The transcription worker (its own thread) and the interface-side operations that drive it.

#include "engine/job.h"
#include "util/channel.h"
#include "util/repaint.h"

#include <string>

namespace parlowen {

struct App;

// Worker thread: answers each request with its events; returns when the request channel closes.
void run_worker(Receiver<EngineRequest> requests, Sender<EngineEvent> events, RepaintHandle repaint);

// GUI thread.
void start_next_job(App& app);
void handle_engine_event(App& app, EngineEvent event);
void stop_work(App& app);

// Any thread: the user's sentence for a failure.
std::string job_error_text(const JobError& error);

} // namespace parlowen
