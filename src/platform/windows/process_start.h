#pragma once
// Starting programs on Windows: one command-line string that the started program splits again.
// Used by the Windows files of platform/ only. Any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace parlowen {

// `argument` quoted so that the usual splitting (CommandLineToArgvW and the C runtime's) gives it
// back exactly: bare when it has no blank or quotation mark, else in quotation marks with the
// backslashes before a quotation mark (or the closing one) doubled.
std::wstring quote_windows_argument(std::wstring_view argument);

// Starts `program` (a full path) with `arguments`, the command line after the program's own name,
// and the process-creation `flags`; does not wait for it and keeps no handle. False when it could
// not be started.
bool start_process(const std::filesystem::path &program, std::wstring_view arguments, unsigned long flags);

// A file of the system folder or the Windows folder by name (e.g. "explorer.exe"), never one of
// the working directory; empty when neither has it.
std::filesystem::path system_program(const wchar_t *name);

} // namespace parlowen
