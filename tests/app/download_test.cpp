// The App's side of a model download, against a real server on 127.0.0.1: Transcribe with the
// model missing, Stop while the bytes come in, and the next Transcribe resuming from the partial
// file and starting the batch by itself.

#include "../support/headless_app.h"
#include "../support/http_server.h"
#include "app/app.h"
#include "app/batch.h"
#include "app/transcribe_controls.h"
#include "engine/worker.h"
#include "fixtures.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace parlowen {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint64_t kSmallLength = 189'792'256;

class AppDownload : public test::HeadlessAppTest {
  protected:
    AppDownload() {
        Job job;
        job.id = 0;
        job.path = "/media/talk.mp3";
        app.files.jobs.push_back(std::move(job));
        app.files.next_job_id = 1;
    }

    void serve_from(const std::string &path) {
        app.model_download.options.base_address = server.url(path);
        app.model_download.options.http.test.allow_plain_http = true;
    }
    std::uint64_t downloaded() const { return app.model_download.download->progress->downloaded.load(); }

    test::TestHttpServer server;
};

TEST_F(AppDownload, StopKeepsThePartialFileAndTheNextTranscribeResumesItAndStartsTheBatch) {
    serve_from("trickle/"); // the first MiB at once, then slowly
    start_batch(app);
    ASSERT_TRUE(app.model_download.download.has_value());
    EXPECT_TRUE(app.model_download.start_after_download);
    ASSERT_TRUE(frames_until([&] { return downloaded() > (1u << 20); }));
    EXPECT_EQ(app.model_download.download->progress->total.load(), kSmallLength);

    stop_work(app);
    EXPECT_FALSE(app.model_download.start_after_download);
    ASSERT_TRUE(frames_until([&] { return !app.model_download.download; }));
    EXPECT_EQ(app.model_download.download_error, "Download stopped. Try again to pick up where it left off.");
    EXPECT_EQ(start_button_label(app), "Try again");
    EXPECT_FALSE(app.batch.running);
    EXPECT_EQ(requests_sent(), 0u);
    // The partial state: what came so far, and the announced length.
    const std::uint64_t kept = fs::file_size(part_file(ModelKind::Small));
    EXPECT_GT(kept, 1u << 20);
    EXPECT_EQ(read_file(size_file(ModelKind::Small)), std::to_string(kSmallLength));
    EXPECT_FALSE(fs::exists(model_file(ModelKind::Small)));

    // "Try again": the card starts from the bytes already there, the request asks for the rest,
    // and the batch starts once the model is in place.
    serve_from("");
    start_batch(app);
    ASSERT_TRUE(app.model_download.download.has_value());
    EXPECT_FALSE(app.model_download.download_error);
    EXPECT_GE(downloaded(), kept);
    ASSERT_TRUE(frames_until([&] { return !app.model_download.download; }));
    EXPECT_FALSE(app.model_download.download_error);
    EXPECT_TRUE(app.models.present[model_index(ModelKind::Small)]);
    EXPECT_TRUE(app.batch.running);
    EXPECT_EQ(app.batch.current_job, 0u);
    EXPECT_EQ(requests_sent(), 1u);
    // A resume asks again for the last bytes it holds, to see that the answer continues them.
    EXPECT_EQ(server.log().back(),
              "GET /ggml-small-q5_1.bin bytes=" + std::to_string(kept - kResumeOverlap) + "-");
    EXPECT_TRUE(test::holds_model_body(model_file(ModelKind::Small), kSmallLength));
    EXPECT_EQ(read_file(size_file(ModelKind::Small)), std::to_string(kSmallLength));
    EXPECT_FALSE(fs::exists(part_file(ModelKind::Small)));
}

