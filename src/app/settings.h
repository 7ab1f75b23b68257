#pragma once
// The user's lasting choices, kept in "settings.json" in the data folder. Loading never fails
// (anything wrong gives all the defaults) and saving never reports: a change that cannot be
// written holds for this run only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace parlowen {

struct Settings {
    bool auto_update = true;
    std::uint64_t last_update_check = 0; // seconds since 1970-01-01 UTC
    std::string language = "auto";       // "auto" or a language code
    std::string model = "small";         // "large" selects the large model; anything else the small
    bool skip_silence = true;            // recognise only what the speech detector hears as speech

    bool operator==(const Settings &) const = default;
};

// "settings.json" in the data folder (platform/paths.h).
std::filesystem::path settings_file();

// Parses the file's text strictly; any error gives the defaults.
Settings parse_settings(std::string_view text);
// The exact text the file holds for `s`.
std::string format_settings(const Settings &s);

Settings load_settings();
void save_settings(const Settings &s);

} // namespace parlowen
