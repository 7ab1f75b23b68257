#include "platform/file_dialog.h"

#include <gtk/gtk.h>

namespace parlowen {

namespace {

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

bool ensure_gtk() {
    static const bool ready = [] {
        g_log_set_writer_func(drop_log, nullptr, nullptr);
        if (gtk_init_check(nullptr, nullptr) == FALSE)
            return false;
        GTK_RECENT_MANAGER_GET_CLASS(gtk_recent_manager_get_default())->changed = keep_recent_files_unwritten;
        return true;
    }();
    return ready;
}

} // namespace

std::vector<std::filesystem::path> choose_files_dialog(const std::string &title,
                                                       const std::string &filter_name,
                                                       const std::vector<std::string> &patterns) {
    std::vector<std::filesystem::path> chosen;
    if (!ensure_gtk())
        return chosen;
    GtkFileChooserNative *dialog =
        gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, filter_name.c_str());
    for (const auto &p : patterns)
        gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the filter's reference

    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        GSList *files = gtk_file_chooser_get_filenames(chooser);
        for (GSList *it = files; it; it = it->next) {
            chosen.emplace_back(static_cast<const char *>(it->data));
            g_free(it->data);
        }
        g_slist_free(files);
    }
    g_object_unref(dialog);
    // Let GTK finish tearing the dialog down before the window takes over again.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return chosen;
}

} // namespace parlowen
