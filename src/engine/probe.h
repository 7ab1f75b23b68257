#pragma once
// Reads the durations of newly added files on a thread of their own.

#include "engine/job.h"

namespace parlowen {

struct App;

// GUI thread: applies one probe result to its job, if the job is still in the list.
void handle_probe_result(App& app, const ProbeResult& result);

} // namespace parlowen
