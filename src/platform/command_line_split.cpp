// The Windows rules for splitting a command line; see command_line.h.

#include "platform/command_line.h"

namespace parlowen {

namespace {

bool is_blank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

} // namespace

std::vector<std::wstring> split_windows_command_line(std::wstring_view line) {
    std::size_t i = 0;
    // The program's name: no escapes, quotation marks only group.
    bool quoted = false;
    // Leaves i on the blank that ends the name; an unclosed quotation mark here swallows the whole
    // line, giving no arguments.
    for (; i < line.size(); ++i) {
        if (line[i] == L'"')
            quoted = !quoted;
        else if (!quoted && is_blank(line[i]))
            break;
    }

    std::vector<std::wstring> args;
    for (;;) {
        while (i < line.size() && is_blank(line[i]))
            ++i;
        // Checked after the blanks are skipped, so trailing blanks add no empty argument.
        if (i >= line.size())
            return args;
        std::wstring arg;
        quoted = false;
        // Each pass takes a run of backslashes, perhaps empty, and at most one element after it.
        while (i < line.size() && (quoted || !is_blank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == L'"') {
                // Three backslashes before a mark: 3 / 2 gives one backslash, and the odd one
                // makes the mark literal, leaving quoted as it was.
                arg.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    arg.push_back(L'"');
                } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg.push_back(L'"'); // "" inside a quoted part: a literal mark
                    // Steps over the first mark of the pair; the shared increment below takes the
                    // second.
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, L'\\');
                // After backslashes, i may stand at the end or on an unquoted blank, which must
                // stay unread to end the argument.
                if (i < line.size() && (quoted || !is_blank(line[i]))) {
                    arg.push_back(line[i]);
                    ++i;
                }
            }
        }
        args.push_back(std::move(arg));
    }
}

} // namespace parlowen
