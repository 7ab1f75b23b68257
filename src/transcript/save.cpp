#include "transcript/save.h"

#include "util/new_file.h"
#include "util/path_text.h"
#include "util/unicode.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// The errno of a failed call, never 0, so that a message always has a reason in it.
int last_errno() {
    return errno ? errno : EIO;
}

// Creates the first free name in `folder` and writes `content` into it. Gives the path, or the
// system's error number of the creation or the writing that failed. A file whose writing failed is
// removed again: an empty or cut-off file would pass for a saved transcript and take the name
// from the next save.
std::variant<fs::path, int> write_new_file(const fs::path &folder, const std::string &stem,
                                           std::string_view extension, std::string_view content) {
    for (unsigned n = 1;; ++n) {
        const std::string name =
            stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + "." + std::string(extension);
        const fs::path path = folder / path_from_utf8(name);
        errno = 0;
        // Fails when the name exists, so the test and the creation are one step.
        std::FILE *raw = open_new_file(path);
        if (!raw) {
            if (errno == EEXIST)
                continue;
            return last_errno();
        }
        std::unique_ptr<std::FILE, FileCloser> file(raw);
        errno = 0;
        int error = 0;
        if (std::fwrite(content.data(), 1, content.size(), file.get()) != content.size())
            error = last_errno();
        // Closing flushes what the stream still holds: a full disk may show only here.
        errno = 0;
        if (std::fclose(file.release()) != 0 && error == 0)
            error = last_errno();
        if (error == 0)
            return path;
        std::error_code ignored;
        fs::remove(path, ignored); // created by this call, so no one else's file
        return error;
    }
}

} // namespace

std::string saved_file_stem(const fs::path &media) {
    const std::string stem = path_to_utf8(media.filename().stem());
    if (stem.empty() || !is_valid_utf8(stem))
        return "Transcript";
    return stem;
}

std::variant<SavedFile, SaveError> save_beside_media(const fs::path &media, std::string_view extension,
                                                     std::string_view content,
                                                     const fs::path &fallback_folder) {
    const std::string stem = saved_file_stem(media);
    std::vector<fs::path> folders;
    if (media.has_parent_path())
        folders.push_back(media.parent_path());
    folders.push_back(fallback_folder);
    // The first folder's failure is the one to report: the fallback is only tried because of it,
    // and a missing Documents folder would hide why the media file's folder refused.
    std::optional<int> first_error;
    for (const fs::path &folder : folders) {
        auto written = write_new_file(folder, stem, extension, content);
        if (auto *path = std::get_if<fs::path>(&written)) {
            SavedFile saved{std::move(*path), {}};
            // A read-only or missing folder is the expected reason to go elsewhere; a path too long
            // for the system is not, and the file would seem lost.
            if (first_error == ENAMETOOLONG)
                saved.note = "The path beside the recording is longer than this system allows, so the file "
                             "went to the Documents folder.";
            return saved;
        }
        if (!first_error)
            first_error = std::get<int>(written);
    }
    return SaveError{"Couldn't save the file: " + std::generic_category().message(first_error.value_or(EIO)) +
                     "."};
}

} // namespace parlowen
