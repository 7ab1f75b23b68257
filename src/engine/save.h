#pragma once
// Saving a transcript as the program's Save buttons do, for the window and the command line alike.

#include "transcript/export.h"
#include "transcript/save.h"

#include <filesystem>
#include <variant>
#include <vector>

namespace parlowen {

// Writes the transcript in `format` into a new file named after the media file, beside it, or in
// the user's Documents folder when that fails; never replaces a file. Callers save only a
// transcript with at least one paragraph. Runs on the calling thread.
std::variant<SavedFile, SaveError> save_transcript_file(const std::filesystem::path &media,
                                                        ExportFormat format,
                                                        const std::vector<Segment> &segments,
                                                        const std::vector<Paragraph> &paragraphs);

} // namespace parlowen
