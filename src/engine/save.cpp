#include "engine/save.h"

#include "platform/paths.h"
#include "platform/replace_file.h"

#include <system_error>

namespace parlowen {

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
