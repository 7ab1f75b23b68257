#pragma once
// The App's side of the library: the list it comes back with at start, what each change of the
// list sends to be kept, and the notice when nothing can be kept. GUI thread, except where said.

#include "app/app.h"
#include "library/library.h"

#include <optional>
#include <string>

namespace parlowen {

// Opens the library in the data folder, puts the list it holds in the App and starts its writer;
// when it cannot be used, the notice line says why and the App works without it. On the thread
// that makes the App, before the window shows it.
void open_app_library(App &app);

// Puts the kept list in the App: each file as it was, its transcript to be read when first shown.
// A file that was being heard or waiting comes back waiting with what was heard; one whose size or
// modification time changed since starts over; one that no longer exists keeps its transcript and
// is marked missing. Gives the number of files that start over.
int restore_list(App &app, KeptList list);

// A file's state as the library keeps it.
KeptStatus kept_status(JobStatus::Kind kind);

// What is kept of `job`: what the list knows of it, with the size and time its file has now.
KeptFile kept_file_of(const Job &job);

// The notices of the library's writer (each frame): a failed commit says so once, and the notice
// goes when commits work again.
void apply_library_problems(App &app);

// Asks the library once for the kept transcript of the job with `id`, when it has one not yet read.
void read_kept_text(App &app, JobId id);

// Each frame: the shown file's kept transcript is asked for, and the transcripts that came are put
// before what their files heard since; one that could not be read says so in the notice line.
void apply_kept_texts(App &app);

// "Transcripts won't be kept, because the disk is full."
std::string not_kept_text(const std::string &problem);

} // namespace parlowen
