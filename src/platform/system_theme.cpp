// The portal exposes org.freedesktop.portal.Settings on the session bus: Read gives the current
// value of ("org.freedesktop.appearance", "color-scheme") and SettingChanged announces changes.
// A dedicated thread owns a GLib main context for the signal; the GUI thread only reads an atomic.

#include "platform/system_theme.h"
#include "platform/system_theme_system.h"

#include "platform/glib_ptr.h"
#include "platform/session_bus.h"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

namespace parlowen {

namespace {

constexpr const char *kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char *kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char *kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr std::string_view kAppearance = "org.freedesktop.appearance";
constexpr std::string_view kColorScheme = "color-scheme";
constexpr int kReadTimeoutMs = 2000;
constexpr auto kFirstAnswerWait = std::chrono::milliseconds(500);

// Set once by the GUI thread before the watcher thread starts, read only by that thread.
RepaintHandle g_changed;

// The portal's value is a uint32 (0 no preference, 1 dark, 2 light); older portals wrap it in
// one more variant than newer ones.
std::optional<bool> dark_from(GVariant *value) {
    VariantPtr v(g_variant_ref(value));
    while (v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT))
        v.reset(g_variant_get_variant(v.get()));
    if (!v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32))
        return std::nullopt;
    return g_variant_get_uint32(v.get()) == 1;
}

void on_setting_changed(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                        GVariant *parameters, gpointer) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    const gchar *ns = nullptr;
    const gchar *key = nullptr;
    GVariant *raw = nullptr;
    g_variant_get(parameters, "(&s&s@v)", &ns, &key, &raw);
    VariantPtr value(raw);
    if (kAppearance != ns || kColorScheme != key)
        return;
    system_theme_system::record_dark(dark_from(value.get()).value_or(false), g_changed);
}

std::optional<bool> read_color_scheme(GDBusConnection *bus) {
    GError *raw_error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
        g_variant_new("(ss)", kAppearance.data(), kColorScheme.data()), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (!reply)
        return std::nullopt;
    VariantPtr value(g_variant_get_child_value(reply.get(), 0));
    return dark_from(value.get());
}

// The watcher thread: never returns once the subscription is in place.
void watch_color_scheme(std::shared_ptr<std::promise<void>> answered) {
    try {
        GMainContext *context = g_main_context_new();
        g_main_context_push_thread_default(context);
        // Kept for the rest of the run: the subscription below lives on it.
        GDBusConnection *bus = open_session_bus().release();
        if (!bus) {
            answered->set_value();
            return;
        }
        // Subscribe before reading, so a change between the two is not lost. The signal is
        // delivered on this thread's context, which the loop below runs.
        g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged",
                                           kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed,
                                           nullptr, nullptr);
        if (auto dark = read_color_scheme(bus))
            system_theme_system::record_dark(*dark, g_changed);
        answered->set_value();
        GMainLoop *loop = g_main_loop_new(context, FALSE);
        g_main_loop_run(loop);
    } catch (...) {
        // Following the desktop is a nicety: the theme stays as it was last read.
    }
}

} // namespace

void system_theme_system::start_following(RepaintHandle changed) {
    g_changed = std::move(changed);
    auto answered = std::make_shared<std::promise<void>>();
    auto first = answered->get_future();
    std::thread(watch_color_scheme, std::move(answered)).detach();
    first.wait_for(kFirstAnswerWait);
}

} // namespace parlowen
