/*
 * Words the failures a request can end in, and turns lines of a response head into fields for
 * lookup. header_field stores names already lowered, so find_header need only lower the wanted
 * name and compare exactly.
 */
#include "platform/http_common.h"

#include "util/text_scan.h"

namespace parlowen::http_common {

namespace {

// Changes A to Z only, whatever the locale; other bytes, UTF-8 ones included, pass through.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

std::string duration_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    // Only whole seconds are shortened: 1500 stays "1500 milliseconds", while 0 gives "0 seconds".
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " milliseconds";
}

HttpError status_error(long status) {
    return HttpError{"the server answered with HTTP status " + std::to_string(status)};
}

HttpError head_timeout_error(std::chrono::milliseconds limit) {
    return HttpError{"the server did not answer within " + duration_text(limit)};
}

HttpError silence_error(std::chrono::milliseconds limit) {
    return HttpError{"nothing arrived from the server for " + duration_text(limit)};
}

// Sets `stopped`, which the other errors here leave false.
HttpError stopped_error() {
    return HttpError{"the transfer was stopped", true};
}

std::optional<std::pair<std::string, std::string>> header_field(std::string_view line) {
    if (line.empty() || line.front() == ' ' || line.front() == '\t')
        return std::nullopt;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return std::pair(lower_ascii(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1))));
}

std::optional<std::string> find_header(const HeaderFields &fields, std::string_view name) {
    const std::string wanted = lower_ascii(name);
    for (const auto &[key, value] : fields)
        if (key == wanted)
            return value;
    return std::nullopt;
}

} // namespace parlowen::http_common
