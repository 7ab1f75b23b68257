#include "platform/file_manager.h"

#include "platform/glib_ptr.h"
#include "platform/process.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <thread>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

// The ShowItems call, on the calling thread; false when no file manager took it. It may wait for a
// file manager that the bus starts on demand, so it never runs on the GUI thread.
bool call_show_items(const fs::path &file) {
    GError *raw_error = nullptr;
    GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, &raw_error));
    ErrorPtr uri_error(raw_error);
    if (!uri)
        return false;

    raw_error = nullptr;
    BusPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    ErrorPtr bus_error(raw_error);
    if (!bus)
        return false;

    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri.get());
    raw_error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error));
    ErrorPtr call_error(raw_error);
    return reply != nullptr;
}

} // namespace

void open_folder(const fs::path &folder) {
    if (auto abs = file_manager_path(folder))
        spawn_detached("xdg-open", {abs->string()});
}

void show_file_in_folder(const fs::path &file) {
    auto abs = file_manager_path(file);
    if (!abs)
        return;
    std::thread([file = *abs] {
        try {
            if (!call_show_items(file))
                open_folder(file.parent_path());
        } catch (...) {
            // Nothing to report: showing a file is a convenience, and its failure is silent.
        }
    }).detach();
}

} // namespace parlowen
