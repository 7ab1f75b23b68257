/*
 * Works from a path's text alone, never the disk: new_job takes a job's name and its audio or
 * video kind from the helpers above it.
 */
#include "engine/intake.h"

#include "util/unicode.h"

namespace parlowen {

int media_extension_index(const std::filesystem::path &path) {
    std::string ext = path.extension().string();
    // The extension keeps its dot: "Talk." gives "." and "Talk" an empty string, on which
    // substr(1) would throw.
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

std::string path_key(const std::filesystem::path &path) {
    // The components that count, each ended by a byte that no component can hold.
    std::string key;
    // ".." is kept as a component, so "a/../b" and "b" get different keys.
    for (const auto &part : path)
        if (!part.empty() && part != ".") {
            key += part.string();
            key += '\0';
        }
    return key;
}

bool same_path(const std::filesystem::path &a, const std::filesystem::path &b) {
    return path_key(a) == path_key(b);
}

Job new_job(JobId id, const std::filesystem::path &path) {
    Job job;
    job.id = id;
    job.path = path;
    job.name = path.has_filename() ? name_text(path) : repair_utf8(path.string());
    // Compared as int, since in an unsigned comparison the -1 of an unknown extension would count
    // as video.
    job.is_video = media_extension_index(path) >= static_cast<int>(kFirstVideoExtension);
    return job;
}

} // namespace parlowen
