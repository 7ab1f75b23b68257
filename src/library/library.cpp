/*
 * Keeps the list of files, their heard text, corrections and saves in one SQLite database.
 * open_library opens or creates the file and reads the list, and sets a damaged database aside to
 * start an empty one. After that apply_writes stores batches of changes, each in one transaction,
 * while read_list and read_text read back. Inside, a failed step throws Failure with SQLite's
 * code; the public functions catch it and give a sentence part from problem_text instead. All of
 * them share the one connection and its prepared statements in Library, opened without SQLite's
 * own mutex, so two threads must never use a Library at once.
 */
#include "library/library.h"

#include <sqlite3.h>

#include <system_error>
#include <type_traits>

namespace parlowen {

namespace {

// sqlite3_close_v2 accepts null, and with statements still open it puts off the real closing until
// the last one is finalized.
struct DatabaseDeleter {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseDeleter>;

struct StatementDeleter {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Schema 2 (1 had no corrections; IF NOT EXISTS adds them to a library of 1). A file's segments,
// corrections and saves go with it (ON DELETE CASCADE); secure_delete overwrites what a removal
// frees, so removed text does not linger in the file's free pages.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS files (
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    duration REAL,
    status INTEGER NOT NULL,
    failure TEXT NOT NULL,
    language TEXT NOT NULL,
    model TEXT NOT NULL,
    detected TEXT
);
CREATE TABLE IF NOT EXISTS segments (
    file INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    start_ms INTEGER NOT NULL,
    end_ms INTEGER NOT NULL,
    text TEXT NOT NULL,
    PRIMARY KEY (file, number)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS corrections (
    file INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
    first_segment INTEGER NOT NULL,
    end_segment INTEGER NOT NULL,
    text TEXT NOT NULL,
    PRIMARY KEY (file, first_segment)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS saves (
    file INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
    path TEXT NOT NULL,
    format TEXT NOT NULL,
    saved_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS saves_of_file ON saves(file);
CREATE TABLE IF NOT EXISTS shown (
    one INTEGER PRIMARY KEY CHECK (one = 1),
    file INTEGER REFERENCES files(id) ON DELETE SET NULL
);
PRAGMA user_version = 2;
)sql";

// Paths are kept as UTF-8 on every system, as SQLite takes file names.
std::string path_text(const std::filesystem::path &path) {
    // u8string gives char8_t units, so the bytes are copied one by one into a plain string; the
    // encoding does not change.
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}
// The reverse of path_text. Going through u8string makes the path read the bytes as UTF-8; a plain
// string would be read in the system's narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path text_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Decides whether open_library may move the file aside, so only codes that speak of the file's
// content count. Extended codes carry the primary one in their low byte: SQLITE_CORRUPT_INDEX is
// 779, and 779 & 0xFF is 11, SQLITE_CORRUPT.
bool is_damage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A failure of the database in the user's words, from SQLite's result code.
std::string problem_text(int code) {
    // The texts continue a sentence after "because", which is why the default one starts with
    // "of". The mask folds extended codes into their family, so a failed read and a failed sync
    // both end at SQLITE_IOERR.
    switch (code & 0xFF) {
    case SQLITE_FULL: return "the disk is full";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "another copy of the program is using them";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return "the data folder can't be written";
    case SQLITE_IOERR: return "the disk could not be read or written";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "the file that holds them is damaged";
    default: return std::string("of an error in the file that holds them (") + sqlite3_errstr(code) + ")";
    }
}

// A failed step: its result code, kept to tell damage from other trouble.
struct Failure {
    int code = SQLITE_ERROR;
};

} // namespace

// Owns the connection and the statements prepared on it. Statement pointers it hands out belong to
// it and must not be finalized by callers.
class Library {
  public:
    explicit Library(DatabasePtr db) : db_(std::move(db)) {}

    // Gives the result code instead of throwing, and runs several statements from one string, as
    // the schema needs. Rows are discarded.
    int exec(const char *sql) { return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr); }

    // A prepared statement, kept for the connection's life: the writer runs the same few thousands
    // of times while a long file is heard.
    sqlite3_stmt *statement(const char *sql) {
        // This compares addresses, not characters, so `sql` must be a string literal or otherwise
        // live unchanged as long as the library. The same text at another address is merely
        // prepared a second time.
        for (auto &[text, prepared] : statements_)
            if (text == sql) {
                // The reset must come first: SQLite refuses new bindings on a statement that is
                // still in the middle of its rows. Clearing then sets every parameter to NULL, so
                // no value of the previous use remains.
                sqlite3_reset(prepared.get());
                sqlite3_clear_bindings(prepared.get());
                return prepared.get();
            }
        sqlite3_stmt *raw = nullptr;
        // Only the first statement in `sql` is compiled, since the tail is not asked for. The
        // persistent flag tells SQLite that the statement will be kept long, so it spares its
        // small pool of quick memory. On failure `raw` stays null and there is nothing to free.
        if (const int rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
            rc != SQLITE_OK)
            throw Failure{rc};
        statements_.emplace_back(sql, StatementPtr(raw));
        // The pointer stays good when the vector grows, because only the owning entries move, not
        // the statement itself.
        return raw;
    }

  private:
    // Declared before statements_ so that it is destroyed after them: the statements are finalized
    // first, then the connection closes.
    DatabasePtr db_;
    std::vector<std::pair<const char *, StatementPtr>> statements_;
};

void LibraryDeleter::operator()(Library *library) const {
    delete library;
}

namespace {

// Binds `values` to `s` in order (1, 2, ...).
void bind_one(sqlite3_stmt *s, int index, std::int64_t value) {
    sqlite3_bind_int64(s, index, value);
}
void bind_one(sqlite3_stmt *s, int index, const std::string &value) {
    // SQLITE_TRANSIENT makes SQLite copy the text. The statement outlives this call in the cache,
    // while the value may be a temporary such as the result of path_text.
    sqlite3_bind_text(s, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}
// No value is stored as NULL, which read_all tells apart from a duration of 0.
void bind_one(sqlite3_stmt *s, int index, const std::optional<double> &value) {
    if (value)
        sqlite3_bind_double(s, index, *value);
    else
        sqlite3_bind_null(s, index);
}
void bind_one(sqlite3_stmt *s, int index, const std::optional<std::string> &value) {
    if (value)
        bind_one(s, index, *value);
    else
        sqlite3_bind_null(s, index);
}
// Serves Show, whose id may be absent: NULL then means that no file is shown.
void bind_one(sqlite3_stmt *s, int index, const std::optional<std::uint64_t> &value) {
    if (value)
        bind_one(s, index, static_cast<std::int64_t>(*value));
    else
        sqlite3_bind_null(s, index);
}

// Runs `sql` with `values` to its end.
template <class... Values> void run(Library &library, const char *sql, const Values &...values) {
    // The fold below binds from left to right and raises the index first, so the first value goes
    // to parameter 1. The values must therefore stand in the order of the question marks in `sql`.
    sqlite3_stmt *s = library.statement(sql);
    int index = 0;
    (bind_one(s, ++index, values), ...);
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(s);
    // Reset comes before the check so that a failed statement is not left open either; `rc`
    // already holds the code to throw.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        throw Failure{rc};
}

// SQLite's integers are signed. The cast back when reading restores the same id.
std::int64_t as_id(std::uint64_t id) {
    return static_cast<std::int64_t>(id);
}

std::string column_text(sqlite3_stmt *s, int column) {
    // The text is fetched before its length, because fetching may convert the value to UTF-8 and
    // the length must be that of the converted bytes. NULL becomes an empty string, so callers
    // that need the difference check the column's type first.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// Steps `s` through its rows, calling `row` for each.
template <class Row> void each_row(sqlite3_stmt *s, Row &&row) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        row(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        throw Failure{rc};
}

// Reads everything but the texts themselves, which read_text_of fetches for one file at a time.
// The column numbers in the callbacks follow the order of each SELECT list and must change with
// it.
KeptList read_all(Library &library) {
    KeptList list;
    // Where each file's kept text ends comes from its last segment, found through the key.
    each_row(library.statement("SELECT id, path, size, modified, duration, status, failure, language, model, "
                               "detected, (SELECT end_ms FROM segments WHERE file = files.id ORDER BY "
                               "number DESC LIMIT 1) FROM files ORDER BY id"),
             [&](sqlite3_stmt *s) {
                 KeptFile file;
                 file.id = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
                 file.path = text_path(column_text(s, 1));
                 file.size = static_cast<std::uint64_t>(sqlite3_column_int64(s, 2));
                 file.modified = sqlite3_column_int64(s, 3);
                 // The type is asked first because SQLite gives 0.0 for a NULL, which would turn
                 // an unknown duration into a known one.
                 if (sqlite3_column_type(s, 4) != SQLITE_NULL)
                     file.duration = sqlite3_column_double(s, 4);
                 // The range check takes Failed as the last state; one added after it would read
                 // back as Waiting until the limit moves too.
                 const auto status = sqlite3_column_int(s, 5);
                 // A state from a later version of the program reads as waiting: heard again.
                 file.status = status >= 0 && status <= static_cast<int>(KeptStatus::Failed)
                                   ? static_cast<KeptStatus>(status)
                                   : KeptStatus::Waiting;
                 file.failure = column_text(s, 6);
                 file.language = column_text(s, 7);
                 file.model = column_text(s, 8);
                 if (sqlite3_column_type(s, 9) != SQLITE_NULL)
                     file.detected = column_text(s, 9);
                 // A file without segments gives NULL here and keeps heard_until_ms as it was
                 // made.
                 if (sqlite3_column_type(s, 10) != SQLITE_NULL)
                     file.heard_until_ms = sqlite3_column_int64(s, 10);
                 list.files.push_back(std::move(file));
             });
    // Rows of a file come in id order, so each file's rows are found by walking both in step.
    std::size_t at = 0;
    // `at` only moves forward, so the ids asked for must never fall. With files 2, 5, 9 and saves
    // of 2, 2, 9, it stays on the first file twice, then passes 5 and stops at 9. An id not in the
    // list gives null.
    const auto file_of = [&](std::uint64_t id) -> KeptFile * {
        while (at < list.files.size() && list.files[at].id < id)
            ++at;
        return at < list.files.size() && list.files[at].id == id ? &list.files[at] : nullptr;
    };
    // Ordering by file is what file_of relies on; rowid then keeps a file's saves in the order
    // they were added.
    each_row(library.statement("SELECT file, path, format, saved_at FROM saves ORDER BY file, rowid"),
             [&](sqlite3_stmt *s) {
                 if (KeptFile *file = file_of(static_cast<std::uint64_t>(sqlite3_column_int64(s, 0))))
                     file->saves.push_back(KeptSave{text_path(column_text(s, 1)), column_text(s, 2),
                                                    sqlite3_column_int64(s, 3)});
             });
    // The table holds at most one row. Its file turns NULL when that file is removed, and then
    // list.shown is left alone.
    each_row(library.statement("SELECT file FROM shown WHERE one = 1 AND file IS NOT NULL"),
             [&](sqlite3_stmt *s) { list.shown = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0)); });
    return list;
}

// An id that is not in the library gives empty lists, not a failure.
KeptText read_text_of(Library &library, std::uint64_t id) {
    KeptText text;
    sqlite3_stmt *s =
        library.statement("SELECT start_ms, end_ms, text FROM segments WHERE file = ? ORDER BY number");
    bind_one(s, 1, as_id(id));
    each_row(s, [&](sqlite3_stmt *row) {
        text.segments.push_back(
            Segment{column_text(row, 2), sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)});
    });
    s = library.statement(
        "SELECT first_segment, end_segment, text FROM corrections WHERE file = ? ORDER BY first_segment");
    bind_one(s, 1, as_id(id));
    each_row(s, [&](sqlite3_stmt *row) {
        text.corrections.push_back(Correction{static_cast<std::size_t>(sqlite3_column_int64(row, 0)),
                                              static_cast<std::size_t>(sqlite3_column_int64(row, 1)),
                                              column_text(row, 2)});
    });
    return text;
}

// Carries out one change inside the transaction that apply_writes has begun; a Failure thrown here
// undoes the whole batch. An UPDATE or DELETE for a file already removed matches no row and passes
// quietly.
void apply_one(Library &library, const LibraryWrite &write) {
    std::visit(
        [&](const auto &w) {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, LibraryWrite::Add>) {
                const KeptFile &f = w.file;
                // When the id is already taken, REPLACE deletes the old row first, and the foreign
                // keys take its segments, corrections and saves along, so the inserts below meet
                // no leftovers.
                run(library,
                    "INSERT OR REPLACE INTO files (id, path, size, modified, duration, status, failure, "
                    "language, "
                    "model, detected) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    as_id(f.id), path_text(f.path), static_cast<std::int64_t>(f.size), f.modified, f.duration,
                    static_cast<std::int64_t>(f.status), f.failure, f.language, f.model, f.detected);
                // Numbers start at 0 and Heard goes on from the highest: after three segments 0,
                // 1, 2 the next one heard becomes 3. For a file with none, COALESCE turns the
                // missing maximum into -1, which gives 0.
                std::int64_t number = 0;
                for (const Segment &segment : f.segments)
                    run(library,
                        "INSERT INTO segments (file, number, start_ms, end_ms, text) VALUES (?, ?, ?, ?, ?)",
                        as_id(f.id), number++, segment.start_ms, segment.end_ms, segment.text);
                for (const KeptSave &save : f.saves)
                    run(library, "INSERT INTO saves (file, path, format, saved_at) VALUES (?, ?, ?, ?)",
                        as_id(f.id), path_text(save.path), save.format, save.saved_at);
            } else if constexpr (std::is_same_v<W, LibraryWrite::Duration>) {
                run(library, "UPDATE files SET duration = ? WHERE id = ?", w.seconds, as_id(w.id));
            } else if constexpr (std::is_same_v<W, LibraryWrite::Restart>) {
                // Corrections point at segments by number, so they must go together with the
                // segments. The saves and the status stay as they are.
                run(library, "DELETE FROM segments WHERE file = ?", as_id(w.id));
                run(library, "DELETE FROM corrections WHERE file = ?", as_id(w.id));
                run(library, "UPDATE files SET language = ?, model = ?, detected = NULL WHERE id = ?",
                    w.language, w.model, as_id(w.id));
            } else if constexpr (std::is_same_v<W, LibraryWrite::Status>) {
                run(library, "UPDATE files SET status = ?, failure = ? WHERE id = ?",
                    static_cast<std::int64_t>(w.status), w.failure, as_id(w.id));
            } else if constexpr (std::is_same_v<W, LibraryWrite::Detected>) {
                run(library, "UPDATE files SET detected = ? WHERE id = ?", w.language, as_id(w.id));
            } else if constexpr (std::is_same_v<W, LibraryWrite::Heard>) {
                // Numbered after the file's last; a file removed meanwhile takes nothing.
                run(library,
                    "INSERT INTO segments (file, number, start_ms, end_ms, text) SELECT id, "
                    "(SELECT COALESCE(MAX(number), -1) + 1 FROM segments WHERE file = ?), ?, ?, ? FROM files "
                    "WHERE id = ?",
                    as_id(w.id), w.segment.start_ms, w.segment.end_ms, w.segment.text, as_id(w.id));
            } else if constexpr (std::is_same_v<W, LibraryWrite::Saved>) {
                run(library,
                    "INSERT INTO saves (file, path, format, saved_at) SELECT id, ?, ?, ? FROM files WHERE id "
                    "= ?",
                    path_text(w.save.path), w.save.format, w.save.saved_at, as_id(w.id));
            } else if constexpr (std::is_same_v<W, LibraryWrite::Show>) {
                // The key is always 1, so this replaces the single row. A given id must already be
                // in files: otherwise the foreign key fails, and the batch with it.
                run(library, "INSERT OR REPLACE INTO shown (one, file) VALUES (1, ?)", w.id);
            } else if constexpr (std::is_same_v<W, LibraryWrite::Remove>) {
                // Segments, corrections and saves follow through the cascades, which work only
                // because open_database turns foreign_keys on.
                run(library, "DELETE FROM files WHERE id = ?", as_id(w.id));
            } else if constexpr (std::is_same_v<W, LibraryWrite::RemoveAll>) {
                run(library, "DELETE FROM files");
            } else if constexpr (std::is_same_v<W, LibraryWrite::Corrected>) {
                // The write carries the file's complete set of corrections: the old ones go first,
                // and an empty list leaves none.
                run(library, "DELETE FROM corrections WHERE file = ?", as_id(w.id));
                // A file removed meanwhile takes nothing.
                for (const Correction &c : w.corrections)
                    run(library,
                        "INSERT INTO corrections (file, first_segment, end_segment, text) SELECT id, ?, ?, ? "
                        "FROM files WHERE id = ?",
                        static_cast<std::int64_t>(c.first_segment), static_cast<std::int64_t>(c.end_segment),
                        c.text, as_id(w.id));
            } else {
                // A new kind of write without a branch above stops the build here instead of being
                // ignored.
                static_assert(std::is_same_v<W, LibraryWrite::Read>); // the writer answers it
            }
        },
        write.value);
}

// Opens `file` and makes it ready: exclusive, write-ahead journal, the schema. Throws Failure.
LibraryPtr open_database(const std::filesystem::path &file) {
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path_text(file).c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    DatabasePtr db(raw); // closed on every path, opened or not
    if (rc != SQLITE_OK)
        throw Failure{rc};
    // Gives finer codes from here on, which is why is_damage and problem_text look at the low byte
    // alone.
    sqlite3_extended_result_codes(db.get(), 1);
    LibraryPtr library(new Library(std::move(db)));
    // One process at a time; a write waits a little for a reader of the same process.
    for (const char *pragma :
         {"PRAGMA locking_mode = EXCLUSIVE", "PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
          "PRAGMA foreign_keys = ON", "PRAGMA secure_delete = ON"})
        if (const int code = library->exec(pragma); code != SQLITE_OK)
            throw Failure{code};
    // Runs at every opening. Since each table is created only when absent, a run that was cut
    // short is completed by the next one.
    if (const int code = library->exec(kSchema); code != SQLITE_OK)
        throw Failure{code};
    return library;
}

// Renames a damaged database and its journal files aside; the path it now has.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path &file) {
    std::error_code ec;
    std::filesystem::path aside = file;
    aside += ".damaged";
    // For "a.db" the names tried are "a.db.damaged", "a.db.damaged-2", "a.db.damaged-3" and so on,
    // so an earlier damaged copy is kept. An error while looking counts as not there and ends the
    // search.
    for (int n = 2; std::filesystem::exists(aside, ec); ++n) {
        aside = file;
        aside += ".damaged-" + std::to_string(n);
    }
    std::filesystem::rename(file, aside, ec);
    if (ec)
        return std::nullopt;
    // A journal left under the old name would lie beside the new database as if it were its own.
    // Under the new name, "a.db.damaged-wal", it still matches the file it belongs to. Failures
    // here do not change the result.
    for (const char *journal : {"-wal", "-shm"}) {
        std::filesystem::path from = file, to = aside;
        from += journal;
        to += journal;
        if (std::filesystem::exists(from, ec))
            std::filesystem::rename(from, to, ec);
    }
    return aside;
}

} // namespace

