/*
 * Looks up a message's wording by using the enum value itself as the index into a constant table,
 * then takes the column of the system asked for. This holds only while rows and enumerators share
 * one order, which is checked at compile time. The one-argument form passes the system fixed for
 * this build.
 */
#include "util/platform_text.h"

#include <array>
#include <filesystem>

namespace parlowen {
namespace {

// The lookup never reads text; it is there for the order check.
struct Wording {
    PlatformText text;
    std::string_view linux_wording;
    std::string_view windows_wording;
};

// In the order of PlatformText.
constexpr std::array kWordings{
    Wording{PlatformText::UnreadableSound,
            "This computer can't read the sound in this file. It may be damaged, or in a format that "
            "isn't supported.",
            "Windows can't read the sound in this file. It may be damaged, or need a video extension "
            "from the Microsoft Store (such as HEVC or AV1)."},
    Wording{PlatformText::ModelSaveLeadIn,
            "Couldn't save the model to this computer: ", "Couldn't save the model to this PC: "},
    Wording{PlatformText::NoFileBody,
            "Add a recording or video on the left, then press Transcribe. It all happens on this "
            "computer, with no time limit.",
            "Add a recording or video on the left, then press Transcribe. It all happens on this PC, "
            "with no time limit."},
    Wording{PlatformText::CliHelpLead,
            "Transcribes the speech in audio and video files on this computer, one file after another, "
            "and\n",
            "Transcribes the speech in audio and video files on this PC, one file after another, and\n"},
    Wording{PlatformText::FeedbackSystem, "linux", "windows"},
};

// Compares each row's own key with its position, so a row put in the wrong place stops the build
// instead of giving another message's words.
constexpr bool is_in_order() {
    for (std::size_t i = 0; i < kWordings.size(); ++i)
        if (static_cast<std::size_t>(kWordings[i].text) != i)
            return false;
    return true;
}
static_assert(is_in_order(), "one wording per PlatformText, in its order");
// The order check alone would pass a table that ends early. FeedbackSystem is 4, so 5 rows are
// required; an enumerator added after it must replace it here.
static_assert(kWordings.size() == static_cast<std::size_t>(PlatformText::FeedbackSystem) + 1,
              "every PlatformText has its wordings");

} // namespace

// The standard library knows the system it was built for without asking it: only Windows
// separates the folders of a path with a backslash.
const TextSystem kTextSystem =
    std::filesystem::path::preferred_separator == '\\' ? TextSystem::Windows : TextSystem::Linux;

std::string_view platform_text(PlatformText text, TextSystem system) {
    // at() throws std::out_of_range for a value outside the table, such as one cast from an
    // integer.
    const Wording &wording = kWordings.at(static_cast<std::size_t>(text));
    return system == TextSystem::Windows ? wording.windows_wording : wording.linux_wording;
}

std::string_view platform_text(PlatformText text) {
    return platform_text(text, kTextSystem);
}

} // namespace parlowen
