#pragma once
// Turning a fuzzer's bytes into the records our functions take, and the checks the targets share.
// A failed check aborts, which libFuzzer reports as a crash with the input that caused it.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace parlowen::fuzz {

[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool condition, const char *what) {
    if (!condition)
        fail(what);
}

// Whether `pos` falls between two characters of `text`, not inside a character's bytes.
inline bool on_boundary(std::string_view text, std::size_t pos) {
    return pos == text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

} // namespace parlowen::fuzz
