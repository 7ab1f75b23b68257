#include "platform/processors.h"

#include <windows.h>

#include <bit>

namespace parlowen {

std::optional<int> usable_processor_count() {
    // The process's affinity within its processor group: the processors it may run on.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
        return std::nullopt;
    const int count = std::popcount(static_cast<unsigned long long>(process));
    return count > 0 ? std::optional<int>(count) : std::nullopt;
}

} // namespace parlowen
