// The App's list kept in the library across starts: what was heard comes back, a file cut short
// waits with its text, removed files stay gone, changed and missing files are told apart, and a
// library that cannot be used leaves a working App and one notice.

#include "../support/test_env.h"
#include "../support/wait.h"
#include "app/batch.h"
#include "app/corrections_actions.h"
#include "app/intake.h"
#include "app/library_sync.h"
#include "app/side_panel_logic.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace parlowen {
namespace {

namespace fs = std::filesystem;

// The data folder and the three recordings belong to the fixture, not to a session, so they
// outlive every App made in a test. Each call of session() therefore acts as a new start of the
// program over the library the call before it left behind, and files can be changed or deleted
// between two calls.
class KeptListTest : public ::testing::Test {
  protected:
    const ScopedDataFolder data;
    const fs::path media = make_temp_folder("parlowen-kept-");
    const fs::path a = media / "a.wav", b = media / "b.wav", c = media / "c.wav";

    KeptListTest() {
        write_file(a, "first recording");
        write_file(b, "second recording");
        write_file(c, "third recording");
    }

    // One session of the App with the library: `use` runs on it, then the App closes.
    template <class Use> void session(Use use) {
        // The App is local to this call: its end is the window closing, and what the next session
        // sees can only have come through the library.
        App app;
        auto [request_tx, request_rx] = make_channel<EngineRequest>();
        app.batch.engine_requests = std::move(request_tx);
        // The receiver goes to the fixture so that `use` can read it. It replaces the one from the
        // session before, so a request read in a session was sent in that session.
        requests = std::move(request_rx);
        open_app_library(app);
        use(app);
    }
    Receiver<EngineRequest> requests; // what the session's App asked of the worker

