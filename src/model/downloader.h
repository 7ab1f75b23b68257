#pragma once
// The resumable model download. The download thread sends exactly one DownloadEvent, at its end.
//
// A download fetches the kind's file into the partial download file (file name + ".part"),
// resuming from the bytes already there, records the announced length in the size record
// (file name + ".size"), checks the result and renames it to the model file. Which files remain
// after each outcome:
//   Downloaded     the model file and its size record
//   NetworkFailed  unchanged, or the partial file (and size record) so far: the next attempt resumes
//   DiskFailed     whatever was written before the failure
//   Damaged        the partial file and the size record are removed
//   Stopped        the partial file and the size record are kept
//   InUse          unchanged: another download of the kind, in this or another process, holds them
//
// One download per kind at a time, whichever process runs it: a download first takes the lock of
// the partial file and holds it until it has renamed what it checked into place. A resume asks for
// the last kResumeOverlap bytes the partial file holds again and compares them, so that an answer
// that does not continue the file where it stops is noticed before a byte of it is kept.

#include "model/catalogue.h"
#include "platform/http.h"
#include "util/channel.h"
#include "util/repaint.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace parlowen {

struct DownloadProgress {
    std::atomic<std::uint64_t> downloaded{0}; // bytes the partial file holds
    std::atomic<std::uint64_t> total{0};      // the model's whole length; 0 while unknown
    std::atomic<bool> stop{false};            // set by the GUI, read between chunks
};

struct DownloadEvent {
    enum class Kind { Downloaded, NetworkFailed, DiskFailed, Damaged, Stopped, InUse };
    Kind kind = Kind::Downloaded;
    // NetworkFailed: the failure in words, with the status number for a status failure (never
    // shown). DiskFailed: the system's description of the file error, shown inside the message.
    std::string detail;
};

// The App's view of a running download.
struct DownloadSlot {
    Receiver<DownloadEvent> events;
    std::shared_ptr<DownloadProgress> progress;
};

// Where the models come from: this address followed by the kind's file name.
inline constexpr std::string_view kModelBaseAddress =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";

// The body is read and written in pieces of this size; the progress moves once per piece.
inline constexpr std::size_t kDownloadChunkBytes = 262'144;

// A resume asks again for this many bytes before the end of the partial file, and they must come
// back as they are there. A partial file no longer than this is fetched afresh.
inline constexpr std::uint64_t kResumeOverlap = 65'536;

// The program always downloads with the defaults; tests point them at a server of their own, and
// give the digest of the body it serves.
struct DownloadOptions {
    std::string base_address{kModelBaseAddress};
    HttpGetOptions http;             // a body silent for its silence limit fails the attempt
    std::optional<std::string> sha1; // instead of the catalogue's (empty: none to check)
};

// Download thread body: creates `models_folder` (with its parents) and runs download_model. Then
// sends the one event and asks for a repaint. Never throws.
// `progress` must not be empty; the GUI sets its `downloaded` to the partial file's length before
// starting the thread.
void run_download(ModelKind kind, std::filesystem::path models_folder,
                  std::shared_ptr<DownloadProgress> progress, Sender<DownloadEvent> events,
                  RepaintHandle repaint, DownloadOptions options = {});

// GUI thread: what starting a download needs below the App. Makes the progress record, with
// `downloaded` set to the partial file's length, and the event channel, and starts run_download on
// a detached thread. Nothing when the system would not start a thread.
std::optional<DownloadSlot> start_download_thread(ModelKind kind, std::filesystem::path models_folder,
                                                  RepaintHandle repaint, DownloadOptions options = {});

// Download thread: one attempt to fetch the kind's model into `models_folder`, which must exist.
// InUse, touching nothing, when another download holds the kind's partial file. Resumes from the
// partial file when it holds more than kResumeOverlap bytes; when the server cannot continue it
// (status 416, a range other than the one asked for, overlapping bytes that differ) the partial
// file is emptied and the model fetched once more from its start. The body may not run past the
// expected length plus the tolerance (Damaged). The finished file is checked for the model file
// magic, its length and, when the catalogue (or `options`) knows one, its SHA-1.
// `stop` ends every wait within a fraction of a second, from connecting to the checksum.
DownloadEvent download_model(ModelKind kind, const std::filesystem::path &models_folder,
                             DownloadProgress &progress, const DownloadOptions &options = {});

// The whole length named by a "content-range" value, e.g. 189792256 for
// "bytes 104857600-189792255/189792256"; absent for "*", for text other than printable ASCII and
// tabs, and for anything that is not a plain unsigned decimal number after the "/".
std::optional<std::uint64_t> parse_content_range_total(std::string_view value);
// The first byte named by a "content-range" value, e.g. 104857600 for
// "bytes 104857600-189792255/189792256"; absent for "bytes */10" and under the rules above.
std::optional<std::uint64_t> parse_content_range_start(std::string_view value);
// The length named by a "content-length" value, under the same rules for the bytes and the number.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The sentence for a failed download.
std::string download_message(const DownloadEvent &event);

} // namespace parlowen
