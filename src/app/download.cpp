#include "app/download.h"

#include "app/batch.h"
#include "model/downloader.h"

#include <utility>

namespace parlowen {

namespace {

// Shown when the system would not start the download's thread: nothing was fetched, and the
// window must not wait for an end that will never come.
constexpr const char *kNoThreadMessage =
    "Couldn't start the download: the computer is short of resources. Close some programs and try again.";

} // namespace

void ModelDownload::start(ModelKind kind, const std::filesystem::path &folder, RepaintHandle repaint) {
    download_kind = kind;
    download_error.reset();
    download = start_download_thread(kind, folder, std::move(repaint), options);
    start_after_download = download.has_value();
    if (!download)
        download_error = kNoThreadMessage;
}

std::optional<DownloadEvent> ModelDownload::take_end() {
    if (!download)
        return std::nullopt;
    auto event = download->events.try_receive();
    if (event) // else nothing yet, or the thread went without a word: nothing changes this frame
        download.reset();
    return event;
}

bool ModelDownload::settle(const DownloadEvent &end, bool model_in_place) {
    const bool waited = std::exchange(start_after_download, false);
    if (end.kind != DownloadEvent::Kind::Downloaded) {
        download_error = download_message(end);
        return false;
    }
    if (!model_in_place) {
        // The thread put a file in place that the presence test refuses: as good as damaged, and
        // no batch waits for a model that is not there.
        download_error = download_message(DownloadEvent{DownloadEvent::Kind::Damaged, {}});
        return false;
    }
    return waited;
}

void ModelDownload::stop() {
    start_after_download = false;
    if (download)
        download->progress->stop.store(true);
}

void start_download(App &app, ModelKind kind) {
    app.model_download.start(kind, models_folder(), app.repaint);
}

void poll_download(App &app) {
    const auto end = app.model_download.take_end();
    if (!end)
        return;
    app.outside->find_models(app.models.present);
    if (app.model_download.settle(*end, app.models.present[model_index(app.model_download.download_kind)])) {
        app.batch.running = true;
        start_next_job(app);
    }
}

} // namespace parlowen
