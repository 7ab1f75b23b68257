#pragma once
// Per-user folders. LOCALAPPDATA is honoured first so that a data folder can be placed anywhere
// (tests and portable set-ups rely on it); otherwise the XDG locations apply.

#include <filesystem>

namespace parlowen {

// The folder that holds the "Parlowen" data folder: LOCALAPPDATA, else XDG_DATA_HOME, else
// ~/.local/share, else "." . Variables that are empty or not valid UTF-8 count as unset.
std::filesystem::path local_app_data_folder();

// "Parlowen" inside local_app_data_folder(): the settings file and the models folder live here.
std::filesystem::path data_folder();

// Where saved transcripts go by default: USERPROFILE/Documents, else the XDG documents folder,
// else ~/Documents, else the working directory.
std::filesystem::path documents_folder();

// The running executable, or empty when it cannot be found.
std::filesystem::path executable_path();

// The folder of the executable or shared library whose code holds `address`, or empty when it
// cannot be found.
std::filesystem::path library_folder(const void *address);

} // namespace parlowen
