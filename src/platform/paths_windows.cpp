#include "platform/paths.h"

#include <windows.h>

#include <optional>
#include <string>
#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

namespace {

// A variable of the process's wide environment; absent when unset, empty or holding an unpaired
// surrogate (not valid Unicode).
std::optional<std::wstring> env_text(const wchar_t *name) {
    std::wstring value(256, L'\0');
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
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
            value[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return std::nullopt;
    }
    return value;
}

} // namespace

fs::path local_app_data_folder() {
    if (auto v = env_text(L"LOCALAPPDATA"))
        return fs::path(*v);
    return fs::path(".");
}

fs::path data_folder() {
    return local_app_data_folder() / "Parlowen";
}

fs::path documents_folder() {
    if (auto profile = env_text(L"USERPROFILE"))
        return fs::path(*profile) / "Documents";
    std::error_code ec;
    return fs::current_path(ec);
}

fs::path library_folder(const void *address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return {};
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

fs::path executable_path() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name);
        }
        name.resize(name.size() * 2);
    }
}

} // namespace parlowen
