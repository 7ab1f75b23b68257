#include "model/downloader.h"

namespace parlowen {

std::string download_message(const DownloadEvent &event) {
    switch (event.kind) {
    case DownloadEvent::Kind::Downloaded: return {};
    case DownloadEvent::Kind::NetworkFailed:
        return "The download stopped. Check your internet connection and try again; it picks up where it "
               "left off.";
    case DownloadEvent::Kind::DiskFailed:
        return "Couldn't save the model to this PC: " + event.detail +
               ". Free some disk space and try again.";
    case DownloadEvent::Kind::Damaged:
        return "The downloaded model was damaged, so it was deleted. Try again to download it fresh.";
    case DownloadEvent::Kind::Stopped: return "Download stopped. Try again to pick up where it left off.";
    }
    return {};
}

} // namespace parlowen
