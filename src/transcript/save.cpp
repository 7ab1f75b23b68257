#include "transcript/save.h"

#include "util/new_file.h"
#include "util/path_text.h"
#include "util/unicode.h"

#include <cerrno>
#include <cstdio>
#include <memory>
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
// system's error number of the creation or the writing that failed.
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
        if (std::fwrite(content.data(), 1, content.size(), file.get()) != content.size())
            return last_errno();
        errno = 0;
        // Closing flushes what the stream still holds: a full disk may show only here.
        if (std::fclose(file.release()) != 0)
            return last_errno();
        return path;
    }
}

} // namespace

std::string saved_file_stem(const fs::path &media) {
    const std::string stem = path_to_utf8(media.filename().stem());
    if (stem.empty() || !is_valid_utf8(stem))
        return "Transcript";
    return stem;
}

std::variant<fs::path, SaveError> save_beside_media(const fs::path &media, std::string_view extension,
                                                    std::string_view content,
                                                    const fs::path &fallback_folder) {
    const std::string stem = saved_file_stem(media);
    std::vector<fs::path> folders;
    if (media.has_parent_path())
        folders.push_back(media.parent_path());
    folders.push_back(fallback_folder);
    int error = EIO;
    for (const fs::path &folder : folders) {
        auto written = write_new_file(folder, stem, extension, content);
        if (auto *path = std::get_if<fs::path>(&written))
            return std::move(*path);
        error = std::get<int>(written);
    }
    return SaveError{"Couldn't save the file: " + std::generic_category().message(error) + "."};
}

} // namespace parlowen
