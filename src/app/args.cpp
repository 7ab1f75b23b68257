/*
 * Two separate passes over the same argument list, one for the switches and one for the files to
 * open. Arguments that fit neither are passed over without an error.
 */
#include "app/args.h"

#include "util/path_text.h"

#include <system_error>

namespace parlowen {

StartArgs parse_start_args(const std::vector<std::string> &args) {
    StartArgs out;
    out.auto_update = !args.empty() && args.front() == "--auto-update";
    bool theme_seen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool has_next = i + 1 < args.size();
        // Given "--theme blue --theme dark", the first switch uses up the flag and the theme stays
        // unset.
        if (args[i] == "--theme" && !theme_seen) {
            // Only the first "--theme" counts, whatever follows it.
            theme_seen = true;
            if (has_next && args[i + 1] == "light")
                out.theme = Theme::Light;
            else if (has_next && args[i + 1] == "dark")
                out.theme = Theme::Dark;
        }
    }
    return out;
}

std::vector<std::filesystem::path> media_paths_in(const std::vector<std::string> &args) {
    std::vector<std::filesystem::path> out;
    for (const auto &a : args) {
        if (a.empty() || a.rfind("--", 0) == 0)
            continue;
        std::filesystem::path path = path_from_argument(a);
        std::error_code ec;
        // The error code keeps a path that can't be examined from throwing; it is skipped. Both
        // tests below reuse this one status.
        auto st = std::filesystem::status(path, ec);
        if (!ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st))
            out.push_back(std::move(path));
    }
    return out;
}

} // namespace parlowen
