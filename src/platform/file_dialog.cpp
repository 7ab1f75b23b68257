// GTK's file chooser, owned by the program's window. GTK is loaded when the first dialog opens,
// not with the program: its libraries and the many they bring take a large part of a start, which
// draws its first frame without them, and most runs never open a dialog.
//
// Without the desktop portal the dialog is GTK's own window, made transient for the program's X11
// window and placed over it. Where the portal serves the dialog (inside a sandbox, or when
// GTK_USE_PORTAL asks for it), its window belongs to another process, which GTK places.

#include "platform/file_dialog.h"
#include "platform/file_dialog_owner.h"
#include "platform/late_library.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace parlowen {

namespace {

// The GTK and GDK functions the dialog uses, looked up in the library once it is loaded. GTK's
// type macros would call type functions by name, so the code below casts plainly instead.
struct Gtk {
    decltype(&gtk_init_check) init_check = nullptr;
    decltype(&gtk_file_chooser_dialog_new) dialog_new = nullptr;
    decltype(&gtk_file_chooser_native_new) native_new = nullptr;
    decltype(&gtk_native_dialog_run) native_run = nullptr;
    decltype(&gtk_dialog_run) dialog_run = nullptr;
    decltype(&gtk_dialog_set_default_response) set_default_response = nullptr;
    decltype(&gtk_file_chooser_set_select_multiple) set_select_multiple = nullptr;
    decltype(&gtk_file_chooser_set_local_only) set_local_only = nullptr;
    decltype(&gtk_file_chooser_add_filter) add_filter = nullptr;
    decltype(&gtk_file_chooser_get_filenames) get_filenames = nullptr;
    decltype(&gtk_file_filter_new) filter_new = nullptr;
    decltype(&gtk_file_filter_set_name) filter_set_name = nullptr;
    decltype(&gtk_file_filter_add_pattern) filter_add_pattern = nullptr;
    decltype(&gtk_widget_realize) widget_realize = nullptr;
    decltype(&gtk_widget_get_window) widget_get_window = nullptr;
    decltype(&gtk_widget_destroy) widget_destroy = nullptr;
    decltype(&gtk_window_get_size) window_get_size = nullptr;
    decltype(&gtk_window_move) window_move = nullptr;
    decltype(&gtk_window_resize) window_resize = nullptr;
    decltype(&gtk_events_pending) events_pending = nullptr;
    decltype(&gtk_main_iteration_do) main_iteration_do = nullptr;
    decltype(&gdk_display_get_default) display_get_default = nullptr;
    decltype(&gdk_x11_display_get_type) x11_display_get_type = nullptr;
    decltype(&gdk_x11_window_foreign_new_for_display) x11_foreign_window = nullptr;
    decltype(&gdk_window_set_transient_for) set_transient_for = nullptr;
    decltype(&gdk_window_get_origin) window_get_origin = nullptr;
    decltype(&gdk_window_get_width) window_get_width = nullptr;
    decltype(&gdk_window_get_height) window_get_height = nullptr;
    decltype(&gtk_recent_manager_get_default) recent_manager = nullptr;
};

// GTK reports every trouble (no session bus, no portal, theme parsing) on standard error; the
// program shows its own messages in the window and keeps the terminal quiet.
GLogWriterOutput drop_log(GLogLevelFlags, const GLogField *, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

// The chooser adds each chosen file to the desktop's list of recently used files, a file in the
// user's data folder; this program writes nothing but the transcripts the user saves. The list's
// manager writes the file from the class handler of its "changed" signal, which is replaced here by
// one that does nothing, for this process only: the list is still read and shown. GTK's own switch,
// the "gtk-recent-files-enabled" setting, would not do: turned off, it writes the list empty,
// erasing the entries of every other program.
void keep_recent_files_unwritten(GtkRecentManager *) {}

// GTK, loaded and started; null when it cannot be (then no dialog is shown). The library stays
// loaded for the rest of the run.
const Gtk *load_gtk() {
    static const Gtk *const loaded = []() -> const Gtk * {
        LateLibrary library("libgtk-3.so.0");
        static Gtk gtk;
        library.bind(gtk.init_check, "gtk_init_check");
        library.bind(gtk.dialog_new, "gtk_file_chooser_dialog_new");
        library.bind(gtk.native_new, "gtk_file_chooser_native_new");
        library.bind(gtk.native_run, "gtk_native_dialog_run");
        library.bind(gtk.dialog_run, "gtk_dialog_run");
        library.bind(gtk.set_default_response, "gtk_dialog_set_default_response");
        library.bind(gtk.set_select_multiple, "gtk_file_chooser_set_select_multiple");
        library.bind(gtk.set_local_only, "gtk_file_chooser_set_local_only");
        library.bind(gtk.add_filter, "gtk_file_chooser_add_filter");
        library.bind(gtk.get_filenames, "gtk_file_chooser_get_filenames");
        library.bind(gtk.filter_new, "gtk_file_filter_new");
        library.bind(gtk.filter_set_name, "gtk_file_filter_set_name");
        library.bind(gtk.filter_add_pattern, "gtk_file_filter_add_pattern");
        library.bind(gtk.widget_realize, "gtk_widget_realize");
        library.bind(gtk.widget_get_window, "gtk_widget_get_window");
        library.bind(gtk.widget_destroy, "gtk_widget_destroy");
        library.bind(gtk.window_get_size, "gtk_window_get_size");
        library.bind(gtk.window_move, "gtk_window_move");
        library.bind(gtk.window_resize, "gtk_window_resize");
        library.bind(gtk.events_pending, "gtk_events_pending");
        library.bind(gtk.main_iteration_do, "gtk_main_iteration_do");
        library.bind(gtk.display_get_default, "gdk_display_get_default");
        library.bind(gtk.x11_display_get_type, "gdk_x11_display_get_type");
        library.bind(gtk.x11_foreign_window, "gdk_x11_window_foreign_new_for_display");
        library.bind(gtk.set_transient_for, "gdk_window_set_transient_for");
        library.bind(gtk.window_get_origin, "gdk_window_get_origin");
        library.bind(gtk.window_get_width, "gdk_window_get_width");
        library.bind(gtk.window_get_height, "gdk_window_get_height");
        library.bind(gtk.recent_manager, "gtk_recent_manager_get_default");
        if (!library.usable())
            return nullptr;
        g_log_set_writer_func(drop_log, nullptr, nullptr);
        if (!gtk.init_check(nullptr, nullptr))
            return nullptr;
        GtkRecentManager *recent = gtk.recent_manager();
        reinterpret_cast<GtkRecentManagerClass *>(reinterpret_cast<GTypeInstance *>(recent)->g_class)
            ->changed = keep_recent_files_unwritten;
        return &gtk;
    }();
    return loaded;
}

// As GTK decides whether its file chooser goes through the desktop portal.
bool portal_serves_dialogs() {
    const char *use_portal = std::getenv("GTK_USE_PORTAL");
    return (use_portal && use_portal[0] == '1') || g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
}

Window x11_window_of(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

// The owner's window as GDK sees it; null when there is none or GTK does not draw on X11.
GdkWindow *foreign_owner(const Gtk &gtk) {
    const Window xid = x11_window_of(file_dialog_owner().window);
    GdkDisplay *display = gtk.display_get_default();
    if (!xid || !display ||
        !g_type_check_instance_is_a(reinterpret_cast<GTypeInstance *>(display), gtk.x11_display_get_type()))
        return nullptr;
    return gtk.x11_foreign_window(display, xid);
}

// The dialog's place over its owner. The file chooser picks its own size once it is on the
// screen, and may pick one larger than the owner: it is brought back within, with a margin of the
// owner around it (a very small owner still gets a usable dialog), and centred over the owner for
// the size it has at first. Later moves are the user's.
struct Placement {
    const Gtk *gtk = nullptr;
    GdkWindow *owner = nullptr;
    int largest_width = 0, largest_height = 0;
    bool centred = false;
};

void centre(const Placement &p, GtkWindow *window, int width, int height) {
    int x = 0, y = 0;
    p.gtk->window_get_origin(p.owner, &x, &y);
    p.gtk->window_move(window, x + (p.gtk->window_get_width(p.owner) - width) / 2,
                       y + (p.gtk->window_get_height(p.owner) - height) / 2);
}

gboolean keep_within_owner(GtkWidget *dialog, GdkEventConfigure *event, gpointer data) {
    Placement &p = *static_cast<Placement *>(data);
    auto *window = reinterpret_cast<GtkWindow *>(dialog);
    if (event->width > p.largest_width || event->height > p.largest_height) {
        const int width = std::min(event->width, p.largest_width),
                  height = std::min(event->height, p.largest_height);
        p.gtk->window_resize(window, width, height);
        centre(p, window, width, height);
        p.centred = true;
    } else if (!p.centred) {
        centre(p, window, event->width, event->height);
        p.centred = true;
    }
    return FALSE;
}

// Makes the dialog transient for the owner, no larger than the owner, and centred over it.
void place_over(GtkWidget *dialog, Placement &placement) {
    const Gtk &gtk = *placement.gtk;
    gtk.widget_realize(dialog);
    gtk.set_transient_for(gtk.widget_get_window(dialog), placement.owner);
    placement.largest_width = std::max(gtk.window_get_width(placement.owner) - 48, 480);
    placement.largest_height = std::max(gtk.window_get_height(placement.owner) - 48, 360);
    // Where the dialog opens, should it take its largest size, as it does over a window of the
    // first size.
    centre(placement, reinterpret_cast<GtkWindow *>(dialog), placement.largest_width,
           placement.largest_height);
    g_signal_connect_data(dialog, "configure-event", G_CALLBACK(keep_within_owner), &placement, nullptr,
                          GConnectFlags{});
}

void add_filter(const Gtk &gtk, GtkFileChooser *chooser, const std::string &filter_name,
                const std::vector<std::string> &patterns) {
    GtkFileFilter *filter = gtk.filter_new();
    gtk.filter_set_name(filter, filter_name.c_str());
    for (const auto &p : patterns)
        gtk.filter_add_pattern(filter, p.c_str());
    gtk.add_filter(chooser, filter); // the chooser takes the filter's reference
}

std::vector<std::filesystem::path> chosen_files(const Gtk &gtk, GtkFileChooser *chooser) {
    std::vector<std::filesystem::path> chosen;
    GSList *files = gtk.get_filenames(chooser);
    for (GSList *it = files; it; it = it->next) {
        chosen.emplace_back(static_cast<const char *>(it->data));
        g_free(it->data);
    }
    g_slist_free(files);
    return chosen;
}

// While the dialog's loop runs, SDL reads its window's events now and then, so that the owner is
// drawn again when the dialog uncovers it.
gboolean pump_owner(gpointer) {
    pump_owner_events();
    return G_SOURCE_CONTINUE;
}

} // namespace

std::vector<std::filesystem::path> choose_files_dialog(const std::string &title,
                                                       const std::string &filter_name,
                                                       const std::vector<std::string> &patterns) {
    std::vector<std::filesystem::path> chosen;
    const Gtk *gtk = load_gtk();
    if (!gtk)
        return chosen;
    const OwnerRedraw redraw;
    const guint pump = g_timeout_add(30, pump_owner, nullptr);
    if (portal_serves_dialogs()) {
        GtkFileChooserNative *dialog =
            gtk->native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        auto *chooser = reinterpret_cast<GtkFileChooser *>(dialog);
        gtk->set_select_multiple(chooser, TRUE);
        gtk->set_local_only(chooser, TRUE);
        add_filter(*gtk, chooser, filter_name, patterns);
        if (gtk->native_run(reinterpret_cast<GtkNativeDialog *>(dialog)) == GTK_RESPONSE_ACCEPT)
            chosen = chosen_files(*gtk, chooser);
        g_object_unref(dialog);
    } else {
        GtkWidget *dialog = gtk->dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                            GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        auto *chooser = reinterpret_cast<GtkFileChooser *>(dialog);
        gtk->set_default_response(reinterpret_cast<GtkDialog *>(dialog), GTK_RESPONSE_ACCEPT);
        gtk->set_select_multiple(chooser, TRUE);
        gtk->set_local_only(chooser, TRUE);
        add_filter(*gtk, chooser, filter_name, patterns);
        GdkWindow *owner = foreign_owner(*gtk);
        Placement placement{gtk, owner};
        if (owner)
            place_over(dialog, placement);
        if (gtk->dialog_run(reinterpret_cast<GtkDialog *>(dialog)) == GTK_RESPONSE_ACCEPT)
            chosen = chosen_files(*gtk, chooser);
        gtk->widget_destroy(dialog);
        if (owner)
            g_object_unref(owner);
    }
    // Let GTK finish tearing the dialog down before the window takes over again.
    while (gtk->events_pending())
        gtk->main_iteration_do(FALSE);
    g_source_remove(pump);
    return chosen;
}

} // namespace parlowen
