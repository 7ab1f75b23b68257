#pragma once
// Starting other programs: always with an argument vector, never through a shell.

#include <filesystem>
#include <string>
#include <vector>

namespace parlowen {

// Starts `program` with `args` in a new session with its standard streams on /dev/null, and does
// not wait for it. A program named without a "/" is looked up in PATH. False when it could not be
// started.
bool spawn_detached(const std::filesystem::path &program, const std::vector<std::string> &args);

} // namespace parlowen
