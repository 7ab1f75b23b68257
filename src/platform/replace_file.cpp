#include "platform/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace parlowen {

std::optional<std::string> rename_over(const std::filesystem::path &from,
                                       const std::filesystem::path &to) noexcept {
    // rename(2) replaces `to` atomically: a reader sees the old file or the new one.
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return std::system_category().message(errno);
    return std::nullopt;
}

} // namespace parlowen