// A download that ends in failure shows its sentence, leaves the batch idle and the files in their
// state for that end; "Try again" starts a new download.
TEST_F(AppDownload, AFailedDownloadShowsWhyAndLeavesTheBatchIdle) {
    struct Case {
        const char *path;
        const char *message;
        bool part_kept, size_record_kept;
    };
    const Case cases[] = {
        {"status-503/",
         "The download stopped. Check your internet connection and try again; it picks up where it left off.",
         false, false},
        {"short/size-1000000/",
         "The download stopped. Check your internet connection and try again; it picks up where it left off.",
         true, true},
        {"size-1000/", "The downloaded model was damaged, so it was deleted. Try again to download it fresh.",
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove_all(models_folder());
        serve_from(c.path);
        start_batch(app);
        ASSERT_TRUE(app.model_download.download.has_value());
        ASSERT_TRUE(frames_until([&] { return !app.model_download.download; }));
        EXPECT_EQ(app.model_download.download_error, c.message);
        EXPECT_EQ(start_button_label(app), "Try again");
        EXPECT_FALSE(app.model_download.start_after_download);
        EXPECT_FALSE(app.batch.running);
        EXPECT_EQ(requests_sent(), 0u);
        EXPECT_EQ(fs::exists(part_file(ModelKind::Small)), c.part_kept);
        EXPECT_EQ(fs::exists(size_file(ModelKind::Small)), c.size_record_kept);
        EXPECT_FALSE(fs::exists(model_file(ModelKind::Small)));
    }
}

// A model that passes the check at the start and is damaged afterwards: the real worker cannot
// load it, the App deletes it and keeps the rest of the batch waiting, and the next Transcribe
// downloads it again, after which the worker transcribes the waiting file.
TEST_F(AppDownload, AModelDamagedAfterTheStartIsDeletedAndTheNextTranscribeDownloadsIt) {
    test::TestHttpServer model_server(test::TestHttpServer::Scheme::Http, fixtures::tiny_model_full_length());
    fs::create_directories(models_folder());
    fs::copy_file(fixtures::tiny_model_full_length(), model_file(ModelKind::Small));
    refresh_model_presence(app.models.present);
    ASSERT_TRUE(app.models.present[model_index(ModelKind::Small)]);
    {
        // The magic and the length stay, so the presence check still passes; the header does not.
        std::fstream model(model_file(ModelKind::Small), std::ios::in | std::ios::out | std::ios::binary);
        model.seekp(4);
        model << std::string(64, '\x5a');
    }
    app.files.jobs.clear();
    for (JobId id : {0, 1}) {
        Job job;
        job.id = id;
        job.path = fixtures::speech_wav(); // speech, which the speech detector passes on
        app.files.jobs.push_back(std::move(job));
    }
    app.files.next_job_id = 2;
    std::thread worker(run_worker, std::move(requests), std::move(events), RepaintHandle{});

    start_batch(app);
    EXPECT_FALSE(app.model_download.download) << "the model looked present";
    ASSERT_TRUE(frames_until([&] { return !app.batch.running; }));
    EXPECT_EQ(app.files.jobs[0].status.kind, JobStatus::Kind::Failed);
    EXPECT_EQ(app.files.jobs[0].status.message,
              "The speech model wouldn't load, so it was removed. Press Transcribe to download it again.");
    EXPECT_EQ(app.files.jobs[1].status.kind, JobStatus::Kind::Waiting);
    EXPECT_FALSE(fs::exists(model_file(ModelKind::Small)));
    EXPECT_FALSE(app.models.present[model_index(ModelKind::Small)]);

    app.model_download.options.base_address = model_server.url();
    app.model_download.options.http.test.allow_plain_http = true;
    start_batch(app);
    ASSERT_TRUE(app.model_download.download.has_value());
    ASSERT_TRUE(frames_until([&] { return app.files.jobs[1].status.kind == JobStatus::Kind::Done; }))
        << app.files.jobs[1].status.message;
    EXPECT_EQ(model_server.log(), std::vector<std::string>{"GET /ggml-small-q5_1.bin -"});
    EXPECT_FALSE(app.files.jobs[1].segments.empty());
    EXPECT_EQ(app.files.jobs[0].status.kind, JobStatus::Kind::Failed) << "only waiting files are started";

    app.batch.engine_requests = {}; // ends the worker
    worker.join();
}

} // namespace
} // namespace parlowen
