// Fifty files in one batch through the App's frame loop, with the real probe and the real worker
// running the scripted model: every file ends Done, in the list's order, with its transcript, and
// no event of the worker goes missing.

#include "../support/test_env.h"
#include "app/app.h"
#include "app/intake.h"
#include "engine/worker.h"
#include "fixtures.h"
#include "headless_app.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

namespace parlowen {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(BatchLoad, FiftyFilesAllEndDoneInTheirOrderWithNothingLost) {
    constexpr std::size_t kFiles = 50;
    ScopedDataFolder data;
    const fs::path media = data.root() / "recordings";
    fs::create_directories(media);
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < kFiles; ++i) {
        files.push_back(media / ("take " + std::to_string(100 + i) + ".mp3"));
        fs::copy_file(fixtures::silence_mp3(1), files.back());
    }

    create_headless_context();
    App app;
    app.languages = {{"en", "English"}};
    app.models_present = {true, true};
    app.settings.skip_silence = false; // the scripted model's words come from the silence itself
    auto [probe_tx, probe_rx] = make_channel<ProbeResult>();
    app.probe_sender = std::move(probe_tx);
    app.probe_results = std::move(probe_rx);
    // The worker's events pass through the test on their way to the App, which counts them.
    auto [request_tx, request_rx] = make_channel<EngineRequest>();
    auto [event_tx, relay_rx] = make_channel<EngineEvent>();
    auto [relay_tx, event_rx] = make_channel<EngineEvent>();
    app.batch.engine_requests = std::move(request_tx);
    app.batch.engine_events = std::move(event_rx);
    std::thread worker(run_worker_with_models, std::move(request_rx), std::move(event_tx), RepaintHandle{},
                       [](ModelKind) { return fixtures::tiny_model(); });

    add_files(app, files);
    start_batch(app);
    std::vector<JobId> finished;
    std::map<JobId, int> segments;
    auto all_ended = [&] {
        for (const Job &job : app.jobs)
            if (job.status.kind == JobStatus::Kind::Waiting ||
                job.status.kind == JobStatus::Kind::Transcribing)
                return false;
        return true;
    };
    const auto give_up = std::chrono::steady_clock::now() + 300s;
    while (!all_ended() && std::chrono::steady_clock::now() < give_up) {
        while (auto event = relay_rx.try_receive()) {
            if (std::holds_alternative<EngineEvent::Finished>(event->value))
                finished.push_back(event->job_id);
            if (std::holds_alternative<EngineEvent::NewSegment>(event->value))
                ++segments[event->job_id];
            relay_tx.send(std::move(*event));
        }
        FrameInput input;
        ImGui::NewFrame();
        update_frame(app, input);
        ImGui::Render();
        std::this_thread::sleep_for(5ms);
    }
    app.batch.engine_requests = {}; // closing the requests ends the worker
    worker.join();
    ImGui::DestroyContext();

    ASSERT_EQ(app.jobs.size(), kFiles);
    std::vector<JobId> in_list_order;
    for (std::size_t i = 0; i < kFiles; ++i) {
        const Job &job = app.jobs[i];
        in_list_order.push_back(job.id);
        EXPECT_EQ(job.path, files[i]);
        EXPECT_EQ(job.status.kind, JobStatus::Kind::Done) << job.name << ": " << job.status.message;
        EXPECT_NEAR(job.duration.value_or(0), 1.0, 0.1) << job.name; // the probe's answer
        ASSERT_EQ(job.segments.size(), 1u) << job.name;
        EXPECT_EQ(job.segments[0].text, " Hello world.") << job.name;
        EXPECT_EQ(segments[job.id], 1) << job.name;
        EXPECT_EQ(job.language_code, "en") << job.name;
    }
    EXPECT_EQ(finished, in_list_order);
    EXPECT_FALSE(app.batch.running);
    EXPECT_FALSE(app.batch.current_job);
}

} // namespace
} // namespace parlowen
