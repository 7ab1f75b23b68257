// One window per user over the session bus, the way desktop applications share one instance: the
// first start owns the application id as a bus name and serves org.freedesktop.Application on the
// object path made from it; a later start finds the name taken and calls Open with its files as
// URIs (Activate without any), and the first window adds them.
//
// The object is in place before the name is asked for, so a call can never reach a name whose
// owner does not answer yet. Calls are answered on the claim's thread, from its own main context.

#include "platform/one_window_system.h"

#include "platform/glib_ptr.h"
#include "platform/session_bus.h"

#include <gio/gio.h>

namespace parlowen {

namespace {

constexpr const char *kObjectPath = "/app/parlowen/parlowen";
constexpr const char *kInterface = "org.freedesktop.Application";
// A window that has not taken the files this soon is taken for a hung one: this start then opens
// a window of its own rather than leave the user with none.
constexpr int kHandOverTimeoutMs = 10000;
// RequestName's flag and answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;

constexpr const char *kIntrospection = R"(<node>
  <interface name='org.freedesktop.Application'>
    <method name='Activate'>
      <arg type='a{sv}' name='platform_data' direction='in'/>
    </method>
    <method name='Open'>
      <arg type='as' name='uris' direction='in'/>
      <arg type='a{sv}' name='platform_data' direction='in'/>
    </method>
    <method name='ActivateAction'>
      <arg type='s' name='action_name' direction='in'/>
      <arg type='av' name='parameter' direction='in'/>
      <arg type='a{sv}' name='platform_data' direction='in'/>
    </method>
  </interface>
</node>)";

using Deliver = std::function<void(HandedFiles)>;

// Only local files are taken; any other address names nothing this program can read.
HandedFiles files_of(GVariant *uris) {
    HandedFiles files;
    GVariantIter iter;
    g_variant_iter_init(&iter, uris);
    const gchar *uri = nullptr;
    while (g_variant_iter_next(&iter, "&s", &uri)) {
        GCharPtr name(g_filename_from_uri(uri, nullptr, nullptr));
        if (name && g_path_is_absolute(name.get()))
            files.paths.emplace_back(name.get());
    }
    return files;
}

void on_method_call(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                    GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
    const Deliver &deliver = *static_cast<const Deliver *>(data);
    HandedFiles files;
    if (g_strcmp0(method, "Open") == 0) {
        VariantPtr uris(g_variant_get_child_value(parameters, 0));
        files = files_of(uris.get());
    }
    // Activate, and an action (there are none), bring the window to the front with no files.
    deliver(std::move(files));
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVtable = {on_method_call, nullptr, nullptr, {}};

// Asks the bus for the application id; its answer, or 0 when the bus said nothing.
guint32 request_name(GDBusConnection *bus) {
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kApplicationId, kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr));
    if (!reply)
        return 0;
    guint32 answer = 0;
    g_variant_get(reply.get(), "(u)", &answer);
    return answer;
}

// Hands `paths` to the name's owner; true when it took them.
bool hand_over(GDBusConnection *bus, const std::vector<std::filesystem::path> &paths) {
    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
    GVariant *parameters = nullptr;
    const char *method = "Activate";
    if (paths.empty()) {
        parameters = g_variant_new("(a{sv})", &platform_data);
    } else {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const auto &path : paths)
            if (GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr)); uri)
                g_variant_builder_add(&uris, "s", uri.get());
        parameters = g_variant_new("(asa{sv})", &uris, &platform_data);
        method = "Open";
    }
    VariantPtr reply(g_dbus_connection_call_sync(bus, kApplicationId, kObjectPath, kInterface, method,
                                                 parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                 kHandOverTimeoutMs, nullptr, nullptr));
    return reply != nullptr;
}

} // namespace

bool one_window_system::reachable() {
    return session_bus_known();
}

void one_window_system::claim_and_serve(const std::vector<std::filesystem::path> &paths,
                                        const std::function<void(WindowClaim)> &decided,
                                        const Deliver &deliver) {
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    BusPtr bus = open_session_bus();
    if (!bus)
        return decided(WindowClaim::Alone);
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (!node)
        return decided(WindowClaim::Alone);
    // Both live as long as the process: the object answers on this thread until it ends.
    auto *served = new Deliver(deliver);
    const guint object = g_dbus_connection_register_object(bus.get(), kObjectPath, node->interfaces[0],
                                                           &kVtable, served, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    if (object == 0) {
        delete served;
        return decided(WindowClaim::Alone);
    }
    const guint32 answer = request_name(bus.get());
    if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
        decided(WindowClaim::Claimed);
        GMainLoop *loop = g_main_loop_new(context, FALSE);
        g_main_loop_run(loop); // for the rest of the process's life
        return;
    }
    g_dbus_connection_unregister_object(bus.get(), object); // frees nothing of `served` (no destroy function)
    delete served;
    decided(answer != 0 && hand_over(bus.get(), paths) ? WindowClaim::HandedOver : WindowClaim::Alone);
}

} // namespace parlowen
