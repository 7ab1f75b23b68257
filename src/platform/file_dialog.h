#pragma once
// The desktop's native file-open dialog: GTK's native file chooser on Linux (the desktop portal's
// where one runs), the shell's IFileOpenDialog on Windows.

#include <filesystem>
#include <string>
#include <vector>

namespace parlowen {

// Shows a modal open dialog for several files, with one filter listing `patterns` (e.g. "*.mp3"),
// over the program's window; the window draws no frame until it closes. GUI thread only; returns the chosen
// paths in the dialog's order, empty when cancelled or when no dialog could be shown.
std::vector<std::filesystem::path> choose_files_dialog(const std::string &title,
                                                       const std::string &filter_name,
                                                       const std::vector<std::string> &patterns);

} // namespace parlowen
