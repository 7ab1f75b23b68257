#pragma once
// The App drawn without a window, for tests that drive update_frame or a panel directly: a Dear
// ImGui context, the App's channels with the engine's ends held by the test, and a data folder of
// the test's own. Link parlowen_app.

#include "app/app.h"
#include "headless_imgui.h"
#include "test_env.h"
#include "wait.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>

namespace parlowen::test {

// The fixture: `requests` receives what the App asks of the engine (a real worker may take it
// over), `events` answers in the engine's place, and the data folder is the one LOCALAPPDATA
// names while the test runs.
class HeadlessAppTest : public ::testing::Test {
  protected:
    HeadlessAppTest() {
        create_headless_context();
        auto [request_tx, request_rx] = make_channel<EngineRequest>();
        auto [event_tx, event_rx] = make_channel<EngineEvent>();
        auto [probe_tx, probe_rx] = make_channel<ProbeResult>();
        app.batch.engine_requests = std::move(request_tx);
        app.batch.engine_events = std::move(event_rx);
        app.files.probe_sender = std::move(probe_tx); // the probe's sender stays with the App
        app.files.probe_results = std::move(probe_rx);
        requests = std::move(request_rx);
        events = std::move(event_tx);
    }
    ~HeadlessAppTest() override { ImGui::DestroyContext(); }

    // One frame of the window's loop with `input`.
    void frame(FrameInput input = {}) {
        ImGui::NewFrame();
        update_frame(app, input);
        ImGui::Render();
    }
    // Draws frames, as the window would, until `done` holds or `limit` has passed; whether it held.
    // `done` is asked after each frame.
    bool frames_until(const std::function<bool()> &done,
                      std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        return wait_until(
            [&] {
                frame();
                return done();
            },
            limit, std::chrono::milliseconds(5));
    }
    // How many requests the App sent to the engine since the last look.
    std::size_t requests_sent() {
        std::size_t n = 0;
        while (requests.try_receive())
            ++n;
        return n;
    }
    // The input of a frame in which the keys of `shortcut` were pressed `times` times.
    static FrameInput press(Shortcut shortcut, int times = 1) {
        FrameInput input;
        input.shortcut_presses[static_cast<std::size_t>(shortcut)] = times;
        return input;
    }

    ScopedDataFolder data;
    App app;
    Receiver<EngineRequest> requests;
    Sender<EngineEvent> events;
};

} // namespace parlowen::test
