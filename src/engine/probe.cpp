/*
 * Opens each listed file in turn on a detached thread and sends its duration or its error under
 * the file's id, so a media error on one doesn't stop the rest.
 */
#include "engine/probe.h"

#include "engine/worker.h"
#include "platform/media.h"

#include <thread>

namespace parlowen {

void start_probe(ProbeList list, Sender<ProbeResult> sender, RepaintHandle repaint) {
    // The arguments are moved into the closure because the detached thread can outlive this call.
    std::thread([list = std::move(list), sender = std::move(sender), repaint = std::move(repaint)] {
        // An exception leaving a thread's function would end the whole process through
        // std::terminate.
        try {
            probe_files(list, sender, repaint);
        } catch (...) {
            // A probe that fails as a whole leaves the remaining files waiting without a duration.
        }
    }).detach();
}

void probe_files(const ProbeList &list, const Sender<ProbeResult> &sender, const RepaintHandle &repaint) {
    for (const auto &[id, path] : list) {
        ProbeResult result{id, std::optional<double>{}};
        if (auto failed = start_media_services()) {
            result.value = job_error_of(*failed);
        } else {
            auto opened = open_audio(path);
            if (auto *error = std::get_if<MediaError>(&opened))
                result.value = job_error_of(*error);
            else
                result.value = media_duration(*std::get<MediaReaderPtr>(opened)); // the reader closes here
        }
        // Sent before the repaint request, so that the repaint can find the result.
        sender.send(std::move(result));
        request_repaint(repaint);
    }
}

} // namespace parlowen
