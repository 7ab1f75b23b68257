// The media probe over real files: one result per file, in order, and how results change jobs.

#include "../support/wait.h"
#include "app/intake.h"
#include "engine/worker.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <chrono>

namespace parlowen {
namespace {

using namespace std::chrono_literals;

// An App with its probe channel, enough for intake and probe results.
struct ProbeApp {
    ProbeApp() {
        auto [tx, rx] = make_channel<ProbeResult>();
        app.files.probe_sender = std::move(tx);
        app.files.probe_results = std::move(rx);
        app.repaint = [this] { ++repaints; };
    }
    // Waits for `n` results, in arrival order.
    std::vector<ProbeResult> receive(std::size_t n) {
        std::vector<ProbeResult> out;
        test::wait_until(
            [&] {
                while (out.size() < n) {
                    auto result = app.files.probe_results.try_receive();
                    if (!result)
                        return false;
                    out.push_back(std::move(*result));
                }
                return true;
            },
            60s, 5ms);
        return out;
    }
    App app;
    std::atomic<int> repaints{0};
};

TEST(Probe, ReportsEveryFileInOrderAndMarksOnlyWaitingJobsFailed) {
    ProbeApp p;
    add_files(p.app, {fixtures::stereo_mp3(), fixtures::video_without_sound(), fixtures::wav_header_only(),
                      fixtures::video_with_sound(), fixtures::text_named_mp3()});
    ASSERT_EQ(p.app.files.jobs.size(), 5u);
    const auto results = p.receive(5);
    ASSERT_EQ(results.size(), 5u);
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].job_id, i); // in the order of adding
    EXPECT_EQ(p.repaints.load(), 5);

    for (const auto &r : results)
        handle_probe_result(p.app, r);
    const auto &jobs = p.app.files.jobs;
    ASSERT_TRUE(jobs[0].duration);
    EXPECT_NEAR(*jobs[0].duration, 10.0, 0.1);
    EXPECT_EQ(jobs[0].status.kind, JobStatus::Kind::Waiting);
    EXPECT_EQ(jobs[1].status, (JobStatus{JobStatus::Kind::Failed, "This file has no sound to transcribe."}));
    EXPECT_EQ(jobs[2].status.kind, JobStatus::Kind::Waiting); // a header without data passes the probe
    EXPECT_FALSE(jobs[2].duration);
    ASSERT_TRUE(jobs[3].duration);
    EXPECT_NEAR(*jobs[3].duration, 5.0, 0.1);
    EXPECT_EQ(jobs[4].status,
              (JobStatus{JobStatus::Kind::Failed, job_error_text({JobError::Kind::Unreadable, {}})}));
}

TEST(Probe, ResultsForRemovedOrStartedJobsChangeNothing) {
    ProbeApp p;
    add_files(p.app, {"/nowhere/a.mp3", "/nowhere/b.mp3"});
    const auto results = p.receive(2);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<JobError>(results[1].value));

    p.app.files.jobs[1].status = {JobStatus::Kind::Transcribing, {}}; // the worker got there first
    p.app.files.jobs[1].duration = 3.0;
    p.app.files.jobs.erase(p.app.files.jobs.begin());
    const auto before = p.app.files.jobs;
    handle_probe_result(p.app, results[0]); // its job is gone
    handle_probe_result(p.app, results[1]); // a failure for a job already running
    ASSERT_EQ(p.app.files.jobs.size(), 1u);
    EXPECT_EQ(p.app.files.jobs[0].status, before[0].status);
    EXPECT_EQ(p.app.files.jobs[0].duration, 3.0);

    // A success always overwrites the duration, even with none.
    handle_probe_result(p.app, ProbeResult{1, std::optional<double>{}});
    EXPECT_FALSE(p.app.files.jobs[0].duration);
}

} // namespace
} // namespace parlowen
