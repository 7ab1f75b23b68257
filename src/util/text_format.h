#pragma once
// The short texts for quantities that the window and the command line show. Any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace parlowen {

// The short text of a media length: "45 s", "58 min", "1 h 02 min".
std::string duration_text(double seconds);

// Whole megabytes, rounded half up: 524,287 gives "0 MB", 524,288 gives "1 MB".
std::string megabytes_text(std::uint64_t bytes);

// A count in decimal with a comma between groups of three digits: "1,234", "12,345,678".
std::string count_text(std::uint64_t count);

// A time into a recording, truncated to whole seconds: "0:05" and "12:30" below an hour (minutes
// not zero-filled), "1:02:05" from an hour on. Negative times read as "0:00".
std::string clock_text(std::int64_t ms);

// The first `count` characters (Unicode scalar values) of UTF-8 `text`, with "\u2026" after them
// when there were more: a long text quoted where there is room for a line or two.
std::string text_beginning(std::string_view text, std::size_t count);

} // namespace parlowen
