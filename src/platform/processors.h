#pragma once
// The processors this process may run on.

#include <optional>

namespace parlowen {

// How many processors the process may use (its affinity, which may be fewer than the machine
// has); nothing when the system does not say. Any thread.
std::optional<int> usable_processor_count();

} // namespace parlowen
