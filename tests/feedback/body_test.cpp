// The feedback request body: compact JSON, the note trimmed, strings escaped as JSON requires.

#include "feedback/sender.h"

#include <gtest/gtest.h>

#include <string>

using namespace parlowen;

namespace {

TEST(FeedbackBody, TrimsTheNoteAndEscapesOnlyWhatJsonRequires) {
    const struct {
        const char *note;
        const char *text; // the "text" value as it appears in the body
    } cases[] = {
        {"  Needs dark mode\n", "Needs dark mode"},
        {"Say \"hi\"\nthen go", R"(Say \"hi\"\nthen go)"},
        {"back\\slash and /slash", R"(back\\slash and /slash)"},
        {"tab\there\x01\x1f\b\f\r.", R"(tab\there\u0001\u001f\b\f\r.)"},
        {"Grüße, 日本語 😀", "Grüße, 日本語 😀"},
        {"\u3000\u00A0wide spaces\u2029", "wide spaces"}, // Unicode white space at both ends
        {"  \n ", ""},
        {"bad \xFF byte", "bad \uFFFD byte"}, // not UTF-8: replaced rather than failing the send
    };
#ifdef _WIN32
    const std::string system = "windows";
#else
    const std::string system = "linux";
#endif
    for (const auto &c : cases)
        EXPECT_EQ(feedback_body(c.note, "0.1.1 (dev)"), R"j({"app":"parlowen","platform":")j" + system +
                                                            R"j(","text":")j" + c.text +
                                                            R"j(","version":"0.1.1 (dev)"})j")
            << c.note;
}

} // namespace
