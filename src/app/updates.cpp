#include "app/updates.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/updater.h"

#include <chrono>

namespace parlowen {

namespace {
std::uint64_t now_seconds() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}
} // namespace

bool update_check_due(const Settings &settings, std::uint64_t now) {
    if (!settings.auto_update)
        return false;
    const std::uint64_t elapsed = settings.last_update_check > now ? 0 : now - settings.last_update_check;
    return elapsed >= kUpdateInterval;
}

void schedule_update_check(Settings settings) {
    const std::uint64_t now = now_seconds();
    if (!update_check_due(settings, now))
        return;
    // Recorded before the check, so a failing check is tried again only the next day.
    settings.last_update_check = now;
    save_settings(settings);
    const auto self = executable_path();
    if (self.empty())
        return;
    spawn_detached(self, {"--auto-update"});
}

void run_auto_update() {
    // Without an installed program the framework has no handle to give, and the process ends here.
    auto manager = update_manager();
    if (!std::holds_alternative<UpdateManager>(manager))
        return;
}

} // namespace parlowen
