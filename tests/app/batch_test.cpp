// The interface side of the worker protocol: applying a model-load failure, the skip-silence
// setting and the notice for silence that could not be skipped.

#include "../support/test_env.h"
#include "app/batch.h"

#include <gtest/gtest.h>

#include <fstream>

namespace parlowen {
namespace {

// The handler is called directly, with no worker running. In models.present, index 0 stands for
// the small model, the one the settings name, so that flag has to fall together with the file on
// disk.
TEST(EngineEventsTest, AModelThatWillNotLoadIsDeletedAndStopsTheBatch) {
    const ScopedDataFolder data;
    // An ofstream creates a file but not its folder, so the folder has to exist first. Otherwise
    // the later check that the model file is gone would pass without any deletion.
    std::filesystem::create_directories(models_folder());
    std::ofstream(model_file(ModelKind::Small)) << "lmgg";

    App app;
    auto [request_tx, request_rx] = make_channel<EngineRequest>();
    app.batch.engine_requests = std::move(request_tx);
    app.models.present = {true, false};
    app.settings.model = "small";
    Job first, second;
    // Id 1 ties three things together: this job, current_job and the event below.
    first.id = 1;
    first.status = {JobStatus::Kind::Transcribing, {}};
    second.id = 2;
    app.files.jobs = {first, second};
    app.batch.current_job = 1;
    app.batch.running = true;

    handle_engine_event(
        app, {1, EngineEvent::Finished{{JobOutcome::Kind::Error, {JobError::Kind::ModelLoadFailed, {}}}}});

    EXPECT_FALSE(std::filesystem::exists(model_file(ModelKind::Small)));
    EXPECT_FALSE(app.models.present[0]);
    EXPECT_FALSE(app.batch.running);
    EXPECT_FALSE(app.batch.current_job);
    EXPECT_EQ(app.files.jobs[0].status.kind, JobStatus::Kind::Failed);
    EXPECT_EQ(app.files.jobs[0].status.message,
              "The speech model wouldn't load, so it was removed. Press Transcribe to download it again.");
    EXPECT_EQ(app.files.jobs[1].status.kind, JobStatus::Kind::Waiting) << "the rest of the batch waits";
    EXPECT_FALSE(request_rx.try_receive()) << "no further job was started";
}

TEST(EngineEventsTest, TheRequestFollowsTheSwitchAndAKeptSilenceIsNoticed) {
    App app;
    auto [request_tx, request_rx] = make_channel<EngineRequest>();
    app.batch.engine_requests = std::move(request_tx);
    Job first, second;
    first.id = 1;
    second.id = 2;
    app.files.jobs = {first, second};
    // No job finishes between the two rounds, so the first round starts job 1 and the second job
    // 2. Each request must carry the setting as it stands when its own job starts.
    for (const bool skip : {true, false}) {
        app.settings.skip_silence = skip;
        start_next_job(app);
        const auto request = request_rx.try_receive();
        // The request is read through the optional on the next line, so a missing one has to end
        // the test here.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->skip_silence, skip);
    }
    // The event names job 2, the one started last, and carries only the reason. The handler puts
    // the sentence of the notice around it.
    handle_engine_event(app, {2, EngineEvent::SilenceKept{"the speech detector's file is missing"}});
    EXPECT_EQ(app.files.intake_notice,
              "Silence and music can't be skipped, because the speech detector's file is "
              "missing. Files are transcribed whole.");
    EXPECT_EQ(app.files.jobs[1].status.kind, JobStatus::Kind::Transcribing) << "the job goes on";
}

} // namespace
} // namespace parlowen
