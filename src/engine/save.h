#pragma once
// Saving a transcript as the program's Save buttons do, for the window and the command line alike.

#include "transcript/export.h"
#include "transcript/save.h"

#include <filesystem>
#include <optional>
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

// Writes the transcript in `format` to exactly `output`, creating its folder when missing and
// replacing an earlier file of that name; the file appears whole or not at all (a temporary name
// beside it is renamed into place). A transcript without paragraphs gives the format's empty file.
// Gives "Couldn't save the file: " with the system's text when it fails. Runs on the calling thread.
std::optional<SaveError> save_transcript_to(const std::filesystem::path &output, ExportFormat format,
                                            const std::vector<Segment> &segments,
                                            const std::vector<Paragraph> &paragraphs);

} // namespace parlowen
