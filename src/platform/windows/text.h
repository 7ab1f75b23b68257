#pragma once
// Text at the Windows boundary: the system speaks UTF-16, the program UTF-8. Used by the Windows
// files of platform/ only. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace parlowen {

// UTF-16 from UTF-8; ill-formed bytes become U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// UTF-8 from UTF-16; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

// The system's message for an error code (a Win32 error or an HRESULT), in the user's language;
// empty when the system has none.
std::wstring system_message(unsigned long code);

// A variable of the process's wide environment; absent when unset, empty or not valid Unicode
// (an unpaired surrogate).
std::optional<std::wstring> environment_text(const wchar_t *name);

// `text` without the white space at its end.
std::string trim_end(std::string text);

} // namespace parlowen
