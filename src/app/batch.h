#pragma once
// The App's side of the transcription worker: starting the next waiting job, applying the
// worker's events in arrival order, and the Stop action. GUI thread only.

#include "app/app.h"
#include "engine/job.h"

namespace parlowen {

// Starts the first waiting job, or ends the batch when there is none.
void start_next_job(App &app);
// Applies one event of the worker; an event for a job no longer in the list is dropped, but a
// Finished still ends the batch's current job.
void handle_engine_event(App &app, EngineEvent event);
// The Stop and "Stop download" buttons: no further job starts, and the running job and download
// are asked to stop.
void stop_work(App &app);

} // namespace parlowen
