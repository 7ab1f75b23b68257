#pragma once
// What the command line asks of this start.

#include "theme/palette.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parlowen {

struct StartArgs {
    bool auto_update = false;   // "--auto-update" as the first argument
    std::optional<Theme> theme; // the first "--theme" with "light" or "dark" after it
};

StartArgs parse_start_args(const std::vector<std::string> &args);

// Every argument that does not begin with "--" and names an existing file (not a folder), in order,
// made absolute against the working directory.
std::vector<std::filesystem::path> media_paths_in(const std::vector<std::string> &args);

} // namespace parlowen
