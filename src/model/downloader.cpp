// The model download. Sections: header values, files, one attempt, the thread, messages.

#include "model/downloader.h"

#include "model/sha1.h"
#include "platform/file_lock.h"
#include "platform/output_file.h"
#include "platform/regular_file.h"
#include "util/platform_text.h"
#include "util/text_scan.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace parlowen {

namespace fs = std::filesystem;

// --- header values --------------------------------------------------------------------------

namespace {

// Header values are read only when every byte is printable ASCII or a tab.
bool printable_header_value(std::string_view value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E))
            return false;
    }
    return true;
}

// A Content-Range value's part after its unit, "bytes": "FIRST-LAST/TOTAL"; nothing for another
// unit or an unprintable value.
std::optional<std::string_view> byte_range_of(std::string_view value) {
    if (!printable_header_value(value))
        return std::nullopt;
    value = trim_blanks(value);
    if (!value.starts_with("bytes"))
        return std::nullopt;
    return trim_blanks(value.substr(5));
}

} // namespace

std::optional<std::uint64_t> parse_content_range_total(std::string_view header) {
    const auto range = byte_range_of(header);
    if (!range)
        return std::nullopt;
    const std::string_view value = *range;
    // The range before the "/" is not compared with the offset asked for: only the total counts.
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return parse_unsigned_decimal(trim_blanks(value.substr(slash + 1)));
}

std::optional<std::uint64_t> parse_content_range_start(std::string_view header) {
    const auto range = byte_range_of(header);
    if (!range)
        return std::nullopt;
    const std::string_view value = *range;
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos || dash > value.find('/'))
        return std::nullopt;
    return parse_unsigned_decimal(trim_blanks(value.substr(0, dash)));
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (!printable_header_value(value))
        return std::nullopt;
    return parse_unsigned_decimal(trim_blanks(value));
}

// --- files ----------------------------------------------------------------------------------

namespace {

// The ggml file magic 0x67676d6c as it lies on disk (little-endian).
constexpr unsigned char kGgmlMagic[4] = {0x6C, 0x6D, 0x67, 0x67};

struct ModelFiles {
    fs::path model, part, size;
};

ModelFiles files_of(ModelKind kind, const fs::path &folder) {
    const std::string name(model_info(kind).file_name);
    return {folder / name, folder / (name + ".part"), folder / (name + ".size")};
}

// Replaces the size record with the decimal digits of `length`, nothing else.
std::optional<std::string> write_size_record(const fs::path &file, std::uint64_t length) {
    auto opened = open_output_file(file, OutputMode::Replace);
    if (auto *failed = std::get_if<std::string>(&opened))
        return std::move(*failed);
    OutputFile &record = std::get<OutputFile>(opened);
    const std::string digits = std::to_string(length);
    if (auto failed = write_output(record, digits.data(), digits.size()))
        return failed;
    return close_output(record);
}

bool starts_with_magic(const fs::path &file) {
    const auto part = open_regular_file(file);
    unsigned char head[sizeof kGgmlMagic] = {};
    if (!part || read_at(*part, 0, head, sizeof head) != sizeof head)
        return false;
    return std::equal(std::begin(head), std::end(head), std::begin(kGgmlMagic));
}

// `count` bytes of `file` from `offset`; nothing unless all of them could be read.
std::optional<std::string> read_part_bytes(const fs::path &file, std::uint64_t offset, std::size_t count) {
    const auto opened = open_regular_file(file);
    std::string bytes(count, '\0');
    if (!opened || read_at(*opened, offset, bytes.data(), count) != count)
        return std::nullopt;
    return bytes;
}

// Takes the partial file's lock. The name is looked at again once the lock is held: between our
// opening it and locking it, the download that held the lock may have renamed that file into place
// or removed it, and a lock on a file the name no longer leads to guards nothing.
std::variant<FileLock, LockHeld, std::string> claim_partial_file(const fs::path &part) {
    for (int tries = 0; tries < 3; ++tries) {
        auto locked = lock_file(part);
        const auto *lock = std::get_if<FileLock>(&locked);
        if (!lock || lock_covers(*lock, part))
            return locked;
    }
    return LockHeld{}; // the name keeps changing hands: another download is at work on it
}

// Empties the partial file in place (its lock stays valid, unlike after a removal); the system's
// text on failure.
std::optional<std::string> empty_part(const fs::path &part) {
    auto opened = open_output_file(part, OutputMode::Replace);
    if (auto *failed = std::get_if<std::string>(&opened))
        return std::move(*failed);
    return close_output(std::get<OutputFile>(opened));
}

DownloadEvent event_of(DownloadEvent::Kind kind, std::string detail = {}) {
    return DownloadEvent{kind, std::move(detail)};
}

} // namespace

