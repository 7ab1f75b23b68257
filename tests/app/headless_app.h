// The App drawn without a window, for tests that drive update_frame or a panel directly.
#pragma once

#include "../support/headless_imgui.h"
#include "app/app.h"

namespace parlowen {

// The engine's ends of the App's channels, held by the test in the worker's place.
struct EngineEnds {
    Receiver<EngineRequest> requests;
    Sender<EngineEvent> events;
};

// Connects the App to the engine and probe channels; the probe's sender stays with the App.
inline EngineEnds connect_channels(App &app) {
    auto [req_tx, req_rx] = make_channel<EngineRequest>();
    auto [ev_tx, ev_rx] = make_channel<EngineEvent>();
    auto [probe_tx, probe_rx] = make_channel<ProbeResult>();
    app.batch.engine_requests = std::move(req_tx);
    app.batch.engine_events = std::move(ev_rx);
    app.probe_sender = std::move(probe_tx);
    app.probe_results = std::move(probe_rx);
    return {std::move(req_rx), std::move(ev_tx)};
}

} // namespace parlowen
