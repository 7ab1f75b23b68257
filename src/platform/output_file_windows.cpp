#include "platform/output_file.h"

#include "windows/text.h"

#include <windows.h>

#include <algorithm>

// The handle is the system's own, opened by its UTF-16 name. Like the Linux calls, opening follows
// a symbolic link to where it leads.

namespace parlowen {

namespace {

HANDLE os_handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string last_error_text() {
    return trim_end(utf8_from_wide(system_message(::GetLastError())));
}

} // namespace

namespace {

// Others may read, rename or delete the file meanwhile, as on Linux. Gives the handle, or
// INVALID_HANDLE_VALUE with the system's error set.
HANDLE open_for_writing(const std::filesystem::path &path, DWORD access, DWORD disposition) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::variant<OutputFile, std::string> open_output_file(const std::filesystem::path &path, OutputMode mode) {
    // Appending with FILE_APPEND_DATA alone puts every write after the file's last byte, as
    // O_APPEND does.
    const bool append = mode == OutputMode::Append;
    HANDLE handle = open_for_writing(path, append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                     append ? OPEN_ALWAYS : CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error_text();
    return OutputFile(reinterpret_cast<std::intptr_t>(handle));
}

std::variant<OutputFile, NewFileError> open_new_file(const std::filesystem::path &path) {
    HANDLE handle = open_for_writing(path, GENERIC_WRITE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        using Reason = NewFileError::Reason;
        return NewFileError{error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Reason::NameTaken
                            : error == ERROR_FILENAME_EXCED_RANGE                       ? Reason::NameTooLong
                                                                                        : Reason::Other,
                            trim_end(utf8_from_wide(system_message(error)))};
    }
    return OutputFile(reinterpret_cast<std::intptr_t>(handle));
}

std::optional<std::string> write_output(OutputFile &file, const char *data, std::size_t size) {
    while (size > 0) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD put = 0;
        if (!::WriteFile(os_handle(file.get()), data, ask, &put, nullptr))
            return last_error_text();
        if (put == 0)
            return trim_end(utf8_from_wide(system_message(ERROR_WRITE_FAULT)));
        data += put;
        size -= put;
    }
    return std::nullopt;
}

std::optional<std::string> sync_output(OutputFile &file) {
    if (!::FlushFileBuffers(os_handle(file.get())))
        return last_error_text();
    return std::nullopt;
}

} // namespace parlowen
