#include "platform/system_handle.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace parlowen {

std::optional<std::string> close_system_handle(std::intptr_t handle) noexcept {
    // EINTR leaves the descriptor closed on Linux: nothing to report or retry.
    if (handle != SystemHandle::kNone && ::close(static_cast<int>(handle)) != 0 && errno != EINTR) {
        try {
            return std::system_category().message(errno);
        } catch (...) {
            return std::string(); // failed, with no memory left for the words
        }
    }
    return std::nullopt;
}

} // namespace parlowen
