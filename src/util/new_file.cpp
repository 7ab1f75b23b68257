#include "util/new_file.h"

namespace parlowen {

std::FILE *open_new_file(const std::filesystem::path &path) {
    // "x": O_EXCL.
    return std::fopen(path.c_str(), "wbx");
}

} // namespace parlowen
