#pragma once
// Unicode helpers; the case mappings are ICU's. Text is UTF-8 in std::string throughout the program.

#include <string>
#include <string_view>

namespace parlowen {

// The White_Space property (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);

// Removes White_Space characters at both ends. Invalid UTF-8 is left as it is.
std::string_view trim_white_space(std::string_view text);
// The same at the start only, and at the end only.
std::string_view trim_leading_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);

// Number of Unicode scalar values; each invalid byte counts as one.
std::size_t count_scalars(std::string_view text);

// The full lowercase mapping of one character (may be several characters, e.g. U+0130).
std::u32string lowercase_full(char32_t c);

// The full lowercase mapping of one character when it is a single character, else 0 (U+0130).
// A table look-up for most characters: cheap enough for every character of a long text.
char32_t lowercase_single(char32_t c);

// Lower-cases a whole text character by character with the full mapping.
std::string lowercase_full(std::string_view text);

// The full uppercase mapping of one character (may be several characters, e.g. U+00DF).
std::u32string uppercase_full(char32_t c);

// The simple uppercase mapping of one character.
char32_t uppercase_char(char32_t c);

// Replaces every ill-formed UTF-8 sequence with U+FFFD.
std::string repair_utf8(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Decodes one scalar at `pos` and advances it; ill-formed input yields U+FFFD and one byte.
char32_t decode_utf8(std::string_view text, std::size_t &pos);

// Decodes the scalar that ends at `end` and moves `end` back to its first byte; an ill-formed
// ending yields U+FFFD and one byte, as decode_utf8 does. `end` must be greater than 0.
char32_t decode_last_utf8(std::string_view text, std::size_t &end);

// Appends the UTF-8 form of `c`.
void append_utf8(std::string &out, char32_t c);

// The text with the ASCII letters A-Z (or a-z) changed case and every other byte as it is.
std::string ascii_lowercase(std::string text);
std::string ascii_uppercase(std::string text);

} // namespace parlowen