    // Plays the worker's part with a segment exactly one second long. Calls at 0 and 1000 thus
    // meet without a gap, and a file cut short after " Cut" at 0 has its heard text end at 1000
    // ms, the point it is later resumed from.
    static void hear(App &app, JobId id, const char *text, std::int64_t at) {
        handle_engine_event(app, {id, EngineEvent::NewSegment{{text, at, at + 1000}}});
    }
    // Takes the library's answers, as frames do, until every kept text asked for has come.
    static void receive_kept_texts(App &app) {
        // Answers are taken in before the check, so the last one to arrive ends the wait. A job
        // counts only if its text is both unread and asked for: a file whose text nobody wanted
        // yet stays unread without holding up the test.
        const auto waiting = [&] {
            apply_kept_texts(app);
            for (const Job &job : app.files.jobs)
                if (job.unread_text_end_ms && std::ranges::count(app.library.asked, job.id))
                    return true;
            return false;
        };
        EXPECT_TRUE(test::wait_until([&] { return !waiting(); }, std::chrono::seconds(10)));
    }
};

// Three starts: the first closes while b is being heard, the second resumes b, and the third reads
// back the joined result.
TEST_F(KeptListTest, TheListComesBackAsItWasWithWhatWasHeard) {
    session([&](App &app) {
        add_files(app, {a, b, c});
        app.settings.language = "auto";
        app.batch.running = true;
        start_next_job(app); // a
        handle_engine_event(app, {0, EngineEvent::LanguageDetected{"de"}});
        hear(app, 0, " Eins.", 0);
        hear(app, 0, " Zwei.", 1000);
        handle_engine_event(app, {0, EngineEvent::Finished{{JobOutcome::Kind::Completed, {}}}}); // b starts
        handle_engine_event(app, {1, EngineEvent::LanguageDetected{"de"}});
        hear(app, 1, " Cut", 0); // and the window closes while b is heard
        // c held the highest id, 2. With it gone the last kept id is 1, so the next start hands
        // out 2 again, and c gets that id when it is added back.
        remove_job(app, 2);
        // The selection is kept too, and it decides which text the next start reads first: a's is
        // asked for, b's is left unread.
        select_job(app, 0);
    });
    session([&](App &app) {
        receive_kept_texts(app); // the shown file's, asked for at once
        ASSERT_EQ(app.files.jobs.size(), 2u);
        const Job &first = app.files.jobs[0], &second = app.files.jobs[1];
        EXPECT_EQ(first.path, a);
        EXPECT_EQ(first.status.kind, JobStatus::Kind::Done);
        EXPECT_EQ(first.segments, (std::vector<Segment>{{" Eins.", 0, 1000}, {" Zwei.", 1000, 2000}}));
        EXPECT_FALSE(first.paragraphs.empty()) << "shown at once";
        EXPECT_TRUE(first.language_auto);
        EXPECT_EQ(first.language_code, "de");
        EXPECT_EQ(second.path, b);
        EXPECT_EQ(second.status.kind, JobStatus::Kind::Waiting) << "cut short: waits for the next Transcribe";
        EXPECT_TRUE(second.segments.empty()) << "read only when wanted";
        EXPECT_EQ(second.unread_text_end_ms, 1000) << "with what was heard";
        EXPECT_EQ(app.files.selected_job, 0u);
        EXPECT_EQ(app.files.next_job_id, 2u) << "ids go on after the last kept one";
        EXPECT_FALSE(app.files.intake_notice);

        add_files(app, {a, c}); // a file named again is not listed twice
        ASSERT_EQ(app.files.jobs.size(), 3u);
        EXPECT_EQ(app.files.jobs[2].id, 2u);

        // The next Transcribe goes on with b from where it was cut short, in the language it was
        // heard in, and what comes adds to what was kept.
        app.batch.running = true;
        // a is Done and is passed over, so the first file still waiting is b.
        start_next_job(app);
        const auto request = requests.try_receive();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->job_id, 1u);
        // " Cut" ran from 0 to 1000 ms, so hearing resumes at 1000 and nothing before it is heard
        // twice.
        EXPECT_EQ(request->resume_ms, 1000);
        EXPECT_EQ(request->language_code, "de");
        // What is heard now may come before the kept text: it still follows it.
        hear(app, 1, " short.", 1000);
        receive_kept_texts(app);
        EXPECT_EQ(app.files.jobs[1].segments,
                  (std::vector<Segment>{{" Cut", 0, 1000}, {" short.", 1000, 2000}}));
        // The paragraphs have to be built over the kept and the new segments together, or the
        // place where they join would show as a break.
        EXPECT_EQ(app.files.jobs[1].paragraphs.size(), 1u) << "one paragraph, not two";
        handle_engine_event(app, {1, EngineEvent::Finished{{JobOutcome::Kind::Completed, {}}}});
    });
    session([&](App &app) {
        ASSERT_EQ(app.files.jobs.size(), 3u);
        // Selecting the file is what asks for its text; without this the segments would still be
        // unread.
        select_job(app, 1);
        receive_kept_texts(app);
        EXPECT_EQ(app.files.jobs[1].segments,
                  (std::vector<Segment>{{" Cut", 0, 1000}, {" short.", 1000, 2000}}));
        EXPECT_EQ(app.files.jobs[1].status.kind, JobStatus::Kind::Done);
    });
}

