/*
 * Computes a SHA-1 digest incrementally, so input can arrive in pieces of any size. Bytes go
 * through add, which hands whole 64-byte blocks to the compression step and holds back the
 * remainder for the next call. hex_digest pads through that same path and so alters the running
 * state: call it once, after the last add.
 */
#include "model/sha1.h"

#include <algorithm>
#include <cstring>

namespace parlowen {

namespace {

// n must lie in 1 to 31, since a shift by 32 is undefined.
constexpr std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

void Sha1::block(const unsigned char *data) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{data[4 * i]} << 24 | std::uint32_t{data[4 * i + 1]} << 16 |
               std::uint32_t{data[4 * i + 2]} << 8 | std::uint32_t{data[4 * i + 3]};
    for (int i = 16; i < 80; ++i)
        w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    // The four kinds of round in loops of their own: no choice inside a loop, which lets the
    // compiler keep everything in registers (a model's hundreds of megabytes pass through here).
    const auto round = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
        // Taken before the shifts below, which overwrite the values it reads.
        const std::uint32_t t = rotl(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 20; ++i)
        round((b & c) | (~b & d), 0x5A827999, w[i]);
    for (int i = 20; i < 40; ++i)
        round(b ^ c ^ d, 0x6ED9EBA1, w[i]);
    for (int i = 40; i < 60; ++i)
        round((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[i]);
    for (int i = 60; i < 80; ++i)
        round(b ^ c ^ d, 0xCA62C1D6, w[i]);
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

// With 60 bytes pending, 100 new ones split into 4 that complete the block, 64 hashed directly
// from the input and 32 kept.
void Sha1::add(const void *data, std::size_t size) {
    auto bytes = static_cast<const unsigned char *>(data);
    length_ += size;
    if (pending_size_ > 0) {
        const std::size_t take = std::min(size, pending_.size() - pending_size_);
        std::memcpy(pending_.data() + pending_size_, bytes, take);
        pending_size_ += take;
        bytes += take;
        size -= take;
        if (pending_size_ < pending_.size())
            return;
        block(pending_.data());
        pending_size_ = 0;
    }
    for (; size >= pending_.size(); bytes += pending_.size(), size -= pending_.size())
        block(bytes);
    // Nothing is pending here and less than a block remains, so this overwrites no unhashed bytes.
    std::memcpy(pending_.data(), bytes, size);
    pending_size_ = size;
}

std::string Sha1::hex_digest() {
    // Read before padding, because add counts the padding bytes too.
    const std::uint64_t bits = length_ * 8;
    const unsigned char one = 0x80;
    add(&one, 1);
    const unsigned char zero = 0;
    // With 60 bytes pending, the marker makes 61, three zeros finish that block and 56 more start
    // another.
    while (pending_size_ != 56)
        add(&zero, 1);
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    add(tail, sizeof tail);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint32_t word : state_)
        for (int shift = 28; shift >= 0; shift -= 4)
            out += kDigits[(word >> shift) & 0xF];
    return out;
}

std::string sha1_hex(std::string_view bytes) {
    Sha1 sha;
    sha.add(bytes.data(), bytes.size());
    return sha.hex_digest();
}

} // namespace parlowen
