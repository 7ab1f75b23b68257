#include "platform/processors.h"

#include <pthread.h>
#include <sched.h>

namespace parlowen {

std::optional<int> usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The calling thread's processors, as sched_getaffinity(0) would give them; this entry point
    // sits beside the thread functions already in use, so asking maps no further library code.
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0)
        return std::nullopt;
    const int count = CPU_COUNT(&set);
    return count > 0 ? std::optional<int>(count) : std::nullopt;
}

} // namespace parlowen
