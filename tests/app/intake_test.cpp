/*
 * Runs add_files against Apps built in memory and checks the job list, the notice and the
 * selection it leaves behind. A table drives the first test: each row gets a fresh App, its
 * earlier jobs go in by hand, then one add_files call is compared with the row. The second test
 * covers adding while a job is current. Probe results are sent into a channel that is not read
 * here, so new jobs stay Waiting.
 */
#include "app/intake.h"
#include "engine/intake.h"

#include <gtest/gtest.h>

namespace parlowen {
namespace {

struct IntakeCase {
    const char *name;
    std::vector<std::string> before; // already in the list
    std::vector<std::string> added;
    std::vector<std::string> expected_new; // names of the jobs added, in order
    std::optional<std::string> notice;
    // Left empty, the flags are not compared; otherwise there must be one for each name in
    // expected_new.
    std::vector<bool> video = {};
};

TEST(Intake, AcceptsMediaByExtensionAndReportsWhatItSkipped) {
    const IntakeCase cases[] = {
        {"one skipped", {}, {"/d/notes.txt"}, {}, "notes.txt: not an audio or video file."},
        {"some skipped",
         {},
         {"/d/a.mp3", "/d/b.docx", "/d/c.pdf"},
         {"a.mp3"},
         "Skipped 2 files that aren't audio or video."},
        {"upper-case extension", {}, {"/d/INTERVIEW.MP3"}, {"INTERVIEW.MP3"}, {}, {false}},
        {"video",
         {},
         {"/d/lecture.MKV", "/d/x.3gp", "/d/y.opus"},
         {"lecture.MKV", "x.3gp", "y.opus"},
         {},
         {true, true, false}},
        {"double extension and none",
         {},
         {"/d/archive.tar.gz", "/d/README"},
         {},
         "Skipped 2 files that aren't audio or video."},
        {"hidden file has no extension", {}, {"/d/.mp3"}, {}, ".mp3: not an audio or video file."},
        {"already listed, however written", {"/d/a.mp3"}, {"/d/a.mp3", "/d//a.mp3", "/d/./a.mp3"}, {}, {}},
        {"names compare exactly", {"/d/a.mp3"}, {"/d/A.mp3"}, {"A.mp3"}, {}},
        {"a relative path is another file", {"/d/a.mp3"}, {"d/a.mp3"}, {"a.mp3"}, {}},
        {"folders are not merged into names", {"/d/e/a.mp3"}, {"/d/e/a.mp3", "/de/a.mp3"}, {"a.mp3"}, {}},
        {"named twice in one call", {}, {"/d/b.wav", "/d/b.wav"}, {"b.wav"}, {}},
        {"invalid bytes in the skipped name",
         {},
         {"/d/n\xFFo.txt"},
         {},
         "n\uFFFDo.txt: not an audio or video file."},
    };
    for (const auto &c : cases) {
        App app;
        auto [tx, rx] = make_channel<ProbeResult>();
        app.files.probe_sender = std::move(tx);
        // A stale notice is planted so that rows without an expected one prove that add_files
        // clears it, even when it adds nothing.
        app.files.intake_notice = "an earlier notice";
        // Ids are handed out from 0, so here a job's id equals its index: with one earlier job,
        // the first new one gets id 1.
        for (const auto &p : c.before)
            app.files.jobs.push_back(new_job(app.files.next_job_id++, p));
        const std::size_t before = app.files.jobs.size();
        add_files(app, std::vector<std::filesystem::path>(c.added.begin(), c.added.end()));

        ASSERT_EQ(app.files.jobs.size() - before, c.expected_new.size()) << c.name;
        for (std::size_t i = 0; i < c.expected_new.size(); ++i) {
            const Job &job = app.files.jobs[before + i];
            EXPECT_EQ(job.name, c.expected_new[i]) << c.name;
            EXPECT_EQ(job.id, before + i) << c.name;
            EXPECT_EQ(job.status.kind, JobStatus::Kind::Waiting) << c.name;
            if (!c.video.empty()) {
                EXPECT_EQ(job.is_video, c.video[i]) << c.name;
            }
        }
        EXPECT_EQ(app.files.intake_notice, c.notice) << c.name;
        // Skipped and repeated files must not use up an id.
        EXPECT_EQ(app.files.next_job_id, app.files.jobs.size()) << c.name;
        if (!c.expected_new.empty()) {
            EXPECT_EQ(app.files.selected_job, before) << c.name; // nothing running: the first new file
        }
    }
}

// With current_job set, the selection stays on job 0 instead of moving to the first new file, as
// it does in the table above.
TEST(Intake, AddingDuringAJobKeepsTheSelection) {
    App app;
    auto [tx, rx] = make_channel<ProbeResult>();
    app.files.probe_sender = std::move(tx);
    add_files(app, {"/d/one.mp3"});
    app.batch.current_job = 0;
    app.files.selected_job = 0;
    add_files(app, {"/d/two.mp3", "/d/three.wav"});
    EXPECT_EQ(app.files.jobs.size(), 3u);
    EXPECT_EQ(app.files.selected_job, 0u);
    EXPECT_EQ(app.files.next_job_id, 3u);
}

} // namespace
} // namespace parlowen
