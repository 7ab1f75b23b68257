/*
 * Checks the environment for an advertised bus before letting GLib connect; no bus and a failed
 * connection both come out as null.
 */
#include "platform/session_bus.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace parlowen {

bool session_bus_known() {
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // With `ec`, a lookup that fails counts as no bus instead of throwing.
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

BusPtr open_session_bus() {
    if (!session_bus_known())
        return nullptr;
    GError *raw_error = nullptr;
    BusPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    // Owns the error GLib allocates on failure, so it is freed unread.
    ErrorPtr error(raw_error);
    return bus;
}

} // namespace parlowen
