/*
 * Has split_windows_command_line cut the process's wide command line into arguments and converts
 * each to UTF-8, keeping their order.
 */
#include "platform/command_line.h"

#include "windows/text.h"

#include <windows.h>

namespace parlowen {

std::vector<std::string> program_arguments(int, char **) {
    std::vector<std::string> args;
    const wchar_t *line = ::GetCommandLineW();
    if (!line)
        return args;
    for (const std::wstring &arg : split_windows_command_line(line))
        args.push_back(utf8_from_wide(arg));
    return args;
}

} // namespace parlowen
