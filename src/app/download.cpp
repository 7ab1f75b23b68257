#include "app/download.h"

#include "app/batch.h"
#include "model/downloader.h"

namespace parlowen {

void start_download(App &app, ModelKind kind) {
    // The transfer itself is not connected yet: the download ends at once as a network failure.
    auto [sender, receiver] = make_channel<DownloadEvent>();
    sender.send(DownloadEvent{DownloadEvent::Kind::NetworkFailed, "not available"});
    app.start_after_download = true;
    app.download = DownloadSlot{std::move(receiver), std::make_shared<DownloadProgress>()};
    app.download_kind = kind;
    app.download_error.reset();
}

void poll_download(App &app) {
    if (!app.download)
        return;
    auto event = app.download->events.try_receive();
    if (!event)
        return; // nothing yet, or the thread went without a word: nothing changes this frame
    app.download.reset();
    if (!is_screenshot_mode(app))
        refresh_model_presence(app.models_present);
    if (event->kind != DownloadEvent::Kind::Downloaded) {
        app.start_after_download = false;
        app.download_error = download_message(*event);
    } else if (app.models_present[model_index(app.download_kind)]) {
        if (app.start_after_download) {
            app.start_after_download = false;
            app.running = true;
            start_next_job(app);
        }
    } else {
        app.download_error = download_message(DownloadEvent{DownloadEvent::Kind::Damaged, {}});
    }
}

} // namespace parlowen
