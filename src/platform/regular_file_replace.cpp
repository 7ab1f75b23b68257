#include "platform/regular_file.h"
#include "platform/regular_file_system.h"

#include <random>
#include <string>
#include <system_error>

// Replacing a small file whole, the same on every system over the calls of regular_file_system.h.
namespace parlowen {

namespace sys = regular_file_system;

bool write_regular_file(const std::filesystem::path &path, std::string_view text) noexcept {
    try {
        // A symbolic link is left alone like any other kind of file: writing through it would
        // change a file somewhere else, wherever the link happens to point; replacing it would
        // turn it into a file without a word.
        if (sys::occupant_of(path) == sys::Occupant::Other)
            return false;
        // The text goes into a new file beside the old one, which then takes the old one's name
        // in one step: a process that ends at any moment leaves the old content or the new, never
        // an empty or half-written file. The temporary name is random so that two instances that
        // save at once do not write into one file.
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::filesystem::path temporary =
                path.parent_path() /
                (path.filename().native() +
                 std::filesystem::path("." + std::to_string(random() % 1'000'000'000u) + ".new").native());
            bool taken = false;
            auto file = sys::create_new(temporary, taken);
            if (!file) {
                if (taken)
                    continue;
                return false;
            }
            const bool written = sys::write_all_and_flush(*file, text);
            *file = FileHandle(); // closed before the rename, which Windows needs
            if (written && sys::rename_over(temporary, path))
                return true;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
        return false;
    } catch (...) {
        return false; // only an allocation can fail here
    }
}

} // namespace parlowen
