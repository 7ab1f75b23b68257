#include "platform/paths.h"

#include "windows/text.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace parlowen {

namespace fs = std::filesystem;

fs::path local_app_data_folder() {
    if (auto v = environment_text(L"LOCALAPPDATA"))
        return fs::path(*v);
    return fs::path(".");
}

fs::path data_folder() {
    return local_app_data_folder() / "Parlowen";
}

fs::path documents_folder() {
    if (auto profile = environment_text(L"USERPROFILE"))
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
