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
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

} // namespace parlowen
