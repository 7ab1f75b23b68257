#include "engine/save.h"

#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "util/path_text.h"

#include <optional>
#include <string>
#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

// Creates the first free name in `folder` and writes `content` into it. Gives the path, or why the
// creation or the writing failed. A file whose writing failed is removed again: an empty or
// cut-off file would pass for a saved transcript and take the name from the next save.
std::variant<fs::path, NewFileError> write_new_file(const fs::path &folder, const std::string &stem,
                                                    std::string_view extension, std::string_view content) {
    for (unsigned n = 1;; ++n) {
        const std::string name =
            stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + "." + std::string(extension);
        const fs::path path = folder / path_from_utf8(name);
        auto opened = open_new_file(path);
        if (auto *error = std::get_if<NewFileError>(&opened)) {
            if (error->reason == NewFileError::Reason::NameTaken)
                continue;
            return std::move(*error);
        }
        OutputFile &file = std::get<OutputFile>(opened);
        auto error = write_output(file, content.data(), content.size());
        // A late write error (a full disk on some file systems) may show only when closing.
        if (auto closed = close_output(file); !error)
            error = std::move(closed);
        if (!error)
            return path;
        std::error_code ignored;
        fs::remove(path, ignored); // created by this call, so no one else's file
        return NewFileError{NewFileError::Reason::Other, std::move(*error)};
    }
}

} // namespace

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
    std::optional<NewFileError> first_error;
    for (const fs::path &folder : folders) {
        auto written = write_new_file(folder, stem, extension, content);
        if (auto *path = std::get_if<fs::path>(&written)) {
            SavedFile saved{std::move(*path), {}};
            // A read-only or missing folder is the expected reason to go elsewhere; a path too long
            // for the system is not, and the file would seem lost.
            if (first_error && first_error->reason == NewFileError::Reason::NameTooLong)
                saved.note = "The path beside the recording is longer than this system allows, so the file "
                             "went to the Documents folder.";
            return saved;
        }
        if (!first_error)
            first_error = std::get<NewFileError>(std::move(written));
    }
    return SaveError{"Couldn't save the file: " + first_error->text + "."};
}

std::variant<SavedFile, SaveError> save_transcript_file(const std::filesystem::path &media,
                                                        ExportFormat format,
                                                        const std::vector<Segment> &segments,
                                                        const std::vector<Paragraph> &paragraphs) {
    return save_beside_media(media, export_extension(format), export_text(format, segments, paragraphs),
                             documents_folder());
}

std::optional<SaveError> save_transcript_to(const std::filesystem::path &output, ExportFormat format,
                                            const std::vector<Segment> &segments,
                                            const std::vector<Paragraph> &paragraphs) {
    std::error_code ec;
    if (output.has_parent_path())
        std::filesystem::create_directories(output.parent_path(), ec);
    if (ec)
        return SaveError{"Couldn't save the file: " + ec.message() + "."};
    if (auto error = replace_file(output, export_text(format, segments, paragraphs)))
        return SaveError{"Couldn't save the file: " + *error + "."};
    return std::nullopt;
}

} // namespace parlowen
