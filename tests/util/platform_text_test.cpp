/*
 * Checks the table of texts that are worded differently on Linux and Windows. The expected
 * wordings are kept here as a second copy, and both tests walk through it. One asks for the text
 * of the system being built for, the other names the system itself, so a build on either platform
 * checks both columns.
 */
#include "util/platform_text.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace parlowen;

namespace {

// A wording changed in the program has to be changed here too, and a new text needs its own row to
// be covered.
struct Expected {
    PlatformText text;
    std::string_view linux_wording;
    std::string_view windows_wording;
};

// Written out here rather than taken from the table, so a slip in either column is caught.
constexpr Expected kExpected[] = {
    {PlatformText::UnreadableSound,
     "This computer can't read the sound in this file. It may be damaged, or in a format that isn't "
     "supported.",
     "Windows can't read the sound in this file. It may be damaged, or need a video extension from the "
     "Microsoft Store (such as HEVC or AV1)."},
    {PlatformText::ModelSaveLeadIn,
     "Couldn't save the model to this computer: ", "Couldn't save the model to this PC: "},
    {PlatformText::NoFileBody,
     "Add a recording or video on the left, then press Transcribe. It all happens on this computer, with "
     "no time limit.",
     "Add a recording or video on the left, then press Transcribe. It all happens on this PC, with no time "
     "limit."},
    {PlatformText::CliHelpLead,
     "Transcribes the speech in audio and video files on this computer, one file after another, and\n",
     "Transcribes the speech in audio and video files on this PC, one file after another, and\n"},
    {PlatformText::FeedbackSystem, "linux", "windows"},
};

#ifdef _WIN32
// Worked out from the compiler's own macro, independently of kTextSystem, so that a wrong choice
// there cannot confirm itself.
constexpr TextSystem kThisBuild = TextSystem::Windows;
#else
constexpr TextSystem kThisBuild = TextSystem::Linux;
#endif

TEST(PlatformText, EachTextHasTheWordingOfTheSystemThisBuildIsFor) {
    EXPECT_EQ(kTextSystem, kThisBuild);
    for (const Expected &e : kExpected) {
        SCOPED_TRACE(static_cast<int>(e.text));
        const std::string_view wording = platform_text(e.text);
        EXPECT_EQ(wording, kThisBuild == TextSystem::Windows ? e.windows_wording : e.linux_wording);
        // Reads one character past the view, which works because the texts are null-terminated.
        // Callers may then hand data() to functions that expect a C string.
        EXPECT_EQ(wording.data()[wording.size()], '\0');
    }
}

TEST(PlatformText, BothColumnsHoldTheirOwnSystemsWording) {
    for (const Expected &e : kExpected) {
        SCOPED_TRACE(static_cast<int>(e.text));
        EXPECT_EQ(platform_text(e.text, TextSystem::Linux), e.linux_wording);
        EXPECT_EQ(platform_text(e.text, TextSystem::Windows), e.windows_wording);
    }
}

} // namespace
