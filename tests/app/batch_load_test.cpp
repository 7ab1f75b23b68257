// Fifty files in one batch through the App's frame loop, with the real probe and the real worker
// running the scripted model: every file ends Done, in the list's order, with its transcript, and
// no event of the worker goes missing.

#include "../support/headless_app.h"
#include "app/app.h"
#include "app/intake.h"
#include "engine/worker.h"
#include "fixtures.h"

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

using BatchLoad = test::HeadlessAppTest;

TEST_F(BatchLoad, FiftyFilesAllEndDoneInTheirOrderWithNothingLost) {
    constexpr std::size_t kFiles = 50;
    const fs::path media = data.root() / "recordings";
    fs::create_directories(media);
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < kFiles; ++i) {
        files.push_back(media / ("take " + std::to_string(100 + i) + ".mp3"));
        fs::copy_file(fixtures::silence_mp3(1), files.back());
    }

    app.languages = {{"en", "English"}};
    app.models.present = {true, true};
    app.settings.skip_silence = false; // the scripted model's words come from the silence itself
    // The worker takes the App's requests; its events pass through the test on their way to the
    // App, which counts them.
    auto [event_tx, relay_rx] = make_channel<EngineEvent>();
    std::thread worker(run_worker_with_models, std::move(requests), std::move(event_tx), RepaintHandle{},
                       [](ModelKind) { return fixtures::tiny_model(); });

    add_files(app, files);
    start_batch(app);
    std::vector<JobId> finished;
    std::map<JobId, int> segments;
    auto all_ended = [&] {
        for (const Job &job : app.files.jobs)
            if (job.status.kind == JobStatus::Kind::Waiting ||
                job.status.kind == JobStatus::Kind::Transcribing)
                return false;
        return true;
    };
    auto relay = [&] {
        while (auto event = relay_rx.try_receive()) {
            if (std::holds_alternative<EngineEvent::Finished>(event->value))
                finished.push_back(event->job_id);
            if (std::holds_alternative<EngineEvent::NewSegment>(event->value))
                ++segments[event->job_id];
            events.send(std::move(*event));
        }
        return all_ended();
    };
    frames_until(relay, 300s);
    app.batch.engine_requests = {}; // closing the requests ends the worker
    worker.join();

    ASSERT_EQ(app.files.jobs.size(), kFiles);
    std::vector<JobId> in_list_order;
    for (std::size_t i = 0; i < kFiles; ++i) {
        const Job &job = app.files.jobs[i];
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
