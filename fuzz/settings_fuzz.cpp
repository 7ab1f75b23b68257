// The settings reader on any file text: it must never crash, and whatever it accepts must come
// back unchanged through the text the program writes.
#include "app/settings.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace parlowen;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const Settings read = parse_settings(text);
    const std::string written = format_settings(read);
    fuzz::require(parse_settings(written) == read, "written settings read back differently");
    fuzz::require(format_settings(parse_settings(written)) == written, "settings text not stable");
    return 0;
}
