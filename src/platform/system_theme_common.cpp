#include "platform/system_theme.h"
#include "platform/system_theme_system.h"

#include <atomic>

// Starting once and keeping the last answer, the same on every system: the watcher threads write
// the answer, the GUI thread only reads it.
namespace parlowen {

namespace {

std::atomic<bool> g_dark{false};
std::atomic<bool> g_started{false};

} // namespace

void system_theme_system::record_dark(bool dark, const RepaintHandle &changed) {
    if (g_dark.exchange(dark) != dark)
        request_repaint(changed);
}

void follow_desktop_color_scheme(RepaintHandle changed) {
    if (g_started.exchange(true))
        return;
    system_theme_system::start_following(std::move(changed));
}

bool desktop_prefers_dark() {
    return g_dark.load();
}

} // namespace parlowen
