/*
 * Reduces a media path to a UTF-8 stem, replacing an empty or malformed one with a fixed word.
 */
#include "transcript/save.h"

#include "util/path_text.h"
#include "util/unicode.h"

namespace parlowen {

std::string saved_file_stem(const std::filesystem::path &media) {
    const std::string stem = path_to_utf8(media.filename().stem());
    if (stem.empty() || !is_valid_utf8(stem))
        return "Transcript";
    return stem;
}

} // namespace parlowen
