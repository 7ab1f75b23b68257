#pragma once
// The short texts for quantities that the window and the command line show. Any thread.

#include <cstdint>
#include <string>

namespace parlowen {

// The short text of a media length: "45 s", "58 min", "1 h 02 min".
std::string duration_text(double seconds);

// Whole megabytes, rounded half up: 524,287 gives "0 MB", 524,288 gives "1 MB".
std::string megabytes_text(std::uint64_t bytes);

} // namespace parlowen
