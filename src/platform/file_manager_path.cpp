#include "platform/file_manager.h"

#include <system_error>

// The path handed to the file manager, the same on every system.
namespace parlowen {

std::optional<std::filesystem::path> file_manager_path(const std::filesystem::path &path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec || abs.empty())
        return std::nullopt;
    return abs.lexically_normal().make_preferred();
}

} // namespace parlowen
