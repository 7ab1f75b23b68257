#include "platform/regular_file.h"

#include <algorithm>
#include <optional>
#include <string>

// The bounded whole-file read, the same on every system: it rests on open_regular_file and read_at,
// which each system implements in its own file.
namespace parlowen {

std::optional<std::string> read_regular_file(const std::filesystem::path &path,
                                             std::size_t max_bytes) noexcept {
    try {
        auto file = open_regular_file(path);
        if (!file || file->length > max_bytes)
            return std::nullopt;
        // The file may grow between the look and the read: one byte more than allowed is asked for,
        // so that a file that grew past the limit is refused as well.
        std::string text(static_cast<std::size_t>(file->length) + 1, '\0');
        std::size_t size = 0;
        for (;;) {
            auto got = read_at(*file, size, text.data() + size, text.size() - size);
            if (!got)
                return std::nullopt;
            size += *got;
            if (*got == 0 || size > max_bytes)
                break;
            if (size == text.size())
                text.resize(std::min(text.size() * 2, max_bytes + 1));
        }
        if (size > max_bytes)
            return std::nullopt;
        text.resize(size);
        return text;
    } catch (...) {
        return std::nullopt; // only an allocation can fail here
    }
}

} // namespace parlowen
