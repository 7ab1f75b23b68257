// The side panel's rules: the language choices, the row actions, and the file list following the
// file that starts.

#include "../support/headless_app.h"
#include "app/panel_draw.h"
#include "app/side_panel_logic.h"

#include <gtest/gtest.h>
#include <imgui.h>
// Only to read the scroll position of the file list's window, which Dear ImGui keeps to itself.
#include <imgui_internal.h>

#include <cstring>

#include <set>

namespace parlowen {
namespace {

TEST(Languages, BuiltFromTheRecognisersTable) {
    const LanguageList list = build_language_list();
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front(), (std::pair<std::string, std::string>{"af", "Afrikaans"}));
    EXPECT_EQ(list.back(), (std::pair<std::string, std::string>{"yo", "Yoruba"}));
    std::set<std::string> codes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(codes.insert(list[i].first).second) << "repeated code " << list[i].first;
        if (i > 0) {
            EXPECT_LT(list[i - 1].second, list[i].second);
        }
    }
    EXPECT_EQ(language_name(list, "yue"), "Cantonese");
    EXPECT_EQ(language_name(list, "haw"), "Hawaiian");
    EXPECT_EQ(language_name(list, "ht"), "Haitian creole");
}

TEST(Languages, SortingCapitalisesAndDropsRepeatedCodes) {
    // Sorted by UTF-8 bytes after the first letter is upper-cased; the second "xx" follows the
    // first directly and is dropped, the full upper case of "ß" is two letters.
    const LanguageList list = sort_language_choices({{"zz", "zulu"},
                                                     {"xx", "ärmel"},
                                                     {"aa", "alpha"},
                                                     {"xx", "änder"},
                                                     {"ss", "ßtrasse"},
                                                     {"bb", "Zeta"}});
    const LanguageList want = {
        {"aa", "Alpha"}, {"ss", "SStrasse"}, {"bb", "Zeta"}, {"zz", "Zulu"}, {"xx", "Änder"}};
    EXPECT_EQ(list, want);
}

TEST(Languages, PickerText) {
    const LanguageList list = {{"en", "English"}, {"ja", "Japanese"}};
    EXPECT_EQ(language_picker_text(list, "auto"), "Detect automatically");
    EXPECT_EQ(language_picker_text(list, "ja"), "Japanese");
    // A code that is not offered shows as itself.
    EXPECT_EQ(language_picker_text(list, "tlh"), "tlh");
}

class RowActions : public ::testing::Test {
  protected:
    void SetUp() override {
        for (JobId id = 0; id < 3; ++id) {
            Job job;
            job.id = id;
            job.name = std::to_string(id) + ".mp3";
            job.status.kind = JobStatus::Kind::Done;
            app.files.jobs.push_back(std::move(job));
        }
        app.files.selected_job = 1;
        app.transcript_view.saved_file = "/notes/1.txt";
        app.transcript_view.save_error = "disk full";
        app.transcript_view.search_match = 4;
    }
    std::vector<JobId> ids() const {
        std::vector<JobId> out;
        for (const auto &job : app.files.jobs)
            out.push_back(job.id);
        return out;
    }
    App app;
};

TEST_F(RowActions, RemovingTheSelectedJobSelectsTheFirstRemaining) {
    remove_job(app, 1);
    EXPECT_EQ(ids(), (std::vector<JobId>{0, 2}));
    EXPECT_EQ(app.files.selected_job, 0u);
    EXPECT_FALSE(app.transcript_view.saved_file);

    remove_job(app, 2); // not selected: the selection stays
    EXPECT_EQ(app.files.selected_job, 0u);
    remove_job(app, 0);
    EXPECT_TRUE(app.files.jobs.empty());
    EXPECT_FALSE(app.files.selected_job);
}

