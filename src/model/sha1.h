#pragma once
// SHA-1 of a byte stream, fed in pieces: the digest under which a model file is published. It
// proves that a download holds the bytes published under that digest; it is no defence against a
// forger (the file comes over verified TLS for that).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parlowen {

class Sha1 {
  public:
    void add(const void *data, std::size_t size);
    // The digest as 40 lower-case hexadecimal digits. The object is spent afterwards.
    std::string hex_digest();

  private:
    void block(const unsigned char *data);

    std::array<std::uint32_t, 5> state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::array<unsigned char, 64> pending_{};
    std::size_t pending_size_ = 0;
    std::uint64_t length_ = 0; // bytes added
};

// The digest of `bytes` in one call.
std::string sha1_hex(std::string_view bytes);

} // namespace parlowen
