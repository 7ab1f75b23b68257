#pragma once
// The installer/updater framework. This build is not installed through an installer, so the
// framework always answers that the program is not installed.

#include <string>
#include <variant>

namespace parlowen {

struct UpdateManager {
    std::string current_version; // dotted major.minor.patch
};

// The handle for the release source, or the framework's error text.
std::variant<UpdateManager, std::string> update_manager();

} // namespace parlowen
