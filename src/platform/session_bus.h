#pragma once
// This session's message bus, without starting one. Linux only; any thread.

#include "platform/glib_ptr.h"

namespace parlowen {

// GLib would start a bus daemon of its own ("autolaunch") when no session bus is known; a session
// without one has no portal, file manager or other window to talk to either, so look for one the
// way a session advertises it: DBUS_SESSION_BUS_ADDRESS, or the socket in XDG_RUNTIME_DIR.
bool session_bus_known();

// The session bus (GLib's shared connection), when the session has one and it can be reached;
// null otherwise. Connecting waits for the bus, so the window's thread never calls it.
BusPtr open_session_bus();

} // namespace parlowen
