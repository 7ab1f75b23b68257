#include "platform/file_dialog.h"

#include <gtk/gtk.h>

namespace parlowen {

namespace {

// GTK reports every trouble (no session bus, no portal, theme parsing) on standard error; the
// program shows its own messages in the window and keeps the terminal quiet.
GLogWriterOutput drop_log(GLogLevelFlags, const GLogField *, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

bool ensure_gtk() {
    static const bool ready = [] {
        g_log_set_writer_func(drop_log, nullptr, nullptr);
        return gtk_init_check(nullptr, nullptr) != FALSE;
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