// --- one attempt ----------------------------------------------------------------------------

namespace {

using Kind = DownloadEvent::Kind;

// The server cannot continue the partial file: it is to be fetched again from its start.
struct StartOver {};
using Fetched = std::variant<DownloadEvent, StartOver>;

struct Attempt {
    ModelKind kind;
    const ModelFiles &files;
    DownloadProgress &progress;
    const DownloadOptions &options;
};

// A body that cannot be a sound model: both files go, so that the next try starts clean.
DownloadEvent discard(const ModelFiles &files) {
    std::error_code ec;
    fs::remove(files.part, ec);
    fs::remove(files.size, ec);
    return event_of(Kind::Damaged);
}

// The SHA-1 of the finished partial file against the published one (Damaged when they differ). The
// file is read in chunks, watching the stop flag: hundreds of megabytes take a moment.
std::optional<DownloadEvent> check_digest(const Attempt &a, std::string_view expected,
                                          std::vector<char> &buffer) {
    const auto file = open_regular_file(a.files.part);
    if (!file)
        return event_of(Kind::DiskFailed, "the downloaded file could not be read back");
    Sha1 sha;
    for (std::uint64_t at = 0;;) {
        const auto got = read_at(*file, at, buffer.data(), buffer.size());
        if (!got)
            return event_of(Kind::DiskFailed, "the downloaded file could not be read back");
        if (*got == 0)
            break;
        sha.add(buffer.data(), *got);
        at += *got;
        if (a.progress.stop.load())
            return event_of(Kind::Stopped);
    }
    if (sha.hex_digest() != expected)
        return discard(a.files);
    return std::nullopt;
}

// One request and its body, into the partial file whose lock the caller holds. With `may_resume`,
// a partial file long enough is continued; StartOver then says that the server cannot continue
// it. Without, the model is fetched from its start and StartOver never comes.
Fetched fetch(const Attempt &a, bool may_resume) {
    const ModelInfo &info = model_info(a.kind);
    const std::uint64_t limit = info.expected_length + info.tolerance;

    std::error_code ec;
    std::uint64_t have = fs::file_size(a.files.part, ec);
    if (ec)
        have = 0; // no partial file (or none we can use): start from nothing
    // A resume asks again for the last bytes the partial file holds: they must come back as they
    // are, which shows that the answer continues this file where it stops. A partial file longer
    // than any sound model is not worth continuing.
    std::optional<std::string> overlap;
    if (may_resume && have > kResumeOverlap && have <= limit)
        overlap = read_part_bytes(a.files.part, have - kResumeOverlap, kResumeOverlap);
    const std::uint64_t asked = overlap ? have - kResumeOverlap : 0;

    std::optional<HttpHeader> range;
    if (overlap)
        range = HttpHeader{"Range", "bytes=" + std::to_string(asked) + "-"};
    auto opened = http_get(a.options.base_address + std::string(info.file_name), range, a.options.http,
                           &a.progress.stop);
    if (auto *error = std::get_if<HttpError>(&opened)) {
        if (error->stopped)
            return event_of(Kind::Stopped);
        // 416: the server cannot serve the range asked for, as when the partial file is longer
        // than the model it serves now.
        if (overlap && error->detail.find("416") != std::string::npos)
            return StartOver{};
        return event_of(Kind::NetworkFailed, std::move(error->detail));
    }
    HttpStreamPtr stream = std::move(std::get<HttpStreamPtr>(opened));

    // 206 continues the partial file, but only from exactly where it was asked to; any other
    // success starts it again (a server that ignores the range costs a restart, not a failure).
    const bool ranged = http_status(*stream) == 206;
    const auto range_value = ranged ? http_header(*stream, "content-range") : std::nullopt;
    if (ranged && (!range_value || parse_content_range_start(*range_value) != asked)) {
        if (overlap)
            return StartOver{};
        return event_of(Kind::NetworkFailed, "the server sent a part of the model that was not asked for");
    }
    const bool continuing = ranged && overlap;
    std::optional<std::uint64_t> total;
    if (ranged)
        total = parse_content_range_total(*range_value);
    else if (const auto value = http_header(*stream, "content-length"))
        total = parse_content_length(*value);
    if (total && *total > limit)
        return discard(a.files); // longer than any sound model: not a byte of it is worth fetching
    if (continuing && total && *total < have)
        return StartOver{}; // the server's file is shorter than the bytes already here

    if (total) {
        a.progress.total.store(*total);
        if (auto failed = write_size_record(a.files.size, *total))
            return event_of(Kind::DiskFailed, std::move(*failed));
    }
    const std::uint64_t offset = continuing ? have : 0;
    a.progress.downloaded.store(offset);

    auto opened_part = open_output_file(a.files.part, continuing ? OutputMode::Append : OutputMode::Replace);
    if (auto *failed = std::get_if<std::string>(&opened_part))
        return event_of(Kind::DiskFailed, std::move(*failed));
    OutputFile &part = std::get<OutputFile>(opened_part);
    std::vector<char> buffer(kDownloadChunkBytes);

    if (a.progress.stop.load())
        return event_of(Kind::Stopped);
    const std::string_view repeat = continuing ? std::string_view(*overlap) : std::string_view();
    std::size_t compared = 0; // bytes of `repeat` the body has repeated so far
    std::uint64_t count = offset;
    for (;;) {
        auto read = http_read(*stream, buffer);
        if (auto *error = std::get_if<HttpError>(&read)) {
            if (error->stopped)
                return event_of(Kind::Stopped);
            return event_of(Kind::NetworkFailed, std::move(error->detail));
        }
        std::string_view piece(buffer.data(), std::get<std::size_t>(read));
        if (piece.empty())
            break;
        if (compared < repeat.size()) {
            const std::size_t n = std::min(piece.size(), repeat.size() - compared);
            if (piece.substr(0, n) != repeat.substr(compared, n))
                return StartOver{};
            compared += n;
            piece.remove_prefix(n);
        }
        // A body that runs past the longest sound model would only fill the disk.
        if (piece.size() > limit - count)
            return discard(a.files);
        if (auto failed = write_output(part, piece.data(), piece.size()))
            return event_of(Kind::DiskFailed, std::move(*failed));
        count += piece.size();
        a.progress.downloaded.store(count);
        if (a.progress.stop.load())
            return event_of(Kind::Stopped);
    }
    stream.reset();
    if (auto failed = close_output(part))
        return event_of(Kind::DiskFailed, std::move(*failed));
    if (compared < repeat.size() || (total && count != *total))
        return event_of(Kind::NetworkFailed, "the connection closed early");

    const std::uint64_t off =
        count > info.expected_length ? count - info.expected_length : info.expected_length - count;
    if (!starts_with_magic(a.files.part) || off > info.tolerance)
        return discard(a.files);
    const std::string_view digest = a.options.sha1 ? std::string_view(*a.options.sha1) : info.sha1;
    if (!digest.empty())
        if (auto failed = check_digest(a, digest, buffer))
            return std::move(*failed);
    if (!total)
        if (auto failed = write_size_record(a.files.size, count))
            return event_of(Kind::DiskFailed, std::move(*failed));
    // Still under the lock: what goes into place is exactly what was checked here.
    fs::rename(a.files.part, a.files.model, ec);
    if (ec)
        return event_of(Kind::DiskFailed, ec.message());
    return event_of(Kind::Downloaded);
}

} // namespace

