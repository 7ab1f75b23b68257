/*
 * Checks the conversion between UTF-8 strings and filesystem paths in both directions, for
 * well-formed names and for a broken one. The result for broken text depends on the path's
 * character type.
 */
#include "../support/unicode_names.h"
#include "util/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace parlowen;
namespace fs = std::filesystem;

namespace {

TEST(PathText, Utf8SurvivesTheRoundTripThroughAPath) {
    for (const std::string &name : test::kUnicodeNames) {
        const fs::path path = path_from_utf8(name);
        EXPECT_EQ(path_to_utf8(path), name);
        EXPECT_EQ(path_to_utf8(path_from_utf8("folder/" + name).filename()), name);
    }
}

TEST(PathText, IllFormedTextBecomesReplacementCharactersWherePathsAreWide) {
    // The literal is split because a hex escape would otherwise take the b as another digit.
    const std::string broken = "a\xff"
                               "b.wav";
    const std::string back = path_to_utf8(path_from_utf8(broken));
    // Byte-wide paths keep the bad byte as it is; wide ones cannot hold it, so it returns as
    // U+FFFD, EF BF BD in UTF-8.
    if (sizeof(fs::path::value_type) == 1)
        EXPECT_EQ(back, broken);
    else
        EXPECT_EQ(back, "a\xef\xbf\xbd"
                        "b.wav");
}

} // namespace
