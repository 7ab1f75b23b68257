#pragma once
// File names outside every code page, for tests of paths: on Windows the narrow forms of
// std::filesystem::path would lose them.

#include <string>

namespace parlowen::test {

inline const std::string kUnicodeNames[] = {
    "plain.mp3",
    "Caf\xc3\xa9 r\xc3\xa9union.wav",               // Latin-1 range
    "\xd0\xb8\xd0\xbd\xd1\x82\xd0\xb5\xd1\x80.m4a", // Cyrillic
    "\xe4\xbc\x9a\xe8\xad\xb0.mp4",                 // CJK
    "\xf0\x9f\x8e\x99 podcast.ogg",                 // beyond the BMP: a surrogate pair in UTF-16
};

} // namespace parlowen::test
