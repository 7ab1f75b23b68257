#pragma once
// The program's command-line arguments as UTF-8 texts. Main thread, before anything else runs.

#include <string>
#include <string_view>
#include <vector>

namespace parlowen {

// The arguments after the program's own name, in order. On Linux they are `argv` as the system
// gave them. On Windows `argc` and `argv` are not used: the narrow arguments there are in the
// local code page, which loses every character outside it, so the wide command line is split by
// the Windows rules and converted from UTF-16.
std::vector<std::string> program_arguments(int argc, char **argv);

// The arguments of a Windows command line after the program's name, split as the C runtime
// splits them for main. A pure function, built on every system so that its rules are tested
// everywhere:
//   - the program's name runs to the first blank outside quotation marks; quotation marks in it
//     only group, and backslashes in it are plain characters;
//   - arguments are separated by spaces and tabs outside quotation marks;
//   - 2n backslashes before a quotation mark give n backslashes, and the mark opens or closes a
//     quoted part; 2n + 1 backslashes before one give n backslashes and a literal mark;
//     backslashes anywhere else are plain characters;
//   - inside a quoted part, two quotation marks in a row give one literal mark and the part goes on.
// An empty quoted part ("") is an empty argument.
std::vector<std::wstring> split_windows_command_line(std::wstring_view command_line);

} // namespace parlowen
