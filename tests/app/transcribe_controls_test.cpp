// The transcribe controls' texts: time left, card titles and the Transcribe button's label.

#include "app/transcribe_controls.h"

#include <gtest/gtest.h>

namespace parlowen {
namespace {

TEST(TimeLeft, EstimateAndItsRounding) {
    struct Case {
        TimeLeftInput input;
        const char *text;
    };
    const Case cases[] = {
        // 30 s for a quarter: 90 s left, 1.5 min rounds up.
        {{30.0, true, 250}, "About 2 min left"},
        // Too early to estimate, though progress is known.
        {{4.9, true, 300}, "Working out the time left"},
        // 0.019 is below the 0.02 floor.
        {{60.0, true, 19}, "Working out the time left"},
        {{60.0, false, 0}, "Loading the model and listening"},
        {{60.0, true, 0}, "Loading the model and listening"},
        // Not handed to the worker yet.
        {{std::nullopt, true, 500}, "Working out the time left"},
        // Half done: as long again as it took so far.
        {{49.9, true, 500}, "Less than a minute left"},
        {{50.0, true, 500}, "About 1 min left"},
        // 59.5 minutes round to a whole hour.
        {{3570.0, true, 500}, "About 1 h 0 min left"},
        {{3900.0, true, 500}, "About 1 h 5 min left"},
        // Done: nothing left.
        {{100.0, true, 1000}, "Less than a minute left"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(time_left_text(c.input), c.text)
            << "elapsed " << c.input.elapsed.value_or(-1) << " permille " << c.input.permille;
}

TEST(TimeLeft, ReadsTheJobsProgressAndStartInstant) {
    Job job;
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(time_left_text(job, now), "Loading the model and listening");
    job.started_at = now - std::chrono::seconds(30);
    job.progress->known = true;
    job.progress->permille = 250;
    EXPECT_EQ(time_left_text(job, now), "About 2 min left");
}

Job job_with(JobStatus::Kind kind) {
    Job job;
    job.status.kind = kind;
    return job;
}

TEST(ProgressCards, TitlesAndDetails) {
    using K = JobStatus::Kind;
    EXPECT_EQ(transcription_title({job_with(K::Transcribing)}), "Transcribing");
    // Two finished in an earlier batch: the third file's run.
    EXPECT_EQ(transcription_title(
                  {job_with(K::Done), job_with(K::Failed), job_with(K::Transcribing), job_with(K::Waiting)}),
              "Transcribing file 3 of 4");

    EXPECT_EQ(download_title(ModelKind::Small), "Downloading the Small model");
    EXPECT_EQ(download_title(ModelKind::Large), "Downloading the Large model");
    EXPECT_EQ(download_detail(ModelKind::Small, 12'582'912, 189'792'256), "12 of 181 MB");
    // No stated length: the expected one stands in, and the bar moves.
    EXPECT_EQ(download_detail(ModelKind::Large, 0, 0), "0 of 547 MB");
    EXPECT_FALSE(download_fraction(100, 0));
    EXPECT_FLOAT_EQ(*download_fraction(50, 200), 0.25f);
    EXPECT_FLOAT_EQ(*download_fraction(300, 200), 1.0f);
}

TEST(StartButton, LabelRules) {
    struct Case {
        bool failed;
        std::size_t waiting;
        bool present;
        const char *label;
    };
    const Case cases[] = {
        {true, 3, true, "Try again"},
        {true, 0, false, "Try again"},
        {false, 1, false, "Download model and transcribe"},
        {false, 0, false, "Transcribe"},
        {false, 0, true, "Transcribe"},
        {false, 1, true, "Transcribe"},
        {false, 3, true, "Transcribe 3 files"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(start_button_label(c.failed, c.waiting, c.present), c.label) << c.waiting;
}

TEST(StartButton, FollowsTheChosenModelsPresence) {
    App app;
    app.files.jobs = {job_with(JobStatus::Kind::Waiting), job_with(JobStatus::Kind::Done),
                      job_with(JobStatus::Kind::Waiting)};
    app.models.present = {true, false};
    EXPECT_EQ(start_button_label(app), "Transcribe 2 files");
    app.settings.model = "large";
    EXPECT_EQ(start_button_label(app), "Download model and transcribe");
    app.settings.model = "Large"; // not exactly "large": the small model
    EXPECT_EQ(start_button_label(app), "Transcribe 2 files");
}

} // namespace
} // namespace parlowen
