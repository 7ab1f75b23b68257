#pragma once
// The texts whose wording depends on the system the program is built for: the Windows build
// speaks of Windows and of "this PC", the Linux build of "this computer". Both wordings stand side
// by side in one table (platform_text.cpp), and the build picks its column there, once, so no
// other part tells the systems apart to word a message. Any thread.

#include <string_view>

namespace parlowen {

enum class PlatformText {
    UnreadableSound, // a file whose sound the system cannot decode (the Unreadable job error)
    ModelSaveLeadIn, // a model download that failed on the disk, up to the system's own words
    NoFileBody,      // the transcript panel's text while no file is selected
    CliHelpLead,     // the first line of parlowen-cli --help, with its line break
    FeedbackSystem,  // the system named in every feedback note
};

enum class TextSystem { Linux, Windows };

// The system this build's texts are worded for.
extern const TextSystem kTextSystem;

// The wording of `text` for this build. The view is of a string literal, so data() is also a
// null-terminated string.
std::string_view platform_text(PlatformText text);

// The wording of `text` for `system`, whichever system this build is for.
std::string_view platform_text(PlatformText text, TextSystem system);

} // namespace parlowen
