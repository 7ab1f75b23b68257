// The light/dark app setting is read from the user's registry and followed while the program runs,
// also when its key is made only after the program started.

#include "platform/system_theme.h"

#include "../support/wait.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>

namespace parlowen {
namespace {

using namespace std::chrono_literals;

constexpr const wchar_t *kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void set_setting(DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                     sizeof value);
    ::RegCloseKey(key);
}

TEST(SystemTheme, FollowsTheRegistryWhileRunningFromAKeyThatAppearsLater) {
    // No setting at all: light. (The test's own Wine prefix; the window test waits for this one.)
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    std::atomic<int> repaints{0};
    follow_desktop_color_scheme([&] { ++repaints; });
    EXPECT_FALSE(desktop_prefers_dark());

    set_setting(0);
    EXPECT_TRUE(test::wait_until([] { return desktop_prefers_dark(); }, 20s, 20ms));
    EXPECT_TRUE(test::wait_until([&] { return repaints.load() >= 1; }, 20s, 20ms));

    set_setting(1);
    EXPECT_TRUE(test::wait_until([] { return !desktop_prefers_dark(); }, 20s, 20ms));
    EXPECT_TRUE(test::wait_until([&] { return repaints.load() >= 2; }, 20s, 20ms));

    set_setting(0);
    EXPECT_TRUE(test::wait_until([] { return desktop_prefers_dark(); }, 20s, 20ms));
    // The value removed: light again.
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    ::RegDeleteValueW(key, L"AppsUseLightTheme");
    ::RegCloseKey(key);
    EXPECT_TRUE(test::wait_until([] { return !desktop_prefers_dark(); }, 20s, 20ms));
}

} // namespace
} // namespace parlowen
