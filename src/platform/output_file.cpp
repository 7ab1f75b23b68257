#include "platform/output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace parlowen {

namespace {

std::string system_error_text(int error) {
    return std::system_category().message(error);
}

} // namespace

namespace {

// Never waiting: a FIFO under the name fails at once (or when its pipe is full) instead of holding
// the thread until a reader comes; regular files are not affected. Gives the descriptor, or -1 with
// errno set.
int open_for_writing(const std::filesystem::path &path, int how) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | how, 0644);
}

} // namespace

std::variant<OutputFile, std::string> open_output_file(const std::filesystem::path &path, OutputMode mode) {
    const int fd = open_for_writing(path, mode == OutputMode::Append ? O_APPEND : O_TRUNC);
    if (fd < 0)
        return system_error_text(errno);
    return OutputFile(fd);
}

std::variant<OutputFile, NewFileError> open_new_file(const std::filesystem::path &path) {
    const int fd = open_for_writing(path, O_EXCL);
    if (fd < 0) {
        const int error = errno;
        using Reason = NewFileError::Reason;
        return NewFileError{error == EEXIST         ? Reason::NameTaken
                            : error == ENAMETOOLONG ? Reason::NameTooLong
                                                    : Reason::Other,
                            system_error_text(error)};
    }
    return OutputFile(fd);
}

std::optional<std::string> write_output(OutputFile &file, const char *data, std::size_t size) {
    const int fd = static_cast<int>(file.get());
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return system_error_text(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

std::optional<std::string> sync_output(OutputFile &file) {
    if (::fsync(static_cast<int>(file.get())) != 0)
        return system_error_text(errno);
    return std::nullopt;
}

} // namespace parlowen