// On success `library` is set and `problem` is empty; otherwise `library` stays null and `problem`
// says why. `moved_aside` can be set in both cases.
LibraryOpened open_library(const std::filesystem::path &file) {
    LibraryOpened opened;
    std::error_code ec;
    // An error is not looked at here: without the folder, opening the database fails and reports
    // it.
    std::filesystem::create_directories(file.parent_path(), ec);
    // The second round is only for a damaged file that was moved aside, and it starts with an
    // empty database. Damage found again ends the loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            LibraryPtr library = open_database(file);
            // Reading belongs to the attempt, because damage may show only when the tables are
            // read.
            opened.list = read_all(*library);
            opened.library = std::move(library);
            opened.problem.clear();
            return opened;
        } catch (const Failure &failure) {
            opened.problem = problem_text(failure.code);
            if (!is_damage(failure.code) || attempt > 0)
                break;
            // The connection is closed by now: leaving the try block destroyed it, so the rename
            // does not meet a file this function still holds open.
            opened.moved_aside = move_aside(file);
            if (!opened.moved_aside)
                break;
        }
    }
    opened.list = {};
    return opened;
}

std::optional<std::string> apply_writes(Library &library, const std::vector<LibraryWrite> &writes) {
    try {
        // IMMEDIATE takes the write lock at once, so a lock held elsewhere shows before any change
        // is made. It stands outside the inner try because a failed BEGIN leaves nothing to roll
        // back.
        run(library, "BEGIN IMMEDIATE");
        try {
            for (const LibraryWrite &write : writes)
                apply_one(library, write);
            run(library, "COMMIT");
        } catch (const Failure &) {
            // Uses exec, which does not throw: SQLite may have rolled back by itself already, and
            // that error must not replace the one being passed on.
            library.exec("ROLLBACK");
            throw;
        }
    } catch (const Failure &failure) {
        return problem_text(failure.code);
    }
    return std::nullopt;
}

// Gives the complete list or the problem, never a part of the list.
std::variant<KeptList, std::string> read_list(Library &library) {
    try {
        return read_all(library);
    } catch (const Failure &failure) {
        return problem_text(failure.code);
    }
}

std::variant<KeptText, std::string> read_text(Library &library, std::uint64_t id) {
    try {
        return read_text_of(library, id);
    } catch (const Failure &failure) {
        return problem_text(failure.code);
    }
}

} // namespace parlowen
