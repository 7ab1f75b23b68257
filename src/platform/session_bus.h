#pragma once
// Whether this session has a message bus, without starting one. Linux only; any thread.

namespace parlowen {

// GLib would start a bus daemon of its own ("autolaunch") when no session bus is known; a session
// without one has no portal, file manager or other window to talk to either, so look for one the
// way a session advertises it: DBUS_SESSION_BUS_ADDRESS, or the socket in XDG_RUNTIME_DIR.
bool session_bus_known();

} // namespace parlowen
