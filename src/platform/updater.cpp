/*
 * Turns versions into text and answers the updater's entry points with constants: start-up goes
 * on, and a request for a handle yields an error.
 */
#include "platform/updater.h"

namespace parlowen {

std::string dotted_version(const SemanticVersion &version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    // An empty part drops its separator too; with both set, pre-release precedes build:
    // 1.2.3-beta.1+7.
    if (!version.pre_release.empty())
        text += "-" + version.pre_release;
    if (!version.build.empty())
        text += "+" + version.build;
    return text;
}

bool run_updater_startup(const std::vector<std::string> &) {
    return true; // no installer calls this program on Linux
}

std::variant<std::unique_ptr<UpdateManager>, UpdaterError> update_manager(const ReleaseSource &) {
    // Fills the variant's error alternative, so callers never receive a null handle.
    return UpdaterError{"the program was not installed through an installer"};
}

} // namespace parlowen