DownloadEvent download_model(ModelKind kind, const fs::path &models_folder, DownloadProgress &progress,
                             const DownloadOptions &options) {
    const ModelFiles files = files_of(kind, models_folder);
    auto claimed = claim_partial_file(files.part);
    if (std::holds_alternative<LockHeld>(claimed))
        return event_of(Kind::InUse);
    if (auto *failed = std::get_if<std::string>(&claimed))
        return event_of(Kind::DiskFailed, std::move(*failed));
    const FileLock lock = std::move(std::get<FileLock>(claimed)); // held until the end of the attempt

    const Attempt attempt{kind, files, progress, options};
    Fetched fetched = fetch(attempt, true);
    if (std::holds_alternative<StartOver>(fetched)) {
        progress.total.store(0);
        progress.downloaded.store(0);
        if (auto failed = empty_part(files.part))
            return event_of(Kind::DiskFailed, std::move(*failed));
        fetched = fetch(attempt, false);
    }
    DownloadEvent event = std::get<DownloadEvent>(std::move(fetched));
    // Taking the lock made the partial file when there was none: an empty one is not left behind.
    std::error_code ec;
    if (event.kind != Kind::Downloaded && fs::is_regular_file(files.part, ec) &&
        fs::file_size(files.part, ec) == 0)
        fs::remove(files.part, ec);
    return event;
}

