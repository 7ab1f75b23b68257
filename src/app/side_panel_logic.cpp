/*
 * Builds the language choices and the texts of a file row, and applies the requests gathered while
 * the side panel was drawn. The drawing only fills request structs; the apply functions then
 * change the App, so the list is not altered under the code walking it. Row actions change
 * app.files first and then write the matching record to app.library. Deleting models and clearing
 * the list take two steps: a request raises a confirm flag, and a later DeletionAnswer does the
 * work and lowers the flag.
 */
#include "app/side_panel_logic.h"

#include "app/batch.h"
#include "app/corrections_actions.h"

#include "engine/languages.h"
#include "model/catalogue.h"
#include "util/text_format.h"
#include "util/unicode.h"

#include <algorithm>

namespace parlowen {

namespace {

std::string with_first_upper(std::string_view name) {
    if (name.empty())
        return {};
    // decode_utf8 moves pos past the first character, so the rest is copied from there byte for
    // byte. The upper-case form is looped over because one character can become several.
    std::size_t pos = 0;
    const char32_t first = decode_utf8(name, pos);
    std::string out;
    for (char32_t c : uppercase_full(first))
        append_utf8(out, c);
    out.append(name.substr(pos));
    return out;
}

} // namespace

LanguageList sort_language_choices(std::vector<std::pair<std::string, std::string>> table) {
    // Upper-casing comes before sorting because the order is by bytes: a lower-case "e" (0x65)
    // would otherwise sort after "Z" (0x5A).
    for (auto &[code, name] : table)
        name = with_first_upper(name);
    // std::string compares as unsigned bytes, which is the UTF-8 byte order the list is kept in.
    std::stable_sort(table.begin(), table.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    // Only neighbours are compared, so a repeated code goes when the sort has put its pairs side
    // by side: es "Spanish", de "German", es "Spanish" sorts to German, Spanish, Spanish and loses
    // the last.
    table.erase(std::unique(table.begin(), table.end(),
                            [](const auto &a, const auto &b) { return a.first == b.first; }),
                table.end());
    return table;
}

LanguageList build_language_list() {
    return sort_language_choices(recogniser_languages());
}

std::string language_name(const LanguageList &languages, std::string_view code) {
    for (const auto &[c, name] : languages)
        if (c == code)
            return name;
    return std::string(code);
}

// "auto" is a setting and not a language code, so it is answered before the lookup, which hands an
// unlisted code back as its own name.
std::string language_picker_text(const LanguageList &languages, std::string_view setting) {
    return setting == "auto" ? std::string("Detect automatically") : language_name(languages, setting);
}

std::string row_status_text(const Job &job) {
    const char *word = "Waiting";
    switch (job.status.kind) {
    case JobStatus::Kind::Waiting: break;
    case JobStatus::Kind::Transcribing:
        // The two atomics are read separately with relaxed order, so they promise no common
        // moment. That is enough for a text drawn anew from the job's progress.
        if (!job.progress->known.load(std::memory_order_relaxed))
            return "Starting";
        // Integer division rounds down: 429 permille shows as "42%", and 100% appears only at
        // 1000.
        return std::to_string(job.progress->permille.load(std::memory_order_relaxed) / 10) + "%";
    case JobStatus::Kind::Done: word = "Done"; break;
    case JobStatus::Kind::StoppedEarly: word = "Stopped early, text kept"; break;
    case JobStatus::Kind::Failed: word = "Couldn't transcribe"; break;
    }
    // Tested after the switch, so a missing file hides Waiting, Done and the other resting states,
    // while a job being transcribed has already returned its progress.
    if (job.missing)
        return "File missing"; // its transcript is still there to read, search and save
    if (!job.duration)
        return word;
    return duration_text(*job.duration) + "  \u00B7  " + word;
}

void apply_row_requests(App &app, const RowRequests &requests) {
    if (requests.remove)
        remove_job(app, *requests.remove);
    else if (requests.again)
        transcribe_again(app, *requests.again);
    else if (requests.select)
        select_job(app, *requests.select);
}

void apply_files_requests(App &app, const FilesRequests &requests) {
    apply_row_requests(app, requests.rows);
    if (requests.choose_files)
        app.outside->choose_files(app);
    if (requests.ask_removing_all)
        app.files.confirm_removing_all = true;
}

void apply_actions_requests(App &app, const ActionsRequests &requests) {
    Settings &settings = app.settings;
    // A copy, since settings refers to the App's own: comparing the two afterwards saves once
    // however many options changed, and not at all when the same value was chosen again.
    const Settings before = settings;
    if (requests.language)
        settings.language = *requests.language;
    if (requests.model)
        settings.model = std::string(model_info(*requests.model).setting);
    if (requests.skip_silence)
        settings.skip_silence = *requests.skip_silence;
    if (settings != before)
        app.outside->save_settings(settings);
    if (requests.toggle_more_options)
        app.more_options_open = !app.more_options_open;
    if (requests.show_models_folder)
        app.outside->show_models_folder(app);
    if (requests.ask_model_deletion)
        app.models.confirm_deletion = true;
    // Stop is handled before start, and both after the settings, so a start asked for in the same
    // frame finds the new choices in place.
    if (requests.stop)
        stop_work(app);
    if (requests.start)
        start_batch(app);
}

void apply_deletion_answer(App &app, DeletionAnswer answer) {
    if (answer == DeletionAnswer::Delete) {
        // Both kinds are deleted without asking which is present; the lookup follows so that it
        // sees the folder as the deletions left it.
        delete_model(ModelKind::Small);
        delete_model(ModelKind::Large);
        app.outside->find_models(app.models.present);
    }
    if (answer != DeletionAnswer::Open)
        app.models.confirm_deletion = false;
}

std::string remove_all_question(std::size_t files) {
    const std::string what = files == 1 ? "the file and its transcript"
                                        : "all " + std::to_string(files) + " files and their transcripts";
    return "Remove " + what + " from the list? The recordings themselves stay where they are.";
}

void apply_removing_all_answer(App &app, DeletionAnswer answer) {
    // The question can stay open over several frames, so being busy is checked when the answer
    // comes. Delete while busy removes nothing but still closes the question.
    if (answer == DeletionAnswer::Delete && !is_busy(app)) {
        app.files.jobs.clear();
        // The selection is held as an id and would otherwise name a job that is gone.
        app.files.selected_job.reset();
        app.files.intake_notice.reset();
        app.transcript_view.forget_shown_file();
        app.library.write(LibraryWrite::RemoveAll{});
    }
    if (answer != DeletionAnswer::Open)
        app.files.confirm_removing_all = false;
}

void remove_job(App &app, JobId id) {
    // Whether the job was listed is noted before the removal. The library is told only if the id
    // was there and has now gone, so a refused removal or an unknown id leaves its record alone.
    const bool listed = app.files.find(id) != nullptr;
    // What was said about the removed file's transcript goes with it.
    if (app.files.remove(id, app.batch.current_job))
        app.transcript_view.forget_shown_file();
    if (listed && !app.files.find(id))
        app.library.write(LibraryWrite::Remove{id});
}

void transcribe_again(App &app, JobId id) {
    if (!app.files.make_waiting(id, app.batch.current_job))
        return;
    // Written only after make_waiting agreed, so the library never restarts a job the list kept as
    // it was. The restart carries the language and model set now, not those of the earlier run.
    app.library.write(LibraryWrite::Restart{id, app.settings.language, app.settings.model});
    app.library.write(LibraryWrite::Status{id, KeptStatus::Waiting, {}});
    select_job(app, id);
}

void select_job(App &app, JobId id) {
    if (app.files.selected_job == id)
        return;
    // Must run before the selection moves, and after the test above, so that clicking the selected
    // row again does not end a correction.
    finish_correcting(app, true); // what was typed stays with the file it was typed in
    if (!app.files.select(id))
        return;
    app.transcript_view.forget_shown_file();
    app.library.write(LibraryWrite::Show{id});
}

std::string delete_models_question(const std::array<bool, 2> &models_present, std::uint64_t bytes) {
    const std::string size = " (" + megabytes_text(bytes) + ")? ";
    if (models_present[model_index(ModelKind::Small)] && models_present[model_index(ModelKind::Large)])
        return "Delete both models" + size + "They download again the next time you transcribe.";
    // Reached when at most one model is present; with neither, the question names the Small one.
    const ModelKind kind =
        models_present[model_index(ModelKind::Large)] ? ModelKind::Large : ModelKind::Small;
    return "Delete the " + std::string(model_info(kind).label) + " model" + size +
           "It downloads again the next time you transcribe.";
}

} // namespace parlowen
