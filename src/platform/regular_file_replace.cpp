#include "platform/regular_file.h"
#include "platform/regular_file_system.h"
#include "platform/replace_file.h"

// Replacing a small file whole, the same on every system.
namespace parlowen {

bool write_regular_file(const std::filesystem::path &path, std::string_view text) noexcept {
    // A symbolic link is left alone like any other kind of file: writing through it would change a
    // file somewhere else, wherever the link happens to point; replacing it would turn it into a
    // file without a word. The text then goes into a new file beside the old one, which takes the
    // old one's name in one step: a process that ends at any moment leaves the old content or the
    // new, never an empty or half-written file.
    if (regular_file_system::occupant_of(path) == regular_file_system::Occupant::Other)
        return false;
    return !replace_file(path, text).has_value();
}

} // namespace parlowen
