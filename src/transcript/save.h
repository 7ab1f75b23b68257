#pragma once
// What saving a transcript file beside its media file comes to, and the name it takes there. The
// writing itself (engine/save.h) goes through the system layer.

#include <filesystem>
#include <string>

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

} // namespace parlowen
