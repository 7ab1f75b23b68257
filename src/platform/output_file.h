#pragma once
// Files written as a stream of bytes from start to end: a model download's partial file and its
// size record, a saved transcript, the temporary file of a whole-file replacement. A name that leads
// elsewhere (a symbolic link) is written where it leads, as the system's own calls do; failures carry the
// system's text for them.
//
// Every function may be called from any thread, one thread per file at a time, and never throws.

#include "platform/system_handle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace parlowen {

// An open output file, closed (its errors unseen) when its owner goes; close_output to see them.
class OutputFile : public SystemHandle {
  public:
    using SystemHandle::SystemHandle;
};

enum class OutputMode {
    Replace, // created, or emptied when it exists
    Append,  // created, or continued after its last byte when it exists
};

// Opens `path` for writing, or gives the system's text for why it cannot be.
std::variant<OutputFile, std::string> open_output_file(const std::filesystem::path &path, OutputMode mode);

// Why a new file was not made, with the system's text for it.
struct NewFileError {
    enum class Reason {
        NameTaken,   // anything has the name already, a dangling symbolic link included
        NameTooLong, // the path is longer than the system allows
        Other,
    };
    Reason reason = Reason::Other;
    std::string text;
};

// Creates `path` for writing, failing when anything already has that name: the test and the
// creation are one step, so no file that appears in between is ever replaced. The one way this
// program makes a file that must not exist yet.
std::variant<OutputFile, NewFileError> open_new_file(const std::filesystem::path &path);

// Writes all `size` bytes; the system's text when it cannot.
std::optional<std::string> write_output(OutputFile &file, const char *data, std::size_t size);

// Asks the system to put what was written on the disk before it returns, so that a file renamed
// into place afterwards is whole even after a power cut; the system's text when it cannot.
std::optional<std::string> sync_output(OutputFile &file);

// Closes the file and gives the system's text when the close failed (a late write error shows up
// here on some file systems). Closing a closed file does nothing.
std::optional<std::string> close_output(OutputFile &file);

} // namespace parlowen
