#include "platform/file_manager.h"

#include "windows/process_start.h"

#include <string>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

// explorer.exe from the Windows folder, started with `arguments`; failures are silent.
void start_explorer(const std::wstring &arguments) {
    const fs::path explorer = system_program(L"explorer.exe");
    if (!explorer.empty())
        (void)start_process(explorer, arguments, 0);
}

} // namespace

void open_folder(const fs::path &folder) {
    if (auto abs = file_manager_path(folder))
        start_explorer(quote_windows_argument(abs->native()));
}

void show_file_in_folder(const fs::path &file) {
    // explorer reads "/select," and the quoted path as one word of its own syntax, not by the
    // usual splitting rules. A Windows path cannot hold a quotation mark, so the quotes always
    // enclose the whole path.
    if (auto abs = file_manager_path(file))
        start_explorer(L"/select,\"" + abs->native() + L"\"");
}

} // namespace parlowen
