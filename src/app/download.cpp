#include "app/download.h"

#include "app/batch.h"
#include "model/downloader.h"

namespace parlowen {

void start_download(App &app, ModelKind kind) {
    // The transfer itself is not connected yet: the download ends at once as a network failure.
    auto [sender, receiver] = make_channel<DownloadEvent>();
    sender.send(DownloadEvent{DownloadEvent::Kind::NetworkFailed, "not available"});
    app.model_download.start_after_download = true;
    app.model_download.download = DownloadSlot{std::move(receiver), std::make_shared<DownloadProgress>()};
    app.model_download.download_kind = kind;
    app.model_download.download_error.reset();
}

void poll_download(App &app) {
    if (!app.model_download.download)
        return;
    auto event = app.model_download.download->events.try_receive();
    if (!event)
        return; // nothing yet, or the thread went without a word: nothing changes this frame
    app.model_download.download.reset();
    if (!is_screenshot_mode(app))
        refresh_model_presence(app.models_present);
    if (event->kind != DownloadEvent::Kind::Downloaded) {
        app.model_download.start_after_download = false;
        app.model_download.download_error = download_message(*event);
    } else if (app.models_present[model_index(app.model_download.download_kind)]) {
        if (app.model_download.start_after_download) {
            app.model_download.start_after_download = false;
            app.batch.running = true;
            start_next_job(app);
        }
    } else {
        app.model_download.download_error = download_message(DownloadEvent{DownloadEvent::Kind::Damaged, {}});
    }
}

} // namespace parlowen
