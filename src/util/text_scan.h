#pragma once
// Reading small values out of text that other programs wrote (HTTP headers, size records). Any
// thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace parlowen {

// `text` without the spaces and tabs around it.
std::string_view trim_blanks(std::string_view text);

// Unsigned decimal digits after one optional "+"; anything else, an empty text or an overflow of
// 64 bits is no number.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

} // namespace parlowen
