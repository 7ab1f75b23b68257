// The content-range and content-length parsers on any header value: a number they return must be
// written in the value as plain decimal digits, and "*" never gives a total.
#include "model/downloader.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace parlowen;
    const std::string_view value(reinterpret_cast<const char *>(data), size);
    if (auto total = parse_content_range_total(value)) {
        const std::size_t slash = value.find('/');
        fuzz::require(slash != std::string_view::npos, "a total without a slash");
        fuzz::require(value.substr(slash).find(std::to_string(*total)) != std::string_view::npos,
                      "a total that is not written after the slash");
    }
    if (auto length = parse_content_length(value)) {
        fuzz::require(value.find(std::to_string(*length)) != std::string_view::npos,
                      "a length that is not written in the value");
        for (char c : value)
            fuzz::require(c == ' ' || c == '\t' || c == '+' || (c >= '0' && c <= '9'),
                          "a length from a value with other text");
    }
    return 0;
}
