#pragma once
// The resumable model download. The download thread sends exactly one DownloadEvent, at its end.

#include "model/catalogue.h"
#include "util/channel.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace parlowen {

struct DownloadProgress {
    std::atomic<std::uint64_t> downloaded{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> stop{false};
};

struct DownloadEvent {
    enum class Kind { Downloaded, NetworkFailed, DiskFailed, Damaged, Stopped };
    Kind kind = Kind::Downloaded;
    std::string detail; // NetworkFailed and DiskFailed only
};

// The App's view of a running download.
struct DownloadSlot {
    Receiver<DownloadEvent> events;
    std::shared_ptr<DownloadProgress> progress;
};

// The sentence for a failed download.
std::string download_message(const DownloadEvent &event);

} // namespace parlowen
