#pragma once
// The side panel's rules without its drawing: the language choices, the texts of a file row, and
// the row actions (remove, transcribe again, select). GUI thread, except where a function says.

#include "app/app.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlowen {

using LanguageList = std::vector<std::pair<std::string, std::string>>; // (code, display name)

// Any thread. Turns (code, full name) pairs as the recogniser's table gives them into the picker's
// choices: the first character of each name upper-cased, sorted by the names' UTF-8 bytes, and a
// pair dropped when its code equals the code of the pair just before it.
LanguageList sort_language_choices(std::vector<std::pair<std::string, std::string>> table);

// Any thread. The picker's choices from the recogniser's language table (100 of them).
LanguageList build_language_list();

// The display name of the first pair with `code`, or the code itself.
std::string language_name(const LanguageList &languages, std::string_view code);

// The picker's closed text for the `language` setting.
std::string language_picker_text(const LanguageList &languages, std::string_view setting);

// A download runs or a job is being transcribed: the options are locked.
inline bool is_busy(const App &app) {
    return app.model_download.download.has_value() || app.batch.current_job.has_value();
}

// The question asked before the installed models are deleted, naming what is there: "Delete both
// models (726 MB)? ..." or "Delete the Small model (181 MB)? ...". `bytes` is what they hold.
std::string delete_models_question(const std::array<bool, 2> &models_present, std::uint64_t bytes);

// The status line of a row that is not transcribing ("58 min  ·  Done", or "Waiting" without a
// duration), and the percentage ("42%") or "Starting" of one that is.
std::string row_status_text(const Job &job);

// Requests gathered while the rows are drawn; at most one is applied, after the list.
struct RowRequests {
    std::optional<JobId> remove;
    std::optional<JobId> again;
    std::optional<JobId> select;
};

// Applies the first request in the order remove, transcribe again, select.
void apply_row_requests(App &app, const RowRequests &requests);

// What the user asked for in the files card: a row's request, the file dialog ("Add files" or a
// click on the drop zone), or the question before the whole list is removed ("Clear list").
struct FilesRequests {
    RowRequests rows;
    bool choose_files = false;
    bool ask_removing_all = false;
};
void apply_files_requests(App &app, const FilesRequests &requests);

// What the user asked for in the actions area (the options card and the transcribe controls) in
// one frame; applied after the area is drawn.
struct ActionsRequests {
    std::optional<std::string> language; // a new `language` setting ("auto" or a code)
    std::optional<ModelKind> model;
    std::optional<bool> skip_silence;
    bool toggle_more_options = false;
    bool show_models_folder = false;
    bool ask_model_deletion = false;
    bool start = false; // the Transcribe button
    bool stop = false;  // Stop, or Stop download
};

// Applies them: changed settings are saved at once, as they are chosen.
void apply_actions_requests(App &app, const ActionsRequests &requests);

// The deletion question's state after a frame: still open, answered with Delete, or closed
// without deleting (Cancel, Escape, a click beside it, or nothing left to delete).
enum class DeletionAnswer { Open, Delete, Keep };

// Deletes the installed models on Delete, and closes the question unless it is still open.
void apply_deletion_answer(App &app, DeletionAnswer answer);

// "Remove all 12 files and their transcripts from the list? The recordings themselves stay."
std::string remove_all_question(std::size_t files);
// Removes every file of the list and what is kept of it on Delete (nothing is offered while a
// file is being heard), and closes the question unless it is still open.
void apply_removing_all_answer(App &app, DeletionAnswer answer);

// Removes the job unless it is the one being transcribed; a removed selection moves to the first
// job of the list and forgets the saved file, the save error and the search position.
void remove_job(App &app, JobId id);
// Puts a finished, stopped or failed job back to Waiting with an empty transcript and selects it.
// Nothing starts; the next Transcribe picks it up.
void transcribe_again(App &app, JobId id);
// Selects the job; selecting another job forgets the saved file, the save error and the search
// position.
void select_job(App &app, JobId id);

} // namespace parlowen
