#include "engine/save.h"

#include "platform/paths.h"

namespace parlowen {

std::variant<SavedFile, SaveError> save_transcript_file(const std::filesystem::path &media,
                                                        ExportFormat format,
                                                        const std::vector<Segment> &segments,
                                                        const std::vector<Paragraph> &paragraphs) {
    return save_beside_media(media, export_extension(format), export_text(format, segments, paragraphs),
                             documents_folder());
}

} // namespace parlowen