TEST_F(KeptListTest, CorrectionsAreKeptBesideWhatWasHeardAndGoWhenTheFileIsHeardAgain) {
    session([&](App &app) {
        add_files(app, {a});
        app.batch.running = true;
        start_next_job(app);
        hear(app, 0, " Their is a cat.", 0);
        // Starts nine seconds after the first segment's end, which puts it in a paragraph of its
        // own. The test needs two, to correct one and leave the other alone.
        hear(app, 0, " Next one.", 10'000);
        handle_engine_event(app, {0, EngineEvent::Finished{{JobOutcome::Kind::Completed, {}}}});
        start_correcting(app, 0);
        ASSERT_TRUE(app.transcript_view.edit);
        app.transcript_view.edit->text = "There is a cat.";
        finish_correcting(app, true);
    });
    session([&](App &app) {
        receive_kept_texts(app);
        const Job &job = app.files.jobs[0];
        ASSERT_EQ(job.paragraphs.size(), 2u);
        EXPECT_EQ(job.paragraphs[0].text, "There is a cat.");
        EXPECT_TRUE(job.paragraphs[0].corrected);
        // The heard words are worked out from the segments, which a correction leaves untouched;
        // that is what makes restoring them possible in a later session.
        EXPECT_EQ(heard_text(job.segments, job.paragraphs[0]), "Their is a cat.")
            << "what was heard is kept too";
        restore_heard_text(app, 0);
    });
    session([&](App &app) {
        receive_kept_texts(app);
        EXPECT_EQ(app.files.jobs[0].paragraphs[0].text, "Their is a cat.");
        // This index is a paragraph of the shown file, while the one given to transcribe_again
        // below is a file in the list.
        start_correcting(app, 1);
        app.transcript_view.edit->text = "Changed.";
        finish_correcting(app, true);
        transcribe_again(app, 0);
    });
    session([&](App &app) {
        app.batch.running = true;
        start_next_job(app);
        // Same words at the same time as the paragraph corrected to "Changed.", so a correction
        // left in the library would show up here. It is now the only segment, hence paragraph 0.
        hear(app, 0, " Next one.", 10'000);
        EXPECT_FALSE(app.files.jobs[0].paragraphs[0].corrected) << "heard again from its start";
        EXPECT_EQ(app.files.jobs[0].paragraphs[0].text, "Next one.");
    });
}

TEST_F(KeptListTest, AChangedFileStartsOverAndAMissingOneKeepsItsText) {
    session([&](App &app) {
        add_files(app, {a, b});
        app.batch.running = true;
        start_next_job(app);
        hear(app, 0, " Old words.", 0);
        handle_engine_event(app, {0, EngineEvent::Finished{{JobOutcome::Kind::Completed, {}}}});
        hear(app, 1, " Kept words.", 0);
        // b was started by a's Finished event. Cancelling it leaves a file that is stopped early
        // but has text, which must survive the recording's disappearance.
        handle_engine_event(app, {1, EngineEvent::Finished{{JobOutcome::Kind::Cancelled, {}}}});
    });
    // Path and name stay the same, so only the file itself can tell that it is no longer what was
    // heard.
    write_file(a, "another recording under the same name");
    fs::remove(b);
    session([&](App &app) {
        ASSERT_EQ(app.files.jobs.size(), 2u);
        EXPECT_EQ(app.files.jobs[0].status.kind, JobStatus::Kind::Waiting);
        EXPECT_TRUE(app.files.jobs[0].segments.empty());
        // Counts a alone: the missing b is marked in its own row instead.
        EXPECT_EQ(app.files.intake_notice,
                  "1 file changed since it was transcribed, so it will be transcribed again.");
        EXPECT_TRUE(app.files.jobs[1].missing);
        EXPECT_EQ(app.files.jobs[1].status.kind, JobStatus::Kind::StoppedEarly);
        select_job(app, 1);
        receive_kept_texts(app);
        EXPECT_EQ(app.files.jobs[1].segments.size(), 1u);
        EXPECT_EQ(row_status_text(app.files.jobs[1]), "File missing");
    });
    // The second start after the change finds a already reset, so the notice is not given again.
    session([&](App &app) { // the changed file's old text is gone for good
        ASSERT_EQ(app.files.jobs.size(), 2u);
        EXPECT_FALSE(app.files.jobs[0].unread_text_end_ms);
        EXPECT_FALSE(app.files.intake_notice);
    });
}

TEST_F(KeptListTest, ClearingTheListAsksFirstAndRemovesWhatWasKept) {
    session([&](App &app) {
        add_files(app, {a, b});
        FilesRequests clear;
        clear.ask_removing_all = true;
        apply_files_requests(app, clear);
        EXPECT_TRUE(app.files.confirm_removing_all);
        EXPECT_EQ(
            remove_all_question(app.files.jobs.size()),
            "Remove all 2 files and their transcripts from the list? The recordings themselves stay where "
            "they are.");
        apply_removing_all_answer(app, DeletionAnswer::Keep);
        EXPECT_FALSE(app.files.confirm_removing_all);
        EXPECT_EQ(app.files.jobs.size(), 2u) << "cancelled";

        // Set directly, as the way through the request was checked above.
        app.files.confirm_removing_all = true;
        app.batch.running = true;
        start_next_job(app);
        apply_removing_all_answer(app, DeletionAnswer::Delete);
        EXPECT_EQ(app.files.jobs.size(), 2u) << "not while a file is heard";
        handle_engine_event(app, {0, EngineEvent::Finished{{JobOutcome::Kind::Cancelled, {}}}});
        // The batch is put at rest by hand, with no run and no current job, so that the same
        // answer that was refused above now goes through.
        app.batch.running = false;
        app.batch.current_job.reset();

        app.files.confirm_removing_all = true;
        apply_removing_all_answer(app, DeletionAnswer::Delete);
        EXPECT_TRUE(app.files.jobs.empty());
        EXPECT_FALSE(app.files.selected_job);
    });
    session([&](App &app) { EXPECT_TRUE(app.files.jobs.empty()); });
}

#ifndef _WIN32
// Files of this process may not grow beyond their size now, as on a disk that has just filled up,
// until the object goes: writes beyond fail (EFBIG) instead of ending the process.
class FullDisk {
  public:
    // The signal is ignored before the limit drops, because SIGXFSZ by default ends the process.
    // Only the soft limit is lowered: the hard one stays, so the old value can be set again
    // without special rights.
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() { end(); }
    // May run twice, once from the test when room returns and again from the destructor; the
    // second run sets the same values.
    void end() {
        setrlimit(RLIMIT_FSIZE, &before_);
        signal(SIGXFSZ, SIG_DFL);
    }

  private:
    rlimit before_{};
};

TEST_F(KeptListTest, AFullDiskMidRunCostsNothingShownAndWhatCameIsKeptOnceItHasRoom) {
    session([&](App &app) {
        ASSERT_TRUE(app.library.writer);
        const fs::path file = data_folder() / kLibraryFileName;
        std::error_code ec;
        // The write-ahead log may not exist, in which case `ec` is set and its size counts as 0
        // below.
        const auto wal = fs::file_size(fs::path(file.string() + "-wal"), ec);
        // The limit applies to each file by itself, not to their sum, so the larger size is taken:
        // with a library of 4096 bytes and no log, no file can grow past 4096.
        FullDisk full(std::max<rlim_t>(fs::file_size(file), ec ? 0 : wal));
        add_files(app, {a});
        app.batch.running = true;
        start_next_job(app);
        hear(app, 0, " Kept in memory.", 0);
        // Problems reach the App only when they are applied, so each poll does that first, as a
        // frame would.
        const auto notice = [&] {
            apply_library_problems(app);
            return app.library.notice;
        };
        ASSERT_TRUE(test::wait_until([&] { return notice().has_value(); }, std::chrono::seconds(10)));
        // Only the beginning is compared, since the reason after it depends on the failure.
        EXPECT_EQ(notice()->rfind("Transcripts won't be kept, because ", 0), 0u) << *notice();
        EXPECT_EQ(app.files.intake_notice, app.library.notice);
        hear(app, 0, " And more.", 1000); // while the disk is full
        EXPECT_EQ(app.files.jobs[0].segments.size(), 2u) << "nothing shown is lost";
        handle_engine_event(app, {0, EngineEvent::Finished{{JobOutcome::Kind::Completed, {}}}});

        // Room again: the next attempt keeps everything that came, and the notice goes.
        full.end();
        // No new segment or event is sent here, so what came during the failure must be written
        // without one to prompt it.
        EXPECT_TRUE(test::wait_until([&] { return !notice(); }, std::chrono::seconds(10)));
        EXPECT_FALSE(app.files.intake_notice);
    });
    session([&](App &app) {
        ASSERT_EQ(app.files.jobs.size(), 1u);
        receive_kept_texts(app);
        EXPECT_EQ(app.files.jobs[0].segments.size(), 2u);
        // The Finished event also came while the disk was full, so the status has to be caught up
        // along with the segments.
        EXPECT_EQ(app.files.jobs[0].status.kind, JobStatus::Kind::Done);
    });
}
#endif

TEST_F(KeptListTest, WithoutALibraryTheAppWorksAndSaysSoOnce) {
    // With a plain file at that path the folder can't be made, so opening the library fails from
    // the start rather than midway as on a full disk.
    write_file(data_folder(), "a file where the data folder should be");
    session([&](App &app) {
        EXPECT_FALSE(app.library.writer);
        EXPECT_EQ(app.files.intake_notice,
                  "Transcripts won't be kept, because the data folder can't be written.");
        add_files(app, {a});
        EXPECT_EQ(app.files.jobs.size(), 1u);
        EXPECT_TRUE(app.files.intake_notice) << "files added do not hide it";
    });
}

} // namespace
} // namespace parlowen