TEST_F(RowActions, RemoveIsRefusedForTheRunningJob) {
    app.batch.current_job = 1;
    app.files.jobs[1].status.kind = JobStatus::Kind::Transcribing;
    remove_job(app, 1);
    EXPECT_EQ(ids(), (std::vector<JobId>{0, 1, 2}));
    EXPECT_EQ(app.transcript_view.saved_file, std::filesystem::path("/notes/1.txt"));
}

TEST_F(RowActions, TranscribeAgainResetsAFailedJobAndSelectsIt) {
    Job &job = app.files.jobs[2];
    job.status = {JobStatus::Kind::Failed, "This file has no sound to transcribe."};
    append_segment(job, Segment{" Hello there.", 0, 900});
    job.language_code = "en";
    job.started_at = std::chrono::steady_clock::now();
    job.progress->permille = 400;
    job.progress->known = true;
    job.progress->stop = true;
    const auto old_progress = job.progress;

    transcribe_again(app, 2);
    EXPECT_EQ(job.status, JobStatus{});
    EXPECT_TRUE(job.segments.empty());
    EXPECT_TRUE(job.paragraphs.empty());
    EXPECT_FALSE(job.language_code);
    EXPECT_FALSE(job.started_at);
    EXPECT_NE(job.progress, old_progress);
    EXPECT_EQ(job.progress->permille, 0u);
    EXPECT_FALSE(job.progress->known);
    EXPECT_FALSE(job.progress->stop);
    EXPECT_EQ(app.files.selected_job, 2u);
    // Another job's saved file and search position do not carry over to it.
    EXPECT_FALSE(app.transcript_view.saved_file);
    EXPECT_EQ(app.transcript_view.search_match, 0u);
    EXPECT_FALSE(app.batch.running); // nothing starts by itself
}

TEST_F(RowActions, TranscribeAgainLeavesTheRunningJobAlone) {
    app.batch.current_job = 0;
    app.files.jobs[0].status.kind = JobStatus::Kind::Transcribing;
    const auto progress = app.files.jobs[0].progress;
    transcribe_again(app, 0);
    EXPECT_EQ(app.files.jobs[0].status.kind, JobStatus::Kind::Transcribing);
    EXPECT_EQ(app.files.jobs[0].progress, progress);
    EXPECT_EQ(app.files.selected_job, 1u);
}

TEST_F(RowActions, SelectForgetsTheOtherJobsSaveState) {
    select_job(app, 1); // the same job: nothing is forgotten
    EXPECT_TRUE(app.transcript_view.saved_file);
    EXPECT_EQ(app.transcript_view.search_match, 4u);
    select_job(app, 0);
    EXPECT_EQ(app.files.selected_job, 0u);
    EXPECT_FALSE(app.transcript_view.saved_file);
    EXPECT_FALSE(app.transcript_view.save_error);
    EXPECT_EQ(app.transcript_view.search_match, 0u);
}

TEST_F(RowActions, OneActionPerFrameRemoveFirst) {
    apply_row_requests(app, {2, 0, 0});
    EXPECT_EQ(ids(), (std::vector<JobId>{0, 1}));
    EXPECT_EQ(app.files.selected_job, 1u); // the select request was not applied

    app.files.jobs[0].status.kind = JobStatus::Kind::StoppedEarly;
    apply_row_requests(app, {std::nullopt, 0, 1});
    EXPECT_EQ(app.files.jobs[0].status.kind, JobStatus::Kind::Waiting);
    EXPECT_EQ(app.files.selected_job, 0u);

    apply_row_requests(app, {std::nullopt, std::nullopt, 1});
    EXPECT_EQ(app.files.selected_job, 1u);
}

TEST(MoreOptions, TheDeleteQuestionNamesWhatIsInstalled) {
    EXPECT_EQ(delete_models_question({true, true}, 726ull * 1'048'576),
              "Delete both models (726 MB)? They download again the next time you transcribe.");
    EXPECT_EQ(delete_models_question({true, false}, 181ull * 1'048'576),
              "Delete the Small model (181 MB)? It downloads again the next time you transcribe.");
    EXPECT_EQ(delete_models_question({false, true}, 545ull * 1'048'576),
              "Delete the Large model (545 MB)? It downloads again the next time you transcribe.");
}

