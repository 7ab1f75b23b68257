#pragma once
// The App's side of a model download: starting one, and taking in its end. GUI thread only.

#include "app/app.h"
#include "model/catalogue.h"

namespace parlowen {

// Starts downloading `kind` into the models folder, resuming from its partial file, and marks the
// batch to start once the model is in place. When the system will not start the thread, no
// download runs and `download_error` says so.
void start_download(App &app, ModelKind kind);
// Once per frame: when the running download has ended, applies its event (the batch starts when
// the model is now in place and was waited for).
void poll_download(App &app);

} // namespace parlowen
