#include "platform/file_manager.h"

#include "windows/process_start.h"

#include <string>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

// explorer.exe from the Windows folder, started with `arguments`; NoFileManager when it could not
// be started (its exit code says nothing: it is 1 also when the folder opened).
FileManagerResult start_explorer(const std::wstring &arguments) {
    const fs::path explorer = system_program(L"explorer.exe");
    return !explorer.empty() && start_process(explorer, arguments, 0) ? FileManagerResult::Shown
                                                                      : FileManagerResult::NoFileManager;
}

void tell(const FileManagerReport &report, FileManagerResult result) {
    if (report)
        report(result);
}

} // namespace

void open_folder(const fs::path &folder, FileManagerReport report) {
    auto abs = file_manager_path(folder);
    tell(report, abs ? start_explorer(quote_windows_argument(abs->native())) : FileManagerResult::NoFileManager);
}

void show_file_in_folder(const fs::path &file, FileManagerReport report) {
    // explorer reads "/select," and the quoted path as one word of its own syntax, not by the
    // usual splitting rules. A Windows path cannot hold a quotation mark, so the quotes always
    // enclose the whole path.
    auto abs = file_manager_path(file);
    tell(report, abs ? start_explorer(L"/select,\"" + abs->native() + L"\"") : FileManagerResult::NoFileManager);
}

} // namespace parlowen
