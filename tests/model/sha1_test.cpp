// SHA-1 against the published test vectors, fed whole and in uneven pieces that cross the 64-byte
// blocks and the padding boundary.

#include "model/sha1.h"

#include <gtest/gtest.h>

using namespace parlowen;

namespace {

TEST(Sha1, PublishedVectorsWholeAndInPieces) {
    const struct {
        std::string input;
        const char *digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.size());
        EXPECT_EQ(sha1_hex(c.input), c.digest);
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{65}, std::size_t{4096}}) {
            Sha1 sha;
            for (std::size_t at = 0; at < c.input.size(); at += piece)
                sha.add(c.input.data() + at, std::min(piece, c.input.size() - at));
            EXPECT_EQ(sha.hex_digest(), c.digest) << "pieces of " << piece;
        }
    }
}

} // namespace
