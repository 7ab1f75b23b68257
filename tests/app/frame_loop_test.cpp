// The frame loop's rules, driven through update_frame with a headless Dear ImGui context and
// channels the test holds the other ends of.

#include "../support/test_env.h"
#include "app/app.h"
#include "app/batch.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace parlowen {
namespace {

class FrameLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(980, 680);
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

        auto [req_tx, req_rx] = make_channel<EngineRequest>();
        auto [ev_tx, ev_rx] = make_channel<EngineEvent>();
        auto [probe_tx, probe_rx] = make_channel<ProbeResult>();
        app.batch.engine_requests = std::move(req_tx);
        requests = std::move(req_rx);
        app.batch.engine_events = std::move(ev_rx);
        events = std::move(ev_tx);
        app.probe_sender = std::move(probe_tx);
        app.probe_results = std::move(probe_rx);
    }
    void TearDown() override { ImGui::DestroyContext(); }

    void frame(FrameInput input = {}) {
        ImGui::NewFrame();
        update_frame(app, input);
        ImGui::Render();
    }
    void add_job(JobId id, JobStatus::Kind status = JobStatus::Kind::Waiting) {
        Job job;
        job.id = id;
        job.path = "/media/" + std::to_string(id) + ".mp3";
        job.status = {status, {}};
        app.jobs.push_back(std::move(job));
        app.next_job_id = id + 1;
    }
    std::size_t requests_sent() {
        std::size_t n = 0;
        while (requests.try_receive())
            ++n;
        return n;
    }
    static FrameInput press(Shortcut s, int times = 1) {
        FrameInput in;
        in.shortcut_presses[static_cast<std::size_t>(s)] = times;
        return in;
    }

    ScopedDataFolder data;
    App app;
    Receiver<EngineRequest> requests;
    Sender<EngineEvent> events;
};

TEST_F(FrameLoop, StartIsRefusedWithoutWaitingJobsDuringAJobOrADownload) {
    app.models_present = {true, true};
    frame(press(Shortcut::Start));
    EXPECT_FALSE(app.batch.running); // nothing waiting

    add_job(0, JobStatus::Kind::Done);
    add_job(1);
    app.batch.current_job = 0;
    frame(press(Shortcut::Start));
    EXPECT_EQ(requests_sent(), 0u);

    app.batch.current_job.reset();
    app.model_download.download = DownloadSlot{};
    app.model_download.download->progress = std::make_shared<DownloadProgress>();
    frame(press(Shortcut::Start));
    EXPECT_EQ(requests_sent(), 0u);
    app.model_download.download.reset();

    frame(press(Shortcut::Start, 3)); // three presses in one frame start once
    EXPECT_TRUE(app.batch.running);
    EXPECT_EQ(app.batch.current_job, 1u);
    EXPECT_EQ(app.selected_job, 1u);
    EXPECT_EQ(requests_sent(), 1u);
}

TEST_F(FrameLoop, MissingModelStartsADownloadInsteadOfAJob) {
    app.settings.model = "large";
    app.models_present = {true, false};
    add_job(0);
    frame(press(Shortcut::Start));
    EXPECT_FALSE(app.batch.running);
    EXPECT_TRUE(app.model_download.download.has_value() || app.model_download.download_error.has_value());
    EXPECT_EQ(app.model_download.download_kind, ModelKind::Large);
    EXPECT_EQ(requests_sent(), 0u);
}

TEST_F(FrameLoop, FinishedForARemovedJobStillEndsItAndStartsTheNext) {
    app.models_present = {true, true};
    add_job(0);
    add_job(1);
    start_batch(app);
    ASSERT_EQ(app.batch.current_job, 0u);
    app.jobs.erase(app.jobs.begin()); // removed while running
    events.send({0, EngineEvent::NewSegment{{" lost", 0, 10}}});
    events.send({0, EngineEvent::Finished{{JobOutcome::Kind::Completed, {}}}});
    frame();
    EXPECT_EQ(app.batch.current_job, 1u);
    EXPECT_EQ(app.jobs[0].status.kind, JobStatus::Kind::Transcribing);
    EXPECT_EQ(requests_sent(), 2u);
}

TEST_F(FrameLoop, EventsApplyInOrderAndStopEndsTheBatch) {
    app.models_present = {true, true};
    app.settings.language = "auto";
    add_job(0);
    add_job(1);
    start_batch(app);
    EXPECT_TRUE(app.jobs[0].language_auto);
    events.send({0, EngineEvent::Started{12.5}});
    events.send({0, EngineEvent::LanguageDetected{"de"}});
    events.send({0, EngineEvent::NewSegment{{" Hallo", 0, 900}}});
    frame();
    EXPECT_EQ(app.jobs[0].duration, 12.5);
    EXPECT_EQ(app.jobs[0].language_code, "de");
    ASSERT_EQ(app.jobs[0].segments.size(), 1u);

    stop_work(app);
    EXPECT_TRUE(app.jobs[0].progress->stop.load());
    events.send({0, EngineEvent::Finished{{JobOutcome::Kind::Cancelled, {}}}});
    frame();
    EXPECT_EQ(app.jobs[0].status.kind, JobStatus::Kind::StoppedEarly);
    EXPECT_EQ(app.jobs[1].status.kind, JobStatus::Kind::Waiting); // no further job starts
    EXPECT_FALSE(app.batch.current_job);
    EXPECT_EQ(requests_sent(), 1u);
}

TEST_F(FrameLoop, DownloadEndingWithoutAStartRequestLeavesTheBatchIdle) {
    add_job(0);
    auto [tx, rx] = make_channel<DownloadEvent>();
    app.model_download.download = DownloadSlot{std::move(rx), std::make_shared<DownloadProgress>()};
    app.model_download.start_after_download = false; // Stop was pressed before the bytes were complete
    frame();
    EXPECT_TRUE(app.model_download.download.has_value()); // nothing arrived yet
    tx.send({DownloadEvent::Kind::Stopped, {}});
    frame();
    EXPECT_FALSE(app.model_download.download.has_value());
    EXPECT_FALSE(app.batch.running);
    EXPECT_EQ(app.model_download.download_error, "Download stopped. Try again to pick up where it left off.");
    EXPECT_EQ(requests_sent(), 0u);
}

TEST_F(FrameLoop, ADownloadThreadThatVanishesChangesNothing) {
    {
        auto [tx, rx] = make_channel<DownloadEvent>();
        app.model_download.download = DownloadSlot{std::move(rx), std::make_shared<DownloadProgress>()};
    } // the sender is gone without a word
    frame();
    EXPECT_TRUE(app.model_download.download.has_value());
    EXPECT_FALSE(app.model_download.download_error);
}

} // namespace
} // namespace parlowen
