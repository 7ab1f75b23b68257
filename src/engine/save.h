#pragma once
// Saving a transcript as the program's Save buttons do, for the window and the command line alike.

#include "transcript/export.h"
#include "transcript/save.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace parlowen {

// Writes `content` into a new file stem + "." + extension in the media file's folder, or, when
// creating or writing it there fails, in `fallback_folder` (empty means the working directory).
// The stem is saved_file_stem(media). A taken name becomes "stem (2).ext", "stem (3).ext" and so
// on; the file is created exclusively, so no existing file is ever replaced, not even one that
// appears between two attempts. A file whose writing failed is removed again. Gives the file
// written, or, when both folders fail, "Couldn't save the file: " with the system's error for the
// media file's folder (for the fallback folder when the media path names no folder). Writes one
// small file on the calling thread (the GUI thread in the window).
std::variant<SavedFile, SaveError> save_beside_media(const std::filesystem::path &media,
                                                     std::string_view extension, std::string_view content,
                                                     const std::filesystem::path &fallback_folder);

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
