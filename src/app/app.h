#pragma once
// The application state and the frame loop. The App is touched only on the GUI thread; background
// threads reach it through channels and the two shared progress records.

#include "app/outside.h"
#include "app/settings.h"
#include "app/transcript_cache.h"
#include "app/wrapped_field.h"
#include "engine/job.h"
#include "engine/player.h"
#include "feedback/sender.h"
#include "library/writer.h"
#include "model/catalogue.h"
#include "model/downloader.h"
#include "theme/palette.h"
#include "util/channel.h"
#include "util/repaint.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parlowen {

struct FeedbackState {
    enum class Kind { Closed, Writing, Sending, Sent };
    Kind kind = Kind::Closed;
    std::optional<std::string> error; // Writing only
    Receiver<FeedbackResult> results; // Sending only: where the send's one result arrives
};

enum class Shortcut { Open, Start, Find, CopyText, Save, Undo, Redo, PlayPause, SkipBack, SkipForward };
inline constexpr std::size_t kShortcutCount = 10;

// Presses of Enter (without Ctrl), Escape and the keys that move and use the keyboard focus in one
// frame, counted by the window shell because a press and its release may both arrive within one
// frame, where Dear ImGui sees no press at all. All but Tab still reach the widgets as well.
struct KeyPresses {
    int enter = 0;
    bool enter_shift = false; // Shift was held with the last Enter
    int escape = 0;
    int tab = 0, back_tab = 0; // Tab, Shift+Tab
    int space = 0;
    int up = 0, down = 0;
};

// What the window shell gathered for one frame.
struct FrameInput {
    std::vector<std::string> dropped_paths; // in the order received
    // Key presses per Shortcut. The App acts on them before the panels are drawn; a panel that
    // answers one itself (Find: the search field takes the keyboard) reads it here.
    std::array<int, kShortcutCount> shortcut_presses{};
    bool files_dragged_over = false; // a drag with files is over the window
    KeyPresses keys;
};

inline bool pressed(const FrameInput &input, Shortcut s) {
    return input.shortcut_presses[static_cast<std::size_t>(s)] > 0;
}

// Maps a key press to a shortcut: the key with Ctrl held, and Shift for the copy shortcut and for
// redo (Ctrl+Shift+Z, or Ctrl+Y). Extra Shift or Alt never prevents a match otherwise. While a
// text field has the keyboard (`typing`), Ctrl+Z and Ctrl+Y are the field's own undo and redo.
// `key` is a lower-case letter, or '\r' for Enter.
std::optional<Shortcut> match_shortcut(char key, bool ctrl, bool shift, bool typing = false);

// The file list: the files in the order they were added, the one shown, and what the intake said
// and is still finding out about them.
struct FileList {
    std::vector<Job> jobs;
    JobId next_job_id = 0;
    std::optional<JobId> selected_job;
    std::optional<std::string> intake_notice;
    bool confirm_removing_all = false; // "Clear list" was clicked: the question is open
    Sender<ProbeResult> probe_sender;  // handed to the probes of added files
    Receiver<ProbeResult> probe_results;

    // The job whose transcript the central panel shows; null when none is selected.
    const Job *shown() const { return selected_job ? find(*selected_job) : nullptr; }
    Job *shown() { return const_cast<Job *>(std::as_const(*this).shown()); }
    // The job with `id`, or null.
    Job *find(JobId id) { return const_cast<Job *>(std::as_const(*this).find(id)); }
    const Job *find(JobId id) const {
        for (const auto &job : jobs)
            if (job.id == id)
                return &job;
        return nullptr;
    }
    // Shows the job with `id`; true when it is not the file shown before.
    bool select(JobId id);
    // Takes the job with `id` out of the list, unless it is `running`; the first file is shown in
    // its place. True when the removed file was the one shown.
    bool remove(JobId id, std::optional<JobId> running);
    // Puts the job with `id` back to waiting with an empty transcript, unless it is `running` or
    // still transcribing; true when it did.
    bool make_waiting(JobId id, std::optional<JobId> running);
};

// The batch: the job in the worker, whether the waiting jobs follow it, and the worker's channels.
struct Batch {
    std::optional<JobId> current_job;
    bool running = false;
    Sender<EngineRequest> engine_requests;
    Receiver<EngineEvent> engine_events;

