#include "platform/replace_file.h"

#include "windows/text.h"

#include <windows.h>

namespace parlowen {

std::optional<std::string> rename_over(const std::filesystem::path &from,
                                       const std::filesystem::path &to) noexcept {
    // The wide call, so that every name works whatever the code page. Without
    // MOVEFILE_REPLACE_EXISTING an existing output would make it fail; MOVEFILE_WRITE_THROUGH
    // returns only once the rename is on the disk.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return trim_end(utf8_from_wide(system_message(::GetLastError())));
    return std::nullopt;
}

} // namespace parlowen