// --- the thread -----------------------------------------------------------------------------

namespace {

DownloadEvent download_in(ModelKind kind, const fs::path &models_folder, DownloadProgress &progress,
                          const DownloadOptions &options) {
    std::error_code ec;
    fs::create_directories(models_folder, ec);
    if (ec)
        return event_of(DownloadEvent::Kind::DiskFailed, ec.message());
    return download_model(kind, models_folder, progress, options);
}

} // namespace

void run_download(ModelKind kind, fs::path models_folder, std::shared_ptr<DownloadProgress> progress,
                  Sender<DownloadEvent> events, RepaintHandle repaint, DownloadOptions options) {
    DownloadEvent event;
    // Nothing may escape this thread: whatever goes wrong ends the download with its one event.
    try {
        event = download_in(kind, models_folder, *progress, options);
    } catch (const std::exception &e) {
        event = event_of(DownloadEvent::Kind::NetworkFailed, e.what());
    } catch (...) {
        event = event_of(DownloadEvent::Kind::NetworkFailed, "unexpected failure");
    }
    events.send(std::move(event));
    request_repaint(repaint);
}

std::optional<DownloadSlot> start_download_thread(ModelKind kind, fs::path models_folder,
                                                  RepaintHandle repaint, DownloadOptions options) {
    auto progress = std::make_shared<DownloadProgress>();
    std::error_code ec;
    const std::uint64_t have = fs::file_size(files_of(kind, models_folder).part, ec);
    progress->downloaded.store(ec ? 0 : have);
    auto [sender, receiver] = make_channel<DownloadEvent>();
    try {
        std::thread(run_download, kind, std::move(models_folder), progress, std::move(sender),
                    std::move(repaint), std::move(options))
            .detach();
    } catch (const std::system_error &) {
        return std::nullopt;
    }
    return DownloadSlot{std::move(receiver), std::move(progress)};
}

// --- messages -------------------------------------------------------------------------------

std::string download_message(const DownloadEvent &event) {
    switch (event.kind) {
    case DownloadEvent::Kind::Downloaded: return {};
    case DownloadEvent::Kind::NetworkFailed:
        return "The download stopped. Check your internet connection and try again; it picks up where it "
               "left off.";
    case DownloadEvent::Kind::DiskFailed:
        return std::string(platform_text(PlatformText::ModelSaveLeadIn)) + event.detail +
               ". Free some disk space and try again.";
    case DownloadEvent::Kind::Damaged:
        return "The downloaded model was damaged, so it was deleted. Try again to download it fresh.";
    case DownloadEvent::Kind::Stopped: return "Download stopped. Try again to pick up where it left off.";
    case DownloadEvent::Kind::InUse:
        return "Another Parlowen window is downloading this model. Try again once it has finished.";
    }
    return {};
}

} // namespace parlowen
