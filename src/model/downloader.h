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
    enum class Kind { Downloaded, NetworkFailed, DiskFailed, Damaged, Stopped };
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

// The program always downloads with the defaults; tests point them at a server of their own.
struct DownloadOptions {
    std::string base_address{kModelBaseAddress};
    HttpGetOptions http;
};

// Download thread body: creates `models_folder` (with its parents), runs download_model, and after
// a refusal with status 416 (a resume of a file that is already whole) removes the partial file
// and runs it once more. Then sends the one event and asks for a repaint. Never throws.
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
// Resumes from the partial file when it is not empty; `stop` is honoured before the first read
// and after every chunk.
DownloadEvent download_model(ModelKind kind, const std::filesystem::path &models_folder,
                             DownloadProgress &progress, const DownloadOptions &options = {});

// The whole length named by a "content-range" value, e.g. 189792256 for
// "bytes 104857600-189792255/189792256"; absent for "*", for text other than printable ASCII and
// tabs, and for anything that is not a plain unsigned decimal number after the "/".
std::optional<std::uint64_t> parse_content_range_total(std::string_view value);
// The length named by a "content-length" value, under the same rules for the bytes and the number.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The sentence for a failed download.
std::string download_message(const DownloadEvent &event);

} // namespace parlowen
