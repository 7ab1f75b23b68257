#pragma once
// Writing a transcript file beside its media file. It writes one small file on the calling thread
// (the GUI thread in the window) and never replaces an existing file.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace parlowen {

// Why a save failed, as the sentence shown to the user.
struct SaveError {
    std::string message;
    bool operator==(const SaveError &) const = default;
};

// Where a save put the file, and, when it went to the fallback folder for a reason the user would
// not guess (a path longer than the system allows), a sentence saying so; empty otherwise.
struct SavedFile {
    std::filesystem::path path;
    std::string note;
    bool operator==(const SavedFile &) const = default;
};

// The name a saved file takes from its media file: the file name without its last extension
// ("notes.final" for "notes.final.mp3", ".hidden" for ".hidden"), or "Transcript" when that is
// empty or not valid UTF-8.
std::string saved_file_stem(const std::filesystem::path &media);

// Writes `content` into a new file stem + "." + extension in the media file's folder, or, when
// creating or writing it there fails, in `fallback_folder` (empty means the working directory).
// A taken name becomes "stem (2).ext", "stem (3).ext" and so on; the file is created exclusively,
// so no existing file is ever replaced, not even one that appears between two attempts. A file
// whose writing failed is removed again. Gives the file written, or, when both folders fail,
// "Couldn't save the file: " with the system's error for the media file's folder (for the fallback
// folder when the media path names no folder).
std::variant<SavedFile, SaveError> save_beside_media(const std::filesystem::path &media,
                                                     std::string_view extension, std::string_view content,
                                                     const std::filesystem::path &fallback_folder);

} // namespace parlowen
