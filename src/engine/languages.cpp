/*
 * Walks whisper.cpp's language ids from 0 and copies each code and full name into strings the
 * caller owns.
 */
#include "engine/languages.h"

#include <whisper.h>

namespace parlowen {

std::vector<std::pair<std::string, std::string>> recogniser_languages() {
    std::vector<std::pair<std::string, std::string>> table;
    // The maximum id is itself valid, hence the inclusive bound.
    for (int id = 0; id <= whisper_lang_max_id(); ++id) {
        const char *code = whisper_lang_str(id);
        if (!code)
            continue;
        const char *full = whisper_lang_str_full(id);
        table.emplace_back(code, full ? full : "");
    }
    return table;
}

} // namespace parlowen
