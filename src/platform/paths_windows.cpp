/*
 * Takes the per-user folders from environment variables alone and asks the loader where modules
 * lie. Because both conventional lookups give nothing, paths_common.cpp goes straight from an
 * unset LOCALAPPDATA or USERPROFILE to the working directory.
 */
#include "platform/paths.h"
#include "platform/paths_system.h"

#include "windows/text.h"

#include <windows.h>

#include <optional>
#include <string>

namespace parlowen {

namespace fs = std::filesystem;

namespace paths_system {

std::optional<fs::path> environment_folder(const char *name) {
    if (auto v = environment_text(wide_from_utf8(name).c_str()))
        return fs::path(*v);
    return std::nullopt;
}

// Windows has no other convention than its variables.
std::optional<fs::path> conventional_data_folder() {
    return std::nullopt;
}

std::optional<fs::path> conventional_documents_folder() {
    return std::nullopt;
}

} // namespace paths_system

fs::path library_folder(const void *address) {
    HMODULE module = nullptr;
    // The first flag makes the call read `address` as a place in memory, not a module name; the
    // second takes no reference, so there is nothing to release.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return {};
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer's size means the name was cut: 260 of 260 doubles the
        // buffer to 520 and asks again.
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
            // Drops the unused null characters, which would otherwise become part of the path.
            name.resize(length);
            return fs::path(name);
        }
        name.resize(name.size() * 2);
    }
}

} // namespace parlowen