    // Hands the first waiting job of `files` to the worker with the choices in `settings` and
    // says which; with none waiting, the batch ends and nothing is given. A job that waits with
    // text (a run cut short when the program ended) goes on from the end of that text, in the
    // language it was heard in.
    struct Started {
        JobId id = 0;
        bool resumed = false;
    };
    std::optional<Started> start_next(FileList &files, const Settings &settings);
    // What an event of the worker leaves to the App.
    struct EventOutcome {
        bool model_unusable = false; // the chosen model would not load: the batch ended
        bool job_ended = false;      // the job ended: the next one starts while the batch runs
    };
    // Applies one event of the worker to `files`; an event for a job no longer in the list is
    // dropped, but a Finished still ends the batch's current job.
    EventOutcome apply(FileList &files, EngineEvent event);
    // No further job starts, and the running job is asked to stop.
    void stop(FileList &files);
};

// The running model download, and how the last one ended.
struct ModelDownload {
    std::optional<DownloadSlot> download; // filled while a download runs
    ModelKind download_kind = ModelKind::Small;
    bool start_after_download = false;
    std::optional<std::string> download_error;
    // Where models come from. The program never changes the defaults; only a test build points
    // them at a server of its own.
    DownloadOptions options;

    // Starts downloading `kind` into `folder`, resuming from its partial file, and marks the batch
    // to start once the model is in place. When the system will not start the thread, no download
    // runs and `download_error` says so.
    void start(ModelKind kind, const std::filesystem::path &folder, RepaintHandle repaint);
    // The end of the running download once it came (then no download runs), else nothing.
    std::optional<DownloadEvent> take_end();
    // Settles an ended download given whether its model is now in place; true when the batch that
    // waited for it starts now.
    bool settle(const DownloadEvent &end, bool model_in_place);
    // No batch waits for the download any more, and the running one is asked to stop.
    void stop();
};

// The models in the models folder, and what the More options section says and asks about them.
struct Models {
    ModelFlags present{};                     // indexed by ModelKind
    bool confirm_deletion = false;            // "Delete models" was clicked: the question is open
    std::optional<std::string> folder_notice; // "Open models folder" found no file manager
};

// A paragraph of the shown transcript being corrected in place.
struct ParagraphEdit {
    JobId job = 0;
    std::size_t first_segment = 0; // the paragraph, by the segment it starts with
    std::string text;              // as typed so far
    WrappedField field;
    bool opening = true; // the field takes the keyboard in its first frame
};

// The shown transcript: its search, its last save, and what the panel keeps between frames.
struct TranscriptView {
    std::string search_query;
    std::uint64_t search_match = 0;
    bool scroll_to_match = false;
    std::optional<std::filesystem::path> saved_file;
    std::string saved_note; // why saved_file is not beside the media file, when the user would not guess
    std::optional<std::string> save_error;
    // "Show in folder" found no file manager for this file (still saved_file, or nothing is said).
    std::optional<std::filesystem::path> unshown_file;
    // The search field had the keyboard at the end of the last frame; Enter and Escape count
    // while it has, and also in the frame in which that key took the keyboard away from it.
    bool search_field_active = false;
    // The panel's caches (see transcript_cache.h).
    SearchCache search_cache;
    TranscriptLayout layout;
    TextSelection selection;           // made with the mouse in the transcript, copied by Ctrl+C
    std::optional<ParagraphEdit> edit; // the paragraph being corrected
    // The paragraph Enter corrects while the transcript has the keyboard, by its first segment: the
    // one last clicked while it is in view, else the first in view.
    std::optional<std::size_t> current_paragraph;
    // A paragraph to bring into view in the next frame (one that undo or redo changed).
    std::optional<std::size_t> reveal_paragraph;

