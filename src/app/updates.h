#pragma once
// The once-a-day update check. At start-up, at most once a day, a hidden copy of the program is
// started with "--auto-update"; that copy asks the updater framework for a newer version,
// downloads it and hands it over to be installed once the copy has ended. Every failure here is
// silent: the only trace is the time of the last check in the settings.

#include "app/settings.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/updater.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace parlowen {

inline constexpr std::uint64_t kUpdateInterval = 86'400; // seconds

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 for an earlier time.
std::uint64_t seconds_since_1970(std::chrono::system_clock::time_point time);

// True when a check is due at `now` (seconds since 1970): automatic updates are on and a full day
// has passed since the last check. A last check in the future (the clock was set back) counts as
// just now.
bool update_check_due(const Settings &settings, std::uint64_t now);

// What the scheduling uses of the system; tests put a recorder in place of the process start.
struct UpdateScheduleHooks {
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };
    std::function<std::filesystem::path()> executable = executable_path;
    std::function<bool(const std::filesystem::path &, const std::vector<std::string> &)> start =
        spawn_detached;
};

// Start-up, main thread: when a check is due, records the time in the settings file first (so a
// failing check is tried again only a day later), then starts the running executable with the
// single argument "--auto-update", detached and not waited for.
void schedule_update_check(Settings settings, const UpdateScheduleHooks &hooks = {});

// Start-up's step: loads the settings and schedules the check with them.
void schedule_update_check_at_start(const UpdateScheduleHooks &hooks = {});

using UpdateManagerResult = std::variant<std::unique_ptr<UpdateManager>, UpdaterError>;

// The updater framework's handle for the program's own release source.
UpdateManagerResult program_update_manager();

// The hidden "--auto-update" process: check, download and hand over a newer version, each step
// ending the process quietly when it fails. `make_manager` is called for a fresh handle before
// the check and again before the download.
void run_auto_update(const std::function<UpdateManagerResult()> &make_manager = program_update_manager);

// The version the window shows and feedback carries: the installed version in dotted form, or the
// build's version followed by " (dev)" when no installer put the program in place.
std::string
installed_version_text(const std::function<UpdateManagerResult()> &make_manager = program_update_manager);

} // namespace parlowen
