#pragma once
// The desktop's native file-open dialog: GTK's file chooser on Linux (the desktop portal's where
// one runs), the shell's IFileOpenDialog on Windows.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

namespace parlowen {

// The program's window, which owns every file dialog (the dialog stays above it and opens over
// it), and how that window's last frame is shown again while a dialog is open: the dialog runs its
// own event loop on the GUI thread, so the window's frame loop waits, and a part of the window that
// the dialog uncovers, or a resize, would otherwise keep stale pixels. `redraw` draws the last
// frame again and shows it, without starting a new frame. GUI thread, once the window is open.
void set_file_dialog_owner(SDL_Window *window, std::function<void()> redraw);

// Shows a modal open dialog for several files, with one filter listing `patterns` (e.g. "*.mp3"),
// over the program's window; the window shows its last frame until it closes. GUI thread only;
// returns the chosen paths in the dialog's order, empty when cancelled or when no dialog could be
// shown.
std::vector<std::filesystem::path> choose_files_dialog(const std::string &title,
                                                       const std::string &filter_name,
                                                       const std::vector<std::string> &patterns);

} // namespace parlowen
