#include "util/unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace parlowen {
namespace {

TEST(Unicode, WhiteSpaceIsTheUnicodePropertyNotIsspace) {
    for (char32_t c : {U'\t', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A', U'\u2028',
                       U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'\u180E', U'_'})
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

// The list is our own; it must stay ICU's property for every code point.
TEST(Unicode, WhiteSpaceMatchesIcuEverywhere) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(is_white_space(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0)
            << static_cast<unsigned>(c);
}

TEST(Unicode, TrimAndCount) {
    EXPECT_EQ(trim_white_space("\u3000 Hallo\u00A0Welt \u2029\n"), "Hallo\u00A0Welt");
    EXPECT_EQ(trim_white_space(" \t "), "");
    EXPECT_EQ(count_scalars("aé日😀"), 4u);
    EXPECT_EQ(count_scalars("a\xFF"), 2u); // an invalid byte counts once
}

TEST(Unicode, CaseMappings) {
    EXPECT_EQ(lowercase_full(U'\u0130'), (std::u32string{U'i', U'\u0307'})); // İ maps to two characters
    EXPECT_EQ(lowercase_full("ÄÖÜ Straße"), "äöü straße");
    EXPECT_EQ(uppercase_char(U'ß'), U'ß'); // simple mapping keeps one character
    EXPECT_EQ(uppercase_char(U'é'), U'É');
}

// The per-character mappings take a table for all but a few characters; they must agree with
// ICU's full string mapping on every code point.
TEST(Unicode, LowercaseOfEveryCodePointIsIcusFullMapping) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        UChar src[2];
        int32_t src_len = 0;
        UBool error = false;
        U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), error);
        ASSERT_FALSE(error);
        UChar dest[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t len = u_strToLower(dest, 8, src, src_len, "", &status);
        ASSERT_TRUE(U_SUCCESS(status));
        std::u32string expected;
        for (int32_t i = 0; i < len;) {
            UChar32 ch;
            U16_NEXT(dest, i, len, ch);
            expected.push_back(static_cast<char32_t>(ch));
        }
        ASSERT_EQ(lowercase_full(c), expected) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(lowercase_single(c), expected.size() == 1 ? expected[0] : 0)
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Unicode, RepairReplacesIllFormedSequences) {
    EXPECT_EQ(repair_utf8("ok"), "ok");
    EXPECT_EQ(repair_utf8("a\xC3"), "a\uFFFD");
    EXPECT_EQ(repair_utf8("\xED\xA0\x80x"), "\uFFFD\uFFFD\uFFFDx"); // a surrogate is not UTF-8
    EXPECT_TRUE(is_valid_utf8("日本"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
}

} // namespace
} // namespace parlowen
