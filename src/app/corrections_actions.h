#pragma once
// Correcting the shown transcript: a paragraph opened for correcting in place, its text kept or
// dropped, undo and redo across the file's corrections, and going back to what was heard. Every
// change is kept in the library beside the text that was heard. GUI thread only.

#include "app/app.h"

#include <cstddef>

namespace parlowen {

// Whether paragraph `index` of `job` can be corrected now: it exists, its kept text has been read,
// and it is complete (the last paragraph of a file being heard may still grow).
bool can_correct(const Job &job, std::size_t index);

// Opens paragraph `index` of the shown transcript for correcting, with its text as shown. A
// paragraph that cannot be corrected stays closed; one open before is kept first.
void start_correcting(App &app, std::size_t index);

// Ends the correction that is open: with `keep` its text becomes the paragraph's (one step to
// undo; a text equal to what was heard goes back to it), otherwise the paragraph stays as it was.
void finish_correcting(App &app, bool keep);

// The correction open is dropped when its file is no longer shown or its paragraph is gone (the
// file is heard again): each frame, before the panels.
void check_correcting(App &app);

// Takes back the last change of the shown transcript's corrections, or does again the last one
// taken back; the paragraph it changed is brought into view.
void undo_correction(App &app);
void redo_correction(App &app);

// Paragraph `index` of the shown transcript goes back to what was heard, as one step to undo.
void restore_heard_text(App &app, std::size_t index);

} // namespace parlowen
