#include "app/download.h"

#include "app/batch.h"
#include "model/downloader.h"

namespace parlowen {

namespace {

// Shown when the system would not start the download's thread: nothing was fetched, and the
// window must not wait for an end that will never come.
constexpr const char *kNoThreadMessage =
    "Couldn't start the download: the computer is short of resources. Close some programs and try again.";

} // namespace

void start_download(App &app, ModelKind kind) {
    ModelDownload &state = app.model_download;
    state.download_kind = kind;
    state.download_error.reset();
    state.download = start_download_thread(kind, models_folder(), app.repaint, state.options);
    if (!state.download) {
        state.start_after_download = false;
        state.download_error = kNoThreadMessage;
        return;
    }
    state.start_after_download = true;
}

void poll_download(App &app) {
    if (!app.model_download.download)
        return;
    auto event = app.model_download.download->events.try_receive();
    if (!event)
        return; // nothing yet, or the thread went without a word: nothing changes this frame
    app.model_download.download.reset();
    app.outside->find_models(app.models_present);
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
        // The thread put a file in place that the presence test refuses: as good as damaged, and
        // no batch waits for a model that is not there.
        app.model_download.start_after_download = false;
        app.model_download.download_error = download_message(DownloadEvent{DownloadEvent::Kind::Damaged, {}});
    }
}

} // namespace parlowen
