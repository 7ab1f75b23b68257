#pragma once
// What the two HTTP clients share whichever system library carries the request: their own failure
// details, in the same words, and the reading of a response head's fields. Internal to the two
// HTTP client files; both builds compile http_common.cpp.

#include "platform/http.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlowen::http_common {

// "20 seconds", "1 second", "700 milliseconds".
std::string duration_text(std::chrono::milliseconds limit);

HttpError status_error(long status);
HttpError head_timeout_error(std::chrono::milliseconds limit);
HttpError silence_error(std::chrono::milliseconds limit);
HttpError stopped_error();

// A response head's fields in order: names in lower case, values without the white space around.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// One line of a response head after its status line, without its line break, as a field; nothing
// for an empty line, a line without a colon and an obsolete folded line (nothing we read is
// written that way).
std::optional<std::pair<std::string, std::string>> header_field(std::string_view line);

// The value of the first field named `name`, matched without regard to case.
std::optional<std::string> find_header(const HeaderFields &fields, std::string_view name);

} // namespace parlowen::http_common
