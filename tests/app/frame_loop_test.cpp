// The frame loop's rules, driven through update_frame with a headless Dear ImGui context and
// channels the test holds the other ends of.

#include "../support/headless_app.h"
#include "app/app.h"
#include "app/batch.h"
#include "app/download.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <chrono>
#include <filesystem>

namespace parlowen {
namespace {

// Adds a way to queue jobs to the headless fixture. The tests set up the App's state directly, run
// frames, and then check the state and the requests that reached the engine's end of the channel.
class FrameLoop : public test::HeadlessAppTest {
  protected:
    void add_job(JobId id, JobStatus::Kind status = JobStatus::Kind::Waiting) {
        Job job;
        job.id = id;
        job.path = "/media/" + std::to_string(id) + ".mp3";
        job.status = {status, {}};
        app.files.jobs.push_back(std::move(job));
        // The next id is kept one above the job just added, so a test must add its jobs in rising
        // id order.
        app.files.next_job_id = id + 1;
    }
};

TEST_F(FrameLoop, StartIsRefusedWithoutWaitingJobsDuringAJobOrADownload) {
    // Both models are present, so a refusal below can't come from a missing model.
    app.models.present = {true, true};
    frame(press(Shortcut::Start));
    EXPECT_FALSE(app.batch.running); // nothing waiting

    add_job(0, JobStatus::Kind::Done);
    add_job(1);
    // Job 1 is waiting, so the only thing in the way of a start is that job 0 counts as the
    // current one.
    app.batch.current_job = 0;
    frame(press(Shortcut::Start));
    EXPECT_EQ(requests_sent(), 0u);

    app.batch.current_job.reset();
    // No thread runs behind this slot; its presence alone is what marks a download as under way.
    app.model_download.download = DownloadSlot{};
    app.model_download.download->progress = std::make_shared<DownloadProgress>();
    frame(press(Shortcut::Start));
    EXPECT_EQ(requests_sent(), 0u);
    app.model_download.download.reset();

    // The first press makes job 1 current, and the other two are then refused by the rule tested
    // above. The finished job 0 is passed over, and the started job also becomes the selected one.
    frame(press(Shortcut::Start, 3)); // three presses in one frame start once
    EXPECT_TRUE(app.batch.running);
    EXPECT_EQ(app.batch.current_job, 1u);
    EXPECT_EQ(app.files.selected_job, 1u);
    EXPECT_EQ(requests_sent(), 1u);
}

TEST_F(FrameLoop, ShortcutsWaitWhileTheFeedbackWindowIsOpen) {
    app.models.present = {true, true};
    add_job(0);
    app.feedback_window.feedback.kind = FeedbackState::Kind::Writing;
    frame(press(Shortcut::Start));
    EXPECT_FALSE(app.batch.running);
    EXPECT_EQ(requests_sent(), 0u);

    // Nothing but the window's state changes between the two presses, so the open window alone
    // explains the first refusal.
    app.feedback_window.feedback.kind = FeedbackState::Kind::Closed;
    frame(press(Shortcut::Start));
    EXPECT_TRUE(app.batch.running);
    EXPECT_EQ(requests_sent(), 1u);
}

// The shell keeps one FrameInput across frames: a frame uses up its presses and drops, while a
// drag over the window lasts until the shell sees it leave.
TEST_F(FrameLoop, AFrameUsesUpItsPressesWhileADragOverTheWindowLasts) {
    FrameInput input = press(Shortcut::Find);
    input.keys.escape = 1;
    input.keys.tab = 2;
    input.dropped_paths = {""};
    input.files_dragged_over = true;
    // The frame is run by hand here because the test needs to look at its own FrameInput after
    // update_frame has changed it.
    ImGui::NewFrame();
    update_frame(app, input);
    ImGui::Render();
    EXPECT_EQ(input.shortcut_presses, (std::array<int, kShortcutCount>{}));
    EXPECT_EQ(input.keys.escape + input.keys.tab, 0);
    EXPECT_TRUE(input.dropped_paths.empty());
    EXPECT_TRUE(input.files_dragged_over);
    EXPECT_TRUE(app.files_dragged_over);
}

TEST_F(FrameLoop, MissingModelStartsADownloadInsteadOfAJob) {
    // Nothing listens on this port: the download fails at once, without leaving the machine.
    app.model_download.options.base_address = "http://127.0.0.1:1/";
    app.model_download.options.http.test.allow_plain_http = true;
    // An old error is put in place to show that starting a new download clears it.
    app.model_download.download_error = "left from an earlier download";
    app.settings.model = "large";
    // The small model is present but the large one is chosen: the start must fetch the chosen
    // model and not fall back on the other.
    app.models.present = {true, false};
    add_job(0);
    frame(press(Shortcut::Start));
    EXPECT_FALSE(app.batch.running);
    ASSERT_TRUE(app.model_download.download.has_value());
    EXPECT_TRUE(app.model_download.start_after_download);
    EXPECT_FALSE(app.model_download.download_error);
    EXPECT_EQ(app.model_download.download_kind, ModelKind::Large);
    EXPECT_EQ(requests_sent(), 0u);

    // Frames have to keep running, since the download thread's end is taken in by a frame. A
    // failure also withdraws the pending start, so the waiting job stays where it is.
    ASSERT_TRUE(frames_until([&] { return !app.model_download.download; }, std::chrono::seconds(30)));
    EXPECT_FALSE(app.model_download.start_after_download);
    EXPECT_EQ(app.model_download.download_error, download_message({DownloadEvent::Kind::NetworkFailed, {}}));
    EXPECT_FALSE(app.batch.running);
    EXPECT_EQ(requests_sent(), 0u);
}

// How a download's end is taken in: the batch starts only when the model is now in place and
// nobody pressed Stop while it downloaded; every other end shows its sentence and leaves the batch
// idle.
TEST_F(FrameLoop, ADownloadsEndStartsTheBatchOnlyWhenTheModelIsInPlaceAndStillWanted) {
    using Kind = DownloadEvent::Kind;
    struct Case {
        const char *name;
        Kind kind;
        const char *detail;
        bool model_on_disk; // as the thread leaves it
        bool stop_pressed;  // during the download
        bool starts;
        const char *error; // null: none
    };
    const Case cases[] = {
        {"downloaded", Kind::Downloaded, "", true, false, true, nullptr},
        {"downloaded after a late Stop", Kind::Downloaded, "", true, true, false, nullptr},
        {"downloaded, yet not judged present", Kind::Downloaded, "", false, false, false,
         "The downloaded model was damaged, so it was deleted. Try again to download it fresh."},
        {"stopped", Kind::Stopped, "", false, true, false,
         "Download stopped. Try again to pick up where it left off."},
        {"network failure", Kind::NetworkFailed, "status 503", false, false, false,
         "The download stopped. Check your internet connection and try again; it picks up where it left "
         "off."},
        {"disk failure", Kind::DiskFailed, "No space left on device", false, false, false,
         "Couldn't save the model to this computer: No space left on device. Free some disk space and try "
         "again."},
        {"damaged", Kind::Damaged, "", false, false, false,
         "The downloaded model was damaged, so it was deleted. Try again to download it fresh."},
    };
    // All rows share one App, so each must undo what the last one left. The models folder matters
    // most: a model file left by an earlier row would make the next one count as present.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.files.jobs.clear();
        add_job(0);
        app.batch.current_job.reset();
        app.batch.running = false;
        app.models.present = {false, false};
        std::filesystem::remove_all(models_folder());
        // What start_download leaves while the thread runs.
        auto [tx, rx] = make_channel<DownloadEvent>();
        app.model_download.download = DownloadSlot{std::move(rx), std::make_shared<DownloadProgress>()};
        app.model_download.download_kind = ModelKind::Small;
        app.model_download.start_after_download = true;
        app.model_download.download_error.reset();
        if (c.stop_pressed) {
            // Stop raises the flag shared with the thread and withdraws the pending start, but
            // leaves the slot in place until the thread's last event arrives. That is why a model
            // that still completes is kept without starting the batch.
            stop_work(app);
            EXPECT_TRUE(app.model_download.download->progress->stop.load());
            EXPECT_FALSE(app.model_download.start_after_download);
        }
        if (c.model_on_disk) {
            // Sound as far as the presence test looks: the magic and the catalogue's length.
            std::filesystem::create_directories(models_folder());
            write_file(model_file(ModelKind::Small), "lmgg");
            // Growing the four-byte file fills the rest with zeros, which gives the full length
            // without writing out a whole model. The file must exist first, hence the write before
            // it.
            std::filesystem::resize_file(model_file(ModelKind::Small),
                                         model_info(ModelKind::Small).expected_length);
        }
        // The event is already in the channel when the frame begins, so a single frame is enough
        // to take in the end.
        tx.send({c.kind, c.detail});
        frame();
        EXPECT_FALSE(app.model_download.download.has_value());
        // The flag was false at the row's start, so true here means that the disk was looked at
        // again once the download ended. A Downloaded event without a usable file counts as
        // damaged.
        EXPECT_EQ(app.models.present[0], c.model_on_disk);
        EXPECT_FALSE(app.model_download.start_after_download);
        EXPECT_EQ(app.model_download.download_error,
                  c.error ? std::optional<std::string>(c.error) : std::nullopt);
        EXPECT_EQ(app.batch.running, c.starts);
        EXPECT_EQ(app.batch.current_job.has_value(), c.starts);
        // The count covers only requests since it was last asked for; otherwise the first row's
        // request would still show in the second row, which expects none.
        EXPECT_EQ(requests_sent(), c.starts ? 1u : 0u);
    }
}

TEST_F(FrameLoop, FinishedForARemovedJobStillEndsItAndStartsTheNext) {
    app.models.present = {true, true};
    add_job(0);
    add_job(1);
    start_batch(app);
    ASSERT_EQ(app.batch.current_job, 0u);
    // Job 1 now sits at index 0, so events must find their job by id and not by position. The
    // segment for job 0 has nowhere to go and is dropped, while its Finished still frees the batch
    // for the next job.
    app.files.jobs.erase(app.files.jobs.begin()); // removed while running
    events.send({0, EngineEvent::NewSegment{{" lost", 0, 10}}});
    events.send({0, EngineEvent::Finished{{JobOutcome::Kind::Completed, {}}}});
    frame();
    EXPECT_EQ(app.batch.current_job, 1u);
    EXPECT_EQ(app.files.jobs[0].status.kind, JobStatus::Kind::Transcribing);
    // One request came from start_batch and the other from the frame that took in Finished.
    EXPECT_EQ(requests_sent(), 2u);
}

TEST_F(FrameLoop, EventsApplyInOrderAndStopEndsTheBatch) {
    app.models.present = {true, true};
    // With "auto" the job is marked as such when it starts, and its language code is filled in
    // later by the engine's LanguageDetected event.
    app.settings.language = "auto";
    add_job(0);
    add_job(1);
    start_batch(app);
    EXPECT_TRUE(app.files.jobs[0].language_auto);
    events.send({0, EngineEvent::Started{12.5}});
    events.send({0, EngineEvent::LanguageDetected{"de"}});
    events.send({0, EngineEvent::NewSegment{{" Hallo", 0, 900}}});
    frame();
    EXPECT_EQ(app.files.jobs[0].duration, 12.5);
    EXPECT_EQ(app.files.jobs[0].language_code, "de");
    ASSERT_EQ(app.files.jobs[0].segments.size(), 1u);

    // Stop only raises the job's flag. The job stays current until the engine answers with
    // Finished, and the Cancelled outcome then turns it into StoppedEarly and ends the batch.
    stop_work(app);
    EXPECT_TRUE(app.files.jobs[0].progress->stop.load());
    events.send({0, EngineEvent::Finished{{JobOutcome::Kind::Cancelled, {}}}});
    frame();
    EXPECT_EQ(app.files.jobs[0].status.kind, JobStatus::Kind::StoppedEarly);
    EXPECT_EQ(app.files.jobs[1].status.kind, JobStatus::Kind::Waiting); // no further job starts
    EXPECT_FALSE(app.batch.current_job);
    EXPECT_EQ(requests_sent(), 1u);
}

TEST_F(FrameLoop, DownloadEndingWithoutAStartRequestLeavesTheBatchIdle) {
    add_job(0);
    auto [tx, rx] = make_channel<DownloadEvent>();
    app.model_download.download = DownloadSlot{std::move(rx), std::make_shared<DownloadProgress>()};
    app.model_download.start_after_download = false; // Stop was pressed before the bytes were complete
    // A frame that finds the channel empty must leave the slot alone, or a running download would
    // be forgotten before its end was known.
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
        // Leaving this scope destroys the sender, so the frame finds a closed channel with no
        // event in it. Only an event counts as a download's end, so the slot stays and no error is
        // shown.
        auto [tx, rx] = make_channel<DownloadEvent>();
        app.model_download.download = DownloadSlot{std::move(rx), std::make_shared<DownloadProgress>()};
    } // the sender is gone without a word
    frame();
    EXPECT_TRUE(app.model_download.download.has_value());
    EXPECT_FALSE(app.model_download.download_error);
}

} // namespace
} // namespace parlowen
