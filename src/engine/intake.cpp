#include "engine/intake.h"

#include "app/app.h"
#include "engine/probe.h"
#include "platform/file_dialog.h"
#include "util/unicode.h"

#include <algorithm>

namespace parlowen {

namespace {

// The extension's index in kMediaExtensions, or -1.
int media_extension_index(const std::filesystem::path &path) {
    std::string ext = path.extension().string();
    if (ext.size() < 2 || !is_valid_utf8(ext))
        return -1;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (std::size_t i = 0; i < kMediaExtensions.size(); ++i)
        if (ext == kMediaExtensions[i])
            return static_cast<int>(i);
    return -1;
}

std::string name_text(const std::filesystem::path &path) {
    return repair_utf8(path.filename().string());
}

std::vector<std::string> significant_components(const std::filesystem::path &p) {
    std::vector<std::string> out;
    for (const auto &part : p)
        if (!part.empty() && part != ".")
            out.push_back(part.string());
    return out;
}

} // namespace

bool same_path(const std::filesystem::path &a, const std::filesystem::path &b) {
    return significant_components(a) == significant_components(b);
}

Job new_job(JobId id, const std::filesystem::path &path) {
    Job job;
    job.id = id;
    job.path = path;
    job.name = path.has_filename() ? name_text(path) : repair_utf8(path.string());
    job.is_video = media_extension_index(path) >= static_cast<int>(kFirstVideoExtension);
    return job;
}

void add_files(App &app, const std::vector<std::filesystem::path> &paths) {
    std::vector<std::filesystem::path> accepted, skipped;
    for (const auto &p : paths)
        (media_extension_index(p) >= 0 ? accepted : skipped).push_back(p);

    if (skipped.size() == 1)
        app.intake_notice = name_text(skipped.front()) + ": not an audio or video file.";
    else if (skipped.size() > 1)
        app.intake_notice =
            "Skipped " + std::to_string(skipped.size()) + " files that aren't audio or video.";
    else
        app.intake_notice.reset();

    const std::size_t present = app.jobs.size(); // only jobs from before this call count as duplicates
    std::vector<std::pair<JobId, std::filesystem::path>> probe_list;
    for (const auto &p : accepted) {
        auto same = [&](const Job &j) { return same_path(j.path, p); };
        if (std::any_of(app.jobs.begin(), app.jobs.begin() + static_cast<std::ptrdiff_t>(present), same))
            continue;
        // A file named twice in one call (the command line allows it) is added once.
        if (std::any_of(app.jobs.begin() + static_cast<std::ptrdiff_t>(present), app.jobs.end(), same))
            continue;
        const JobId id = app.next_job_id++;
        app.jobs.push_back(new_job(id, p));
        probe_list.emplace_back(id, p);
    }
    if (probe_list.empty())
        return;
    if (!app.current_job)
        app.selected_job = probe_list.front().first;
    start_probe(std::move(probe_list), app.probe_sender, app.repaint);
}

void choose_files(App &app) {
    std::vector<std::string> patterns;
    for (auto ext : kMediaExtensions) {
        std::string lower = "*." + std::string(ext), upper = lower;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        patterns.push_back(lower);
        patterns.push_back(upper); // the dialog's patterns are case-sensitive
    }
    auto chosen = choose_files_dialog("Choose recordings or videos", "Audio and video", patterns);
    if (!chosen.empty())
        add_files(app, chosen);
}

} // namespace parlowen