// A hover text 200 x 40 in a window 820 x 560, for the pointer near each edge and corner, lies
// whole inside the window, 4 points from its edges at the closest, and never covers the pointer.
TEST(HoverText, LiesInsideTheWindowWhereverThePointerIs) {
    const ImVec2 size(200, 40), display(820, 560);
    const ImVec2 pointers[] = {{10, 10},   {410, 2}, {815, 5}, {815, 280}, {818, 558},
                               {410, 555}, {3, 557}, {1, 280}, {410, 280}};
    for (const ImVec2 &mouse : pointers) {
        const ImVec2 at = hover_text_origin(mouse, size, display);
        EXPECT_GE(at.x, 4.0f) << mouse.x << "," << mouse.y;
        EXPECT_GE(at.y, 4.0f) << mouse.x << "," << mouse.y;
        EXPECT_LE(at.x + size.x, display.x - 4) << mouse.x << "," << mouse.y;
        EXPECT_LE(at.y + size.y, display.y - 4) << mouse.x << "," << mouse.y;
        const bool covers =
            mouse.x >= at.x && mouse.x <= at.x + size.x && mouse.y >= at.y && mouse.y <= at.y + size.y;
        EXPECT_FALSE(covers) << mouse.x << "," << mouse.y;
    }
    // Below the pointer where there is room, with its left edge at the pointer.
    EXPECT_EQ(hover_text_origin(ImVec2(100, 100), size, display).x, 100.0f);
    EXPECT_EQ(hover_text_origin(ImVec2(100, 100), size, display).y, 124.0f);
}

} // namespace
} // namespace parlowen

namespace parlowen {
namespace {

// The file list drawn through the frame loop without a window.
class FileList : public test::HeadlessAppTest {
  protected:
    FileList() {
        ImGui::GetIO().DeltaTime = 0.1f;
        for (JobId id = 0; id < 40; ++id) {
            Job job;
            job.id = id;
            job.name = "file " + std::to_string(id) + ".mp3";
            app.files.jobs.push_back(std::move(job));
        }
        app.files.next_job_id = 40;
        app.files.selected_job = 0;
    }
    void run(JobId id) {
        app.files.jobs[id].status.kind = JobStatus::Kind::Transcribing;
        app.batch.current_job = id;
    }
    ImGuiWindow *list() {
        for (ImGuiWindow *w : GImGui->Windows)
            if (std::strstr(w->Name, "/files_"))
                return w;
        return nullptr;
    }
    // Whether the row of job `id` lies wholly inside the list's view (rows are 52 high, 8 apart).
    bool row_in_view(JobId id) {
        const float top = static_cast<float>(id) * 60.0f;
        return top >= list()->Scroll.y && top + 52.0f <= list()->Scroll.y + list()->Size.y;
    }
};

TEST_F(FileList, AStartingFileIsScrolledIntoViewUnlessTheUserIsScrollingTheList) {
    frame();
    frame();
    ASSERT_TRUE(list());
    run(30);
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_TRUE(row_in_view(30));

    // The user scrolls back to the top (as the wheel or the scroll bar would); a file that starts
    // while the list moves is left alone.
    frame();
    list()->Scroll.y = 0.0f;
    frame();
    app.files.jobs[30].status.kind = JobStatus::Kind::Done;
    run(35);
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_EQ(list()->Scroll.y, 0.0f);

    // Once the list has rested, the next file to start is shown again.
    for (int i = 0; i < 20; ++i) // two seconds
        frame();
    app.files.jobs[35].status.kind = JobStatus::Kind::Done;
    run(38);
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_TRUE(row_in_view(38));
}

} // namespace
} // namespace parlowen
