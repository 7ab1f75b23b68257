// Splitting a Windows command line as the C runtime does, and the way back through the quoting
// that starts programs on Windows.

#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <iterator>

namespace parlowen {
namespace {

using Args = std::vector<std::wstring>;

TEST(SplitWindowsCommandLine, FollowsTheRuntimesRules) {
    struct Case {
        const wchar_t *line;
        Args args;
    };
    const Case cases[] = {
        {L"parlowen.exe", {}},
        {L"parlowen.exe   ", {}},
        {L"parlowen.exe a b\tc", {L"a", L"b", L"c"}},
        // The program's name: quotation marks group, backslashes are plain.
        {L"\"C:\\Program Files\\Parlowen\\parlowen.exe\" --theme dark", {L"--theme", L"dark"}},
        {L"C:\\a\\\"b c\"\\parlowen.exe x", {L"x"}},
        // Quoted parts keep blanks and may sit inside an argument.
        {L"p \"C:\\My Music\\talk one.mp3\" b", {L"C:\\My Music\\talk one.mp3", L"b"}},
        {L"p a\"b c\"d", {L"ab cd"}},
        {L"p \"\" x", {L"", L"x"}},
        // Backslashes: plain unless before a quotation mark.
        {L"p C:\\dir\\ x", {L"C:\\dir\\", L"x"}},
        {L"p \"C:\\dir\\\\\" x", {L"C:\\dir\\", L"x"}},
        {L"p a\\\\\\\"b", {L"a\\\"b"}},
        {L"p a\\\\\\\\\"b c\"", {L"a\\\\b c"}},
        // Two quotation marks inside a quoted part: one literal mark, still quoted.
        {L"p \"a\"\"b c\"", {L"a\"b c"}},
        // An unclosed quoted part runs to the end.
        {L"p \"a b", {L"a b"}},
        // Characters beyond ASCII pass unchanged.
        {L"p \u00e9t\u00e9.mp3 \u65e5\u672c.wav", {L"\u00e9t\u00e9.mp3", L"\u65e5\u672c.wav"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(split_windows_command_line(cases[i].line), cases[i].args) << "case " << i;
}

TEST(SplitWindowsCommandLine, EmptyLineHasNoArguments) {
    EXPECT_TRUE(split_windows_command_line(L"").empty());
    EXPECT_TRUE(split_windows_command_line(L"\"C:\\unclosed name").empty());
}

} // namespace
} // namespace parlowen
