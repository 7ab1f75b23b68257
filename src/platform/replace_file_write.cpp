#include "platform/output_file.h"
#include "platform/replace_file.h"
#include "util/path_text.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

// The write-then-rename, the same on every system: it rests on the output file's calls and on
// rename_over, which each system implements in its own file.
namespace parlowen {

namespace {

// A name no other writer picks: two tasks, or two threads, may write the same output at once.
std::filesystem::path temporary_path(const std::filesystem::path &path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char unique[17];
    std::snprintf(unique, sizeof unique, "%016llx", static_cast<unsigned long long>(random()));
    return path.parent_path() / path_from_utf8(temporary_name_prefix(path).append(unique).append(".partial"));
}

// What became of writing the temporary file: whether it was made (and so is ours to remove) or its
// name was taken, and the system's text when a step failed.
struct Written {
    bool made = false;
    bool name_taken = false;
    std::optional<std::string> error;
};

Written write_whole(const std::filesystem::path &temporary, std::string_view content) {
    auto opened = open_new_file(temporary);
    if (auto *error = std::get_if<NewFileError>(&opened))
        return {false, error->reason == NewFileError::Reason::NameTaken, error->text};
    OutputFile &file = std::get<OutputFile>(opened);
    if (auto error = write_output(file, content.data(), content.size()))
        return {true, false, error};
    if (auto error = sync_output(file))
        return {true, false, error};
    return {true, false, close_output(file)};
}

} // namespace

std::string temporary_name_prefix(const std::filesystem::path &path) {
    return std::string(".").append(path_to_utf8(path.filename())).append(".");
}

std::optional<std::string> replace_file(const std::filesystem::path &path,
                                        std::string_view content) noexcept {
    try {
        // A name already taken is another writer's file (or one a killed writer left, or the same
        // random name drawn in a process forked from this one): it is never removed, and the
        // write takes another name.
        for (int attempt = 0;; ++attempt) {
            const auto temporary = temporary_path(path);
            Written written = write_whole(temporary, content);
            if (written.name_taken && attempt < 16)
                continue;
            if (!written.error)
                written.error = rename_over(temporary, path);
            if (written.error && written.made) {
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
            }
            return written.error;
        }
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
}

} // namespace parlowen
