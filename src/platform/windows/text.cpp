#include "text.h"

#include "util/path_text.h"

#include <windows.h>

namespace parlowen {

// Both directions go through the path helpers, which already do exactly this conversion.
std::wstring wide_from_utf8(std::string_view text) {
    return path_from_utf8(text).native();
}

std::string utf8_from_wide(std::wstring_view text) {
    return path_to_utf8(std::filesystem::path(std::wstring(text)));
}

std::wstring system_message(unsigned long code) {
    wchar_t *buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text;
    if (length && buffer)
        text.assign(buffer, length);
    if (buffer)
        ::LocalFree(buffer);
    return text;
}

std::string trim_end(std::string text) {
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace parlowen
