/*
 * Works out from the settings and the clock whether a check is due, starts a second process for
 * it, and holds the steps that process runs. The two sides share no memory: the starting side
 * leaves its time in the settings file, and the next start compares with that. Update handles come
 * from a function passed in, and an error in place of a handle ends the work early.
 */
#include "app/updates.h"

#include <algorithm>

namespace parlowen {

std::uint64_t seconds_since_1970(std::chrono::system_clock::time_point time) {
    // A time before 1970 gives a negative count, which would become a huge number in the unsigned
    // type.
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

bool update_check_due(const Settings &settings, std::uint64_t now) {
    if (!settings.auto_update)
        return false;
    // The subtraction is unsigned, so a last check later than `now` would wrap round and look long
    // overdue. With a last check at 1,000, a check is due from 87,400 on.
    const std::uint64_t elapsed = settings.last_update_check > now ? 0 : now - settings.last_update_check;
    return elapsed >= kUpdateInterval;
}

void schedule_update_check(Settings settings, const UpdateScheduleHooks &hooks) {
    const std::uint64_t now = seconds_since_1970(hooks.clock());
    if (!update_check_due(settings, now))
        return;
    // Saved before the executable is looked up, so an empty path uses up the day too.
    settings.last_update_check = now;
    save_settings(settings);
    const std::filesystem::path self = hooks.executable();
    if (self.empty())
        return;
    hooks.start(self, {"--auto-update"});
}

void schedule_update_check_at_start(const UpdateScheduleHooks &hooks) {
    schedule_update_check(load_settings(), hooks);
}

UpdateManagerResult program_update_manager() {
    static const ReleaseSource source{PARLOWEN_RELEASE_REPOSITORY, false};
    return update_manager(source);
}

namespace {
// Null when the result holds an error. The pointer is borrowed, so `result` must outlive it.
UpdateManager *handle_in(UpdateManagerResult &result) {
    auto *handle = std::get_if<std::unique_ptr<UpdateManager>>(&result);
    return handle ? handle->get() : nullptr;
}
} // namespace

void run_auto_update(const std::function<UpdateManagerResult()> &make_manager) {
    UpdateManagerResult for_check = make_manager();
    UpdateManager *checker = handle_in(for_check);
    if (!checker)
        return;
    auto checked = checker->check_for_update();
    // Two layers: a null `found` is a failed check, an empty optional means no newer version.
    auto *found = std::get_if<std::optional<AvailableUpdate>>(&checked);
    if (!found || !*found)
        return;
    const AvailableUpdate update = **found;
    // A fresh handle for the download, so that nothing the check left in the first one carries over.
    UpdateManagerResult for_install = make_manager();
    UpdateManager *installer = handle_in(for_install);
    // A result of download_update that tests true means failure.
    if (!installer || installer->download_update(update))
        return;
    HandOverChoices choices;
    choices.silent = true;
    choices.restart = false;
    choices.wait_for_process = current_process_id();
    // Nothing to do about a failed hand-over but to end; the next due day tries again.
    [[maybe_unused]] const auto handed_over = installer->hand_over_update(update, choices);
}

std::string installed_version_text(const std::function<UpdateManagerResult()> &make_manager) {
    UpdateManagerResult manager = make_manager();
    if (const UpdateManager *handle = handle_in(manager))
        return dotted_version(handle->current_version());
    return PARLOWEN_VERSION " (dev)";
}

} // namespace parlowen
