#pragma once
// The library's own thread. Writes arrive through a channel and are committed together, at most
// kCommitDelay after the first of them, so that a frame never waits on the disk and what the
// window shows is kept within a second. A commit that fails is tried again a second later with
// what came since, and the window hears of the failure once, and of the recovery. A read of a
// file's text (LibraryWrite::Read) is answered at once, after committing what came before it.

#include "library/library.h"
#include "util/channel.h"
#include "util/repaint.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace parlowen {

inline constexpr std::chrono::milliseconds kCommitDelay{200};
inline constexpr std::chrono::seconds kRetryDelay{1};

// What the window hears from the writer: a commit failed, and why in words; or, after one did,
// commits work again.
struct LibraryProblem {
    std::optional<std::string> problem; // empty: resolved
};

// A file's kept transcript, as a LibraryWrite::Read asked for it.
struct LibraryText {
    std::uint64_t id = 0;
    std::variant<KeptText, std::string> text; // or why it could not be read
};

class LibraryWriter {
  public:
    // Starts the thread on `library`. Null when the system will not start it (the caller goes on
    // without a library).
    static std::unique_ptr<LibraryWriter> start(LibraryPtr library, Sender<LibraryProblem> problems,
                                                Sender<LibraryText> texts, RepaintHandle repaint);
    // Where writes go. A copy kept elsewhere keeps finish() waiting until it is dropped.
    const Sender<LibraryWrite> &writes() const { return writes_; }
    // Commits what was sent and ends the thread. Called at exit: the writes sent so far are kept
    // unless the disk refuses them.
    void finish();
    ~LibraryWriter() { finish(); }

    LibraryWriter(const LibraryWriter &) = delete;
    LibraryWriter &operator=(const LibraryWriter &) = delete;

  private:
    LibraryWriter() = default;
    Sender<LibraryWrite> writes_;
    std::thread thread_;
};

} // namespace parlowen
