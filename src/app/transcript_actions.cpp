#include "app/transcript_actions.h"

#include "engine/save.h"
#include "platform/file_manager.h"

#include <imgui.h>

namespace parlowen {

const Job *shown_job(const App &app) {
    if (!app.selected_job)
        return nullptr;
    for (const auto &job : app.jobs)
        if (job.id == *app.selected_job)
            return &job;
    return nullptr;
}

void copy_transcript(App &app) {
    const Job *job = shown_job(app);
    if (!job || job->paragraphs.empty())
        return;
    ImGui::SetClipboardText(copy_all_text(job->paragraphs).c_str());
}

void save_transcript(App &app, ExportFormat format) {
    const Job *job = shown_job(app);
    if (!job || job->paragraphs.empty())
        return;
    TranscriptView &view = app.transcript_view;
    auto result = save_transcript_file(job->path, format, job->segments, job->paragraphs);
    if (auto *saved = std::get_if<SavedFile>(&result)) {
        view.saved_file = std::move(saved->path);
        view.saved_note = std::move(saved->note);
        view.save_error.reset();
    } else {
        view.saved_file.reset();
        view.saved_note.clear();
        view.save_error = std::get<SaveError>(result).message;
    }
}

void show_saved_file(const App &app) {
    if (app.transcript_view.saved_file)
        show_file_in_folder(*app.transcript_view.saved_file);
}

const std::vector<SearchMatch> &shown_matches(App &app) {
    return update_matches(app.transcript_view.search_cache, shown_job(app), app.transcript_view.search_query);
}

} // namespace parlowen
