#include "platform/system_handle.h"

#include "windows/text.h"

#include <windows.h>

namespace parlowen {

std::optional<std::string> close_system_handle(std::intptr_t handle) noexcept {
    if (handle != SystemHandle::kNone && !::CloseHandle(reinterpret_cast<HANDLE>(handle))) {
        try {
            return trim_end(utf8_from_wide(system_message(::GetLastError())));
        } catch (...) {
            return std::string(); // failed, with no memory left for the words
        }
    }
    return std::nullopt;
}

} // namespace parlowen
