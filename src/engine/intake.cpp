#include "engine/intake.h"

#include "util/unicode.h"

namespace parlowen {

int media_extension_index(const std::filesystem::path &path) {
    std::string ext = path.extension().string();
    if (ext.size() < 2 || !is_valid_utf8(ext))
        return -1;
    ext = ascii_lowercase(ext.substr(1));
    for (std::size_t i = 0; i < kMediaExtensions.size(); ++i)
        if (ext == kMediaExtensions[i])
            return static_cast<int>(i);
    return -1;
}

std::string name_text(const std::filesystem::path &path) {
    return repair_utf8(path.filename().string());
}

namespace {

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

} // namespace parlowen
