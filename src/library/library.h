#pragma once
// The library: the file list and every transcript, kept in one SQLite database so that closing
// the window, a crash or a power cut costs none of what was heard.
//
// One connection, used by one thread at a time: the one that opens it, then the library's writer
// thread (library/writer.h). The database is held exclusively, so a second process cannot open it
// while this one has it.

#include "transcript/transcript.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace parlowen {

// The file's name in the data folder.
inline constexpr const char *kLibraryFileName = "library.sqlite3";

// A file's state as kept. The numbers are stored: never reorder them.
enum class KeptStatus { Waiting = 0, Transcribing = 1, Done = 2, StoppedEarly = 3, Failed = 4 };

struct KeptSave {
    std::filesystem::path path;
    std::string format;        // "txt", "srt" or "vtt"
    std::int64_t saved_at = 0; // seconds since 1970
    bool operator==(const KeptSave &) const = default;
};

// One row of the list with everything heard in it.
struct KeptFile {
    std::uint64_t id = 0; // the list's own id; the list's order is the order of ids
    std::filesystem::path path;
    std::uint64_t size = 0;    // the file's size when added
    std::int64_t modified = 0; // its modification time when added, in the file system's ticks
    std::optional<double> duration;
    KeptStatus status = KeptStatus::Waiting;
    std::string failure;                 // why it could not be transcribed (Failed only)
    std::string language = "auto";       // chosen for its last run: "auto" or a code
    std::string model;                   // chosen for its last run, as the setting names it
    std::optional<std::string> detected; // the language its last run heard
    // In order. The list as read at start leaves them out, since a long transcript costs time to
    // read and most are never shown in a session: they are read when wanted (read_text).
    std::vector<Segment> segments;
    // Where the last kept segment ends, when there is one: what a run cut short goes on from.
    std::optional<std::int64_t> heard_until_ms;
    std::vector<KeptSave> saves; // in the order made
    bool operator==(const KeptFile &) const = default;
};

// The kept list: its files in order and the one shown.
struct KeptList {
    std::vector<KeptFile> files;
    std::optional<std::uint64_t> shown;
};

// One change to the library. The writer applies them in the order sent.
struct LibraryWrite {
    struct Add {
        KeptFile file; // its segments and saves included
    };
    struct Duration {
        std::uint64_t id;
        std::optional<double> seconds;
    };
    // A run starts or the file goes back to waiting: its language and model, its text and its
    // corrections dropped.
    struct Restart {
        std::uint64_t id;
        std::string language, model;
    };
    struct Status {
        std::uint64_t id;
        KeptStatus status;
        std::string failure;
    };
    struct Detected {
        std::uint64_t id;
        std::string language;
    };
    struct Heard {
        std::uint64_t id;
        Segment segment; // follows the file's kept segments
    };
    struct Saved {
        std::uint64_t id;
        KeptSave save;
    };
    struct Show {
        std::optional<std::uint64_t> id;
    };
    struct Remove {
        std::uint64_t id;
    };
    struct RemoveAll {};
    // The file's corrections are now these (none: every paragraph as heard).
    struct Corrected {
        std::uint64_t id;
        std::vector<Correction> corrections;
    };
    // Not a change: the file's kept segments are read once every write sent before this has been
    // applied, and sent back to the window (see writer.h). So what comes back never includes a
    // segment that was sent after it.
    struct Read {
        std::uint64_t id;
    };
    std::variant<Add, Duration, Restart, Status, Detected, Heard, Saved, Show, Remove, RemoveAll, Corrected,
                 Read>
        value;
};

class Library;
struct LibraryDeleter {
    void operator()(Library *library) const;
};
using LibraryPtr = std::unique_ptr<Library, LibraryDeleter>;

// What opening the library found.
struct LibraryOpened {
    LibraryPtr library; // null when it cannot be used: then `problem` says why
    KeptList list;      // what it holds
    // Why transcripts will not be kept ("the disk is full"), for the one notice the window shows;
    // empty when the library works.
    std::string problem;
    // A damaged database was renamed to this, and a new one started in its place.
    std::optional<std::filesystem::path> moved_aside;
};

// Opens the library at `file`, creating it and its folder when missing, and reads the list (the
// files with their saves and where their kept text ends, not the segments themselves). A
// database that is damaged is renamed with a ".damaged" suffix (never deleted) and a new, empty one
// started. Held by another process, or on a folder that cannot be written: no library, and the
// problem in words.
LibraryOpened open_library(const std::filesystem::path &file);

// Applies `writes` in one transaction; nothing of them is kept when it fails, and then the
// problem in words is given (the caller sends them again later).
std::optional<std::string> apply_writes(Library &library, const std::vector<LibraryWrite> &writes);

// Reads the list again (what open_library read, after the writes since).
std::variant<KeptList, std::string> read_list(Library &library);

// A file's kept transcript: what was heard, in order, and the user's corrections of it.
struct KeptText {
    std::vector<Segment> segments;
    std::vector<Correction> corrections; // by first segment
    bool operator==(const KeptText &) const = default;
};

// The kept transcript of the file with `id` (empty for a file not kept), or the problem in words.
std::variant<KeptText, std::string> read_text(Library &library, std::uint64_t id);

} // namespace parlowen
