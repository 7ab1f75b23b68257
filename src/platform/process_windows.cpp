#include "platform/process.h"

#include "windows/process_start.h"
#include "windows/text.h"

#include <windows.h>

#include <string_view>
#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

// A program named without a folder: the system folders, then the folders of PATH, never the
// working directory.
fs::path find_program(const fs::path &program) {
    if (program.has_parent_path())
        return program;
    fs::path name = program;
    if (!name.has_extension())
        name += L".exe";
    if (fs::path found = system_program(name.c_str()); !found.empty())
        return found;
    const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0)
        return {};
    std::wstring path(size, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
    std::wstring_view rest = path;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(L';'), rest.size());
        const std::wstring_view folder = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (folder.empty())
            continue;
        fs::path candidate = fs::path(std::wstring(folder)) / name;
        std::error_code ec;
        if (candidate.is_absolute() && fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return {};
}

} // namespace

bool spawn_detached(const fs::path &program, const std::vector<std::string> &args) {
    const fs::path found = find_program(program);
    if (found.empty())
        return false;
    std::wstring arguments;
    for (const std::string &arg : args) {
        if (!arguments.empty())
            arguments.push_back(L' ');
        arguments += quote_windows_argument(wide_from_utf8(arg));
    }
    // No console and no window, and not attached to ours: the started program lives on its own.
    return start_process(found, arguments, CREATE_NO_WINDOW | DETACHED_PROCESS);
}

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

} // namespace parlowen