    // A save of the shown transcript made `file`, with `note` saying why it is not beside the media
    // file when the user would not guess; a failed one says why in `message`. Each forgets the
    // other.
    void saved(std::filesystem::path file, std::string note) {
        saved_file = std::move(file);
        saved_note = std::move(note);
        save_error.reset();
    }
    void save_failed(std::string message) {
        saved_file.reset();
        saved_note.clear();
        save_error = std::move(message);
    }
    // The shown file is heard again: the last save no longer holds its text, so its notice goes.
    void forget_save() {
        saved_file.reset();
        saved_note.clear();
        unshown_file.reset();
    }
    // Another file is shown: what was said about the last save (its notice or its error) and the
    // search position belong to the transcript that went. The query stays, so the next file is
    // searched for the same words.
    void forget_shown_file() {
        forget_save();
        save_error.reset();
        search_match = 0;
        scroll_to_match = false;
        current_paragraph.reset();
        reveal_paragraph.reset();
    }
};

// The library the list and its transcripts are kept in. Without a writer nothing is kept: the
// library could not be opened, or this window only shows sample scenes.
struct KeptLibrary {
    std::unique_ptr<LibraryWriter> writer;
    Receiver<LibraryProblem> problems;
    Receiver<LibraryText> texts;       // the kept transcripts that were asked for
    std::vector<JobId> asked;          // files whose kept text was asked for, once each
    std::optional<std::string> notice; // what the notice line says about it, while it says it

    // Sends `change` (one of LibraryWrite's kinds) to the writer, when there is one.
    template <class Change> void write(Change change) const {
        if (writer)
            writer->writes().send(LibraryWrite{std::move(change)});
    }
};

// The sound of the shown file, played through the player once the user asks for it.
struct Playback {
    std::unique_ptr<Player> player;             // made on the first play; null until then, or with no sound
    std::optional<std::filesystem::path> asked; // the file last given to the player
    // The file whose sound could not be decoded for playing: the toolbar says so while it is shown.
    std::optional<std::filesystem::path> unplayable;
};

// A request to the file manager that no file manager answered, by where it was made.
struct FileManagerFailure {
    enum class Asker { SavedFile, ModelsFolder };
    Asker asker = Asker::SavedFile;
    std::filesystem::path path; // the file or folder that was to be shown
};

struct FeedbackWindow {
    std::string feedback_note;
    FeedbackState feedback;
    std::array<std::string, 10> feedback_texts;
    WrappedField note_field; // the note as its field shows it, wrapped at the field's width
};

struct App {
    Settings settings;
    std::string version;

    FileList files;

    Batch batch;
    ModelDownload model_download;
    Models models;
    std::vector<std::pair<std::string, std::string>> languages; // (code, display name)
    bool more_options_open = false;
    // Requests to the file manager that failed come back here from its threads.
    Sender<FileManagerFailure> file_manager_sender;
    Receiver<FileManagerFailure> file_manager_failures;
    TranscriptView transcript_view;
    FeedbackWindow feedback_window;
    KeptLibrary library;
    Playback playback;
    // Every step beyond the window goes through here (see app/outside.h).
    std::unique_ptr<Outside> outside = system_outside();

    // The window shell's side of things, not persisted.
    RepaintHandle repaint;               // any thread may call it
    std::optional<Theme> theme_override; // "--theme"
    bool files_dragged_over = false;
    float footer_height = 20.0f; // measured content heights of the last frame
    float actions_height = 20.0f;
};

// First thing in main, before any thread starts: failures inside the speech recogniser's libraries
// end the process with their message, never with a debugger started to print a backtrace.
void install_app_failure_handlers();

// Builds the App (GUI thread, once, after install_look). `repaint` is the handle every background
// thread receives.

std::unique_ptr<App> create_app(std::vector<std::string> args, RepaintHandle repaint,
                                std::unique_ptr<Outside> outside = system_outside());

// One frame (GUI thread). Needs a current Dear ImGui frame. Consumes this frame's drops and key
// presses in `input`; whether files are dragged over the window lasts until the shell changes it.
void update_frame(App &app, FrameInput &input);

// The start action of the Transcribe button and Ctrl+Enter.
void start_batch(App &app);

// The theme in effect this frame.
Theme theme_in_effect(const App &app);

// The job with `id`, or null.
inline Job *find_job(App &app, JobId id) {
    return app.files.find(id);
}
inline const Job *find_job(const App &app, JobId id) {
    return app.files.find(id);
}

} // namespace parlowen
