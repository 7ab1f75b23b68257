// Showing the models folder, apart from the rest of the catalogue: it is the only part that needs
// the file manager, whose session-bus library the command-line program would otherwise load for
// nothing.

#include "model/catalogue.h"

#include "platform/file_manager.h"

#include <system_error>

namespace parlowen {

void open_models_folder(FileManagerReport report) {
    std::error_code ec;
    std::filesystem::create_directories(models_folder(), ec);
    open_folder(models_folder(), std::move(report));
}

} // namespace parlowen
