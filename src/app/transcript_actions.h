#pragma once
// The operations of the transcript panel on the App: copying and saving the shown transcript,
// showing the saved file, and the search matches of the shown transcript. GUI thread only.

#include "app/app.h"
#include "transcript/export.h"
#include "transcript/search.h"

#include <optional>
#include <vector>

namespace parlowen {

// Puts the shown transcript's text without times on the clipboard (through Dear ImGui, so a frame
// must be current). Does nothing when there is no paragraph to copy.
void copy_transcript(App &app);

// Writes the shown transcript in `format` into a new file beside its media file, or in the
// Documents folder when that fails, and remembers the file in saved_file or the failure in
// save_error (each save clears the other). Does nothing when there is no paragraph to save.
void save_transcript(App &app, ExportFormat format);

// Opens the file manager on the last saved file. It runs detached; when no file manager answers,
// the toolbar says so in place of the saved-file note.
void show_saved_file(App &app);

// What the user asked of the shown transcript in one frame (the toolbar's buttons), applied after
// the panel is drawn.
struct TranscriptRequests {
    bool copy = false;
    std::optional<ExportFormat> save;
    bool show_saved_file = false;
    std::optional<std::size_t> correct;       // open this paragraph for correcting
    std::optional<bool> finish_correcting;    // the correction open ends: kept (true) or dropped
    std::optional<std::size_t> restore_heard; // this paragraph goes back to what was heard
    std::optional<std::int64_t> play_from_ms; // play the shown file from here
    bool toggle_playback = false;             // pause, or play on
    std::optional<std::int64_t> seek_ms;      // go to this place of the file
    bool next_speed = false;                  // the next of the playing speeds
};
void apply_transcript_requests(App &app, const TranscriptRequests &requests);

// Opens the models folder; when no file manager answers, a notice under the link says so.
void show_models_folder(App &app);

// The notice when no file manager answered: that, and where the folder is.
std::string no_file_manager_text(const std::filesystem::path &folder);

// Applies the failures the file manager's threads sent back (GUI thread, each frame).
void apply_file_manager_failures(App &app);

// The search matches in the shown transcript for the current query. Computed at most once per
// change of the query or the transcript: while a transcript grows only its end is searched again.
const std::vector<SearchMatch> &shown_matches(App &app);

} // namespace parlowen
