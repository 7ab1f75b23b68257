/*
 * Converts text between UTF-8 and UTF-16 and asks Windows for error messages and environment
 * variables. The functions share no state; text fetched from the system is returned as UTF-16, so
 * a caller wanting UTF-8 converts it afterwards.
 */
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
    // No arguments are supplied, so inserts such as %1 must stay as written. The system allocates
    // the buffer and stores its address through the cast pointer; LocalFree must release it.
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
    // These four bytes never occur inside a multi-byte UTF-8 character, so none is cut.
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

std::optional<std::wstring> environment_text(const wchar_t *name) {
    std::wstring value(256, L'\0');
    // A 300-character value first returns 301, then 300 once the buffer has grown. Looping covers
    // a variable lengthened between calls.
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            return std::nullopt;
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length); // the size asked for, the terminator included
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        const wchar_t c = value[i];
        // D83D DE00 is skipped as a pair; either half alone rejects the whole value.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
            value[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return std::nullopt;
    }
    return value;
}

} // namespace parlowen
