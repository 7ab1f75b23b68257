#pragma once
// The once-a-day update check: a hidden copy of the program, started at most once a day.

#include "app/settings.h"

#include <cstdint>

namespace parlowen {

inline constexpr std::uint64_t kUpdateInterval = 86'400; // seconds

// True when a check is due at `now` (seconds since 1970); a last check in the future is not due.
bool update_check_due(const Settings &settings, std::uint64_t now);

// Start-up: when due, records the time, saves the settings and starts "--auto-update".
void schedule_update_check(Settings settings);

// The hidden process: check, download and hand over a newer version; every failure is silent.
void run_auto_update();

} // namespace parlowen
