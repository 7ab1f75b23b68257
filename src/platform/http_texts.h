#pragma once
// The HTTP client's own failure details, the same words whichever system library carries the
// request. Internal to the two HTTP client files.

#include "platform/http.h"

#include <chrono>
#include <string>

namespace parlowen::http_texts {

// "20 seconds", "1 second", "700 milliseconds".
inline std::string duration_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " milliseconds";
}

inline HttpError status_error(long status) {
    return HttpError{"the server answered with HTTP status " + std::to_string(status)};
}

inline HttpError head_timeout_error(std::chrono::milliseconds limit) {
    return HttpError{"the server did not answer within " + duration_text(limit)};
}

inline HttpError silence_error(std::chrono::milliseconds limit) {
    return HttpError{"nothing arrived from the server for " + duration_text(limit)};
}

inline HttpError stopped_error() {
    return HttpError{"the transfer was stopped", true};
}

} // namespace parlowen::http_texts
