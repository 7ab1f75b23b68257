// The light/dark app setting lives in the user's registry: "AppsUseLightTheme" under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize, 0 for dark; missing or any
// other value means light. A thread of its own waits for the registry's change notification and
// reads the value again; the GUI thread only reads an atomic.

#include "platform/system_handle.h"
#include "platform/system_theme.h"
#include "platform/system_theme_system.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace parlowen {

namespace {

constexpr const wchar_t *kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t *kValue = L"AppsUseLightTheme";
// The nearest folders above the setting's key, watched with their subkeys while the key itself
// does not exist yet (a fresh profile, or a system that never wrote it).
constexpr const wchar_t *kAncestors[] = {
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes", L"Software\\Microsoft\\Windows\\CurrentVersion",
    L"Software\\Microsoft\\Windows", L"Software\\Microsoft", L"Software"};

struct KeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

KeyPtr open_key(const wchar_t *path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE | KEY_NOTIFY, &key) != ERROR_SUCCESS)
        return nullptr;
    return KeyPtr(key);
}

// True for dark: the value is a DWORD holding 0. Anything else, a missing value included, is light.
bool read_dark(HKEY key) {
    DWORD value = 1, size = sizeof value, type = 0;
    if (::RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return false;
    return value == 0;
}

bool read_dark_now() {
    KeyPtr key = open_key(kPersonalize);
    return key && read_dark(key.get());
}

// The watcher thread: never returns while the registry can be watched.
void watch_setting(RepaintHandle changed) {
    try {
        HANDLE raw_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!raw_event)
            return;
        const SystemHandle owned_event(reinterpret_cast<std::intptr_t>(raw_event));
        for (;;) {
            // The setting's own key when it exists, else the nearest folder above it with its
            // subkeys, until the key appears. Armed before reading, so no change is lost between.
            KeyPtr key = open_key(kPersonalize);
            const bool own_key = key != nullptr;
            for (const wchar_t *ancestor : kAncestors) {
                if (key)
                    break;
                key = open_key(ancestor);
            }
            if (!key)
                return;
            if (::RegNotifyChangeKeyValue(key.get(), own_key ? FALSE : TRUE,
                                          REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, raw_event,
                                          TRUE) != ERROR_SUCCESS)
                return;
            const bool dark = own_key ? read_dark(key.get()) : read_dark_now();
            system_theme_system::record_dark(dark, changed);
            if (::WaitForSingleObject(raw_event, INFINITE) != WAIT_OBJECT_0)
                return;
        }
    } catch (...) {
        // Following the system is a nicety: the theme stays as it was last read.
    }
}

} // namespace

void system_theme_system::start_following(RepaintHandle changed) {
    // The registry answers at once: the first frame has the system's theme without waiting.
    system_theme_system::record_dark(read_dark_now(), {});
    std::thread(watch_setting, std::move(changed)).detach();
}

} // namespace parlowen
