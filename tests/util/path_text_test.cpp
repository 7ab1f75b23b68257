#include "util/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace parlowen;
namespace fs = std::filesystem;

namespace {

// Names outside every code page: on Windows the narrow forms of fs::path would lose them.
const std::string kNames[] = {
    "plain.mp3",
    "Caf\xc3\xa9 r\xc3\xa9union.wav",               // Latin-1 range
    "\xd0\xb8\xd0\xbd\xd1\x82\xd0\xb5\xd1\x80.m4a", // Cyrillic
    "\xe4\xbc\x9a\xe8\xad\xb0.mp4",                 // CJK
    "\xf0\x9f\x8e\x99 podcast.ogg",                 // beyond the BMP: a surrogate pair in UTF-16
};

TEST(PathText, Utf8SurvivesTheRoundTripThroughAPath) {
    for (const std::string &name : kNames) {
        const fs::path path = path_from_utf8(name);
        EXPECT_EQ(path_to_utf8(path), name);
        EXPECT_EQ(path_to_utf8(path_from_utf8("folder/" + name).filename()), name);
    }
}

TEST(PathText, IllFormedTextBecomesReplacementCharactersWherePathsAreWide) {
    const std::string broken = "a\xff"
                               "b.wav";
    const std::string back = path_to_utf8(path_from_utf8(broken));
    if (sizeof(fs::path::value_type) == 1)
        EXPECT_EQ(back, broken);
    else
        EXPECT_EQ(back, "a\xef\xbf\xbd"
                        "b.wav");
}

} // namespace
