#pragma once
// Paths made from the program's UTF-8 text and turned back into it. Every conversion between the
// two goes through here: the narrow forms of std::filesystem::path (constructing it from a
// std::string, or .string()) use the local code page on systems whose paths are UTF-16, which
// loses every character outside it. These two convert exactly, and never throw.

#include <filesystem>
#include <string>
#include <string_view>

namespace parlowen {

// The path named by UTF-8 `text`. Where paths are UTF-16, each ill-formed byte becomes U+FFFD;
// where they are bytes, the bytes are taken as they are.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text. Where paths are UTF-16, an unpaired surrogate becomes U+FFFD; where
// they are bytes, the bytes are given as they are (and may not be valid UTF-8).
std::string path_to_utf8(const std::filesystem::path &path);

// The path named by a command-line argument (UTF-8 `text`), made absolute against the working
// directory of this moment. A bare file name then has the folder it was named in, so everything
// done with it later (its row, the probe, saving beside it, showing its folder) sees the real one,
// whatever the working directory is by then. When the working directory cannot be read, the path
// stays as named.
std::filesystem::path path_from_argument(std::string_view text);

} // namespace parlowen
