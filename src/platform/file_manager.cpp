#include "platform/file_manager.h"

#include "platform/glib_ptr.h"
#include "platform/process.h"
#include "platform/session_bus.h"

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

    BusPtr bus = open_session_bus();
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

// xdg-open on the folder, on the calling thread until it ends: it fails when no program is set up
// to open folders. An opener that stays as long as the file manager it started delays the answer,
// which is then Shown.
FileManagerResult open_folder_and_wait(const fs::path &folder) {
    return run_to_exit("xdg-open", {folder.string()}) == 0 ? FileManagerResult::Shown
                                                           : FileManagerResult::NoFileManager;
}

} // namespace

void open_folder(const fs::path &folder, FileManagerReport report) {
    auto abs = file_manager_path(folder);
    if (!abs) {
        if (report)
            report(FileManagerResult::NoFileManager);
        return;
    }
    std::thread([folder = *abs, report = std::move(report)] {
        FileManagerResult result = FileManagerResult::NoFileManager;
        try {
            result = open_folder_and_wait(folder);
        } catch (...) {
            // Reported as nothing opened.
        }
        if (report)
            report(result);
    }).detach();
}

void show_file_in_folder(const fs::path &file, FileManagerReport report) {
    auto abs = file_manager_path(file);
    if (!abs) {
        if (report)
            report(FileManagerResult::NoFileManager);
        return;
    }
    std::thread([file = *abs, report = std::move(report)] {
        FileManagerResult result = FileManagerResult::NoFileManager;
        try {
            result =
                call_show_items(file) ? FileManagerResult::Shown : open_folder_and_wait(file.parent_path());
        } catch (...) {
            // Reported as nothing opened.
        }
        if (report)
            report(result);
    }).detach();
}

} // namespace parlowen
