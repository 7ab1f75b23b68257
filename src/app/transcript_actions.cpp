/*
 * Carries out what the transcript panel asked for: copying, saving, correcting, playing and
 * opening folders. Copy and save first end an open correction, then read the shown job, so they
 * work on the corrected text. Opening a folder hands over a callback; its failures travel through
 * a channel to apply_file_manager_failures, which turns them into notices on the GUI thread.
 */
#include "app/transcript_actions.h"

#include "app/corrections_actions.h"
#include "app/playback.h"
#include "engine/save.h"
#include "model/catalogue.h"
#include "platform/file_manager.h"

#include <imgui.h>

#include <chrono>

namespace parlowen {

void copy_transcript(App &app) {
    finish_correcting(app, true); // a correction being typed is part of what is copied
    const Job *job = app.files.shown();
    if (!job || job->paragraphs.empty())
        return;
    ImGui::SetClipboardText(copy_all_text(job->paragraphs).c_str());
}

void save_transcript(App &app, ExportFormat format) {
    finish_correcting(app, true);
    // Fetched after finish_correcting, so the emptiness test and the export both see the text with
    // the correction in it.
    const Job *job = app.files.shown();
    if (!job || job->paragraphs.empty())
        return;
    auto result = save_transcript_file(job->path, format, subtitle_segments(*job), job->paragraphs);
    if (auto *saved = std::get_if<SavedFile>(&result)) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // The library gets a copy of the path before the view takes the original by move; the
        // other way round it would record a moved-from path. The time is in whole seconds since
        // the system clock's epoch.
        app.library.write(
            LibraryWrite::Saved{job->id,
                                {saved->path, std::string(export_extension(format)),
                                 std::chrono::duration_cast<std::chrono::seconds>(now).count()}});
        app.transcript_view.saved(std::move(saved->path), std::move(saved->note));
    } else {
        app.transcript_view.save_failed(std::move(std::get<SaveError>(result).message));
    }
}

namespace {

// What the file manager's thread calls back with: a failure goes to the GUI thread, which is
// woken to show it.
FileManagerReport report_to(const App &app, FileManagerFailure::Asker asker, std::filesystem::path path) {
    // Without a sender there is nowhere to deliver a failure, so an empty report is returned.
    if (!app.file_manager_sender)
        return {};
    // Everything is captured by value and the App is not captured at all, because the callback
    // runs on another thread after this function has returned.
    return [sender = app.file_manager_sender, repaint = app.repaint, asker,
            path = std::move(path)](FileManagerResult result) {
        if (result == FileManagerResult::Shown)
            return;
        sender.send(FileManagerFailure{asker, path});
        // Sent first, then woken, so the frame this causes can already find the failure in the
        // channel.
        if (repaint)
            repaint();
    };
}

} // namespace

void apply_transcript_requests(App &app, const TranscriptRequests &requests) {
    // The order matters when requests share a frame: the old correction ends before another opens,
    // and copy and save come after the edits. The optionals are tested for presence, not value:
    // false here still means drop the correction, and paragraph 0 or 0 ms is a real request.
    if (requests.finish_correcting)
        finish_correcting(app, *requests.finish_correcting);
    if (requests.correct)
        start_correcting(app, *requests.correct);
    if (requests.restore_heard)
        restore_heard_text(app, *requests.restore_heard);
    if (requests.play_from_ms)
        play_shown_file(app, *requests.play_from_ms);
    if (requests.toggle_playback)
        toggle_playback(app);
    if (requests.seek_ms)
        seek_playback(app, *requests.seek_ms);
    if (requests.next_speed)
        next_playback_speed(app);
    if (requests.copy)
        copy_transcript(app);
    if (requests.save)
        save_transcript(app, *requests.save);
    if (requests.show_saved_file)
        app.outside->show_saved_file(app);
}

void show_saved_file(App &app) {
    TranscriptView &view = app.transcript_view;
    if (!view.saved_file)
        return;
    // Clears the notice of an earlier try. The failure carries the path it was about, and the
    // panel shows it only while that equals saved_file, so a late answer about an older save does
    // not mark a newer one.
    view.unshown_file.reset();
    show_file_in_folder(*view.saved_file,
                        report_to(app, FileManagerFailure::Asker::SavedFile, *view.saved_file));
}

void show_models_folder(App &app) {
    app.models.folder_notice.reset();
    open_models_folder(report_to(app, FileManagerFailure::Asker::ModelsFolder, models_folder()));
}

std::string no_file_manager_text(const std::filesystem::path &folder) {
    return "No file manager answered. The folder is " + folder.string();
}

void apply_file_manager_failures(App &app) {
    // Empties the channel without waiting. When several failures for one asker are queued, the
    // last one received stays.
    while (auto failure = app.file_manager_failures.try_receive()) {
        if (failure->asker == FileManagerFailure::Asker::SavedFile)
            app.transcript_view.unshown_file = failure->path;
        else
            app.models.folder_notice = no_file_manager_text(failure->path);
    }
}

// The reference points into search_cache, so a later call that finds the query or transcript
// changed alters the list behind it.
const std::vector<SearchMatch> &shown_matches(App &app) {
    return update_matches(app.transcript_view.search_cache, app.files.shown(),
                          app.transcript_view.search_query);
}

} // namespace parlowen
