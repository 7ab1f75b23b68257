/*
 * Manages the one correction that can be open, held in `transcript_view.edit`, and the changes
 * made to the shown transcript. Opening another paragraph, undo, redo and restoring first close
 * the open correction and keep its text. Changes that take effect are then written to the library
 * through keep_corrections.
 */
#include "app/corrections_actions.h"

#include "transcript/corrections.h"

namespace parlowen {

namespace {

// The library keeps the file's corrections as they are now.
void keep_corrections(const App &app, const Job &job) {
    app.library.write(LibraryWrite::Corrected{job.id, job.corrections.items});
}

} // namespace

bool can_correct(const Job &job, std::size_t index) {
    if (job.unread_text_end_ms || index >= job.paragraphs.size())
        return false;
    // While a file with five paragraphs is being heard, indexes 0 to 3 can be corrected and 4
    // can't.
    const bool growing =
        job.status.kind == JobStatus::Kind::Transcribing && index + 1 == job.paragraphs.size();
    return !growing;
}

void start_correcting(App &app, std::size_t index) {
    finish_correcting(app, true);
    Job *job = app.files.shown();
    if (!job || !can_correct(*job, index))
        return;
    ParagraphEdit edit;
    edit.job = job->id;
    // The first segment identifies the paragraph, so finish_correcting can look it up again
    // instead of trusting an old index.
    edit.first_segment = job->paragraphs[index].first_segment;
    edit.text = job->paragraphs[index].text;
    app.transcript_view.edit = std::move(edit);
    app.transcript_view.current_paragraph = job->paragraphs[index].first_segment;
}

void finish_correcting(App &app, bool keep) {
    // Emptied before any check, so the correction is closed on every path out, even when its text
    // can't be kept.
    std::optional<ParagraphEdit> edit = std::exchange(app.transcript_view.edit, std::nullopt);
    if (!edit || !keep)
        return;
    Job *job = app.files.find(edit->job);
    if (!job)
        return;
    const std::optional<std::size_t> index = find_paragraph(job->paragraphs, edit->first_segment);
    if (!index || !can_correct(*job, *index))
        return;
    if (correct(*job, *index, std::move(edit->text)))
        keep_corrections(app, *job);
}

void check_correcting(App &app) {
    const auto &edit = app.transcript_view.edit;
    if (!edit)
        return;
    const Job *job = app.files.shown();
    if (!job || job->id != edit->job || !find_paragraph(job->paragraphs, edit->first_segment))
        app.transcript_view.edit.reset();
}

namespace {

// Undo or redo (`step`) on the shown transcript, with what was being typed kept first; the
// paragraph it changed comes into view.
template <class Step> void step_corrections(App &app, Step step) {
    // Closing first makes the text just typed the newest change, so undo takes back that one.
    finish_correcting(app, true);
    Job *job = app.files.shown();
    if (!job || job->unread_text_end_ms)
        return;
    const std::optional<std::size_t> changed = step(*job);
    if (changed) {
        keep_corrections(app, *job);
        app.transcript_view.reveal_paragraph = changed;
    }
}

} // namespace

void undo_correction(App &app) {
    step_corrections(app, [](Job &job) { return undo(job); });
}

void redo_correction(App &app) {
    step_corrections(app, [](Job &job) { return redo(job); });
}

void restore_heard_text(App &app, std::size_t index) {
    finish_correcting(app, true);
    Job *job = app.files.shown();
    // The order matters: can_correct proves the index is in range before correct uses it. No text
    // (nullopt) stands for what was heard.
    if (job && can_correct(*job, index) && correct(*job, index, std::nullopt))
        keep_corrections(app, *job);
}

} // namespace parlowen
