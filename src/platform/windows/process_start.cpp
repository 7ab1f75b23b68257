#include "process_start.h"

#include <windows.h>

#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

std::wstring quote_windows_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quotation mark.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\'); // before the closing quotation mark
    out.push_back(L'"');
    return out;
}

bool start_process(const fs::path &program, std::wstring_view arguments, unsigned long flags) {
    // The program is named by its full path, so the system does no search of its own (which would
    // look in the working directory first); the first word of the command line is its name again,
    // as programs expect.
    std::wstring command_line = quote_windows_argument(program.native());
    if (!arguments.empty()) {
        command_line.push_back(L' ');
        command_line.append(arguments);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                          nullptr, &startup, &started))
        return false;
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return true;
}

fs::path system_program(const wchar_t *name) {
    wchar_t folder[MAX_PATH];
    for (auto *get : {&::GetSystemDirectoryW, &::GetWindowsDirectoryW}) {
        const UINT length = get(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            continue;
        fs::path candidate = fs::path(std::wstring(folder, length)) / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return {};
}

} // namespace parlowen
