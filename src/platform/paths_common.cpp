#include "platform/paths.h"
#include "platform/paths_system.h"

#include <system_error>

// The order in which the per-user folders are looked for, the same on every system: the Windows
// variables first (tests and portable set-ups set them on Linux too), then the system's own
// convention, then the working directory.
namespace parlowen {

namespace fs = std::filesystem;

fs::path local_app_data_folder() {
    if (auto folder = paths_system::environment_folder("LOCALAPPDATA"))
        return *folder;
    if (auto folder = paths_system::conventional_data_folder())
        return *folder;
    return fs::path(".");
}

fs::path data_folder() {
    return local_app_data_folder() / "Parlowen";
}

fs::path documents_folder() {
    if (auto profile = paths_system::environment_folder("USERPROFILE"))
        return *profile / "Documents";
    if (auto folder = paths_system::conventional_documents_folder())
        return *folder;
    std::error_code ec;
    return fs::current_path(ec);
}

} // namespace parlowen
