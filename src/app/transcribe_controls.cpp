/*
 * Words the progress cards and the Transcribe button from plain numbers. The overloads that take a
 * Job or the App only gather those numbers, reading the progress atomics or counting waiting jobs,
 * and pass them to the overload that holds the rules, so the rules can be used without an App.
 */
#include "app/transcribe_controls.h"

#include "util/text_format.h"

#include <algorithm>
#include <cmath>

namespace parlowen {

// Assumes the rest goes at the average pace so far: 60 s for 250 permille gives 60 * 0.75 / 0.25 =
// 180 s, "About 3 min left". Below 5 s or 20 permille there is no estimate, because a tiny
// fraction would make it jump widely.
std::string time_left_text(const TimeLeftInput &input) {
    std::optional<double> remaining;
    if (input.elapsed && input.known) {
        const double elapsed = *input.elapsed;
        // The fraction is taken in single precision, so 19 permille stays below the 0.02 floor.
        const float p = static_cast<float>(input.permille) / 1000.0f;
        if (elapsed >= 5.0 && p >= 0.02f) {
            // The cap keeps the remaining time from turning negative should permille exceed 1000.
            // The floor above already rules out a division by zero.
            const double f = std::min(static_cast<double>(p), 1.0);
            remaining = elapsed * (1.0 - f) / f;
        }
    }
    if (!remaining) {
        if (input.known && input.permille > 0)
            return "Working out the time left";
        return "Loading the model and listening";
    }
    const double r = *remaining;
    if (r < 50.0)
        return "Less than a minute left";
    // Rounds to the nearest minute before hours are split off, so the minutes part never reads 60:
    // 3570 s is 59.5 minutes, becomes 60 and shows as "About 1 h 0 min left".
    const long long minutes = std::max(0LL, std::llround(r / 60.0));
    if (minutes >= 60)
        return "About " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
    return "About " + std::to_string(std::max(1LL, minutes)) + " min left";
}

std::string time_left_text(const Job &job, std::chrono::steady_clock::time_point now) {
    TimeLeftInput input;
    if (job.started_at)
        input.elapsed = std::chrono::duration<double>(now - *job.started_at).count();
    // The estimate rests on the recogniser's work: skipped silence moves the bar, not the time.
    const JobProgress &progress = *job.progress;
    input.known = progress.known.load(std::memory_order_relaxed);
    input.permille = progress.work_known.load(std::memory_order_relaxed)
                         ? progress.work_permille.load(std::memory_order_relaxed)
                         : progress.permille.load(std::memory_order_relaxed);
    return time_left_text(input);
}

// The running job is no longer waiting and so counts itself: with 5 jobs of which 2 wait, the
// title says file 3 of 5.
std::string transcription_title(const std::vector<Job> &jobs) {
    if (jobs.size() < 2)
        return "Transcribing";
    const std::size_t started = jobs.size() - count_waiting(jobs);
    return "Transcribing file " + std::to_string(started) + " of " + std::to_string(jobs.size());
}

std::string download_title(ModelKind kind) {
    return "Downloading the " + std::string(model_info(kind).label) + " model";
}

std::string download_detail(ModelKind kind, std::uint64_t downloaded, std::uint64_t total) {
    std::string done = megabytes_text(downloaded);
    // Relies on megabytes_text ending in a space and a two-letter unit; another ending would cut
    // into the number here.
    done.resize(done.size() - 3); // without " MB"
    // A total of 0 means the server gave no length, so the catalogue's expected length stands in.
    return done + " of " + megabytes_text(total > 0 ? total : model_info(kind).expected_length);
}

// No value for an unknown total, which also avoids dividing by zero. More bytes than announced
// still give 1.
std::optional<float> download_fraction(std::uint64_t downloaded, std::uint64_t total) {
    if (total == 0)
        return std::nullopt;
    return std::min(static_cast<float>(static_cast<double>(downloaded) / static_cast<double>(total)), 1.0f);
}

std::size_t count_waiting(const std::vector<Job> &jobs) {
    return static_cast<std::size_t>(std::count_if(jobs.begin(), jobs.end(), [](const Job &job) {
        return job.status.kind == JobStatus::Kind::Waiting;
    }));
}

// The order of the checks matters: a failed download wins over everything else, and a missing
// model is mentioned only when a job waits. With nothing waiting the label is plain "Transcribe".
std::string start_button_label(bool download_failed, std::size_t waiting, bool model_present) {
    if (download_failed)
        return "Try again";
    if (waiting > 0 && !model_present)
        return "Download model and transcribe";
    if (waiting <= 1)
        return "Transcribe";
    return "Transcribe " + std::to_string(waiting) + " files";
}

std::string start_button_label(const App &app) {
    const ModelKind kind = model_kind_from_setting(app.settings.model);
    return start_button_label(app.model_download.download_error.has_value(), count_waiting(app.files.jobs),
                              app.models.present[model_index(kind)]);
}

} // namespace parlowen
