#pragma once
// Starting other programs: always with an argument vector, never through a shell.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parlowen {

// Starts `program` with `args` in a session of its own, with its standard streams on /dev/null
// and no other descriptor of ours, and does not wait for it. The program is not our child: it
// is handed to the system, which reaps it when it ends, so no zombie is ever left behind and no
// thread waits for it. A program named without a "/" is looked up in PATH. False when it could
// not be started. Any thread.
bool spawn_detached(const std::filesystem::path &program, const std::vector<std::string> &args);

// Starts `program` as spawn_detached does (argument vector, own session, streams on /dev/null)
// and waits until it ends. Gives its exit status; nothing when it could not be started or did
// not exit by itself. The calling thread waits as long as the program runs, so never the GUI
// thread. Linux only.
std::optional<int> run_to_exit(const std::filesystem::path &program, const std::vector<std::string> &args);

// The id of the calling process.
std::uint32_t current_process_id();

} // namespace parlowen
