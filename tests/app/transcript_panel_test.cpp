// The transcript panel on the App, driven through update_frame with a headless Dear ImGui context:
// the copy and save shortcuts, what a selection change forgets, the search field's keys, and the
// scrolling of the transcript view.

#include "../support/headless_app.h"
#include "app/app.h"
#include "app/batch.h"
#include "app/corrections_actions.h"
#include "app/intake.h"
#include "app/playback.h"
#include "app/side_panel_logic.h"
#include "app/transcript_actions.h"
#include "transcript/export.h"

#include <gtest/gtest.h>
#include <imgui.h>
// Only to read the scroll position of the transcript view's window, which Dear ImGui keeps to itself.
#include <imgui_internal.h>

#include <cstring>
#include <string>

namespace parlowen {
namespace {

namespace fs = std::filesystem;

class TranscriptPanel : public test::HeadlessAppTest {
  protected:
    TranscriptPanel() {
        ImGuiIO &io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kEnterKey;
        io.KeyMap[ImGuiKey_Escape] = kEscapeKey;
        app.models.present = {true, true};
        app.languages = {{"en", "English"}};
    }
    ~TranscriptPanel() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Enter and Escape reach Dear ImGui too, as the window shell passes them on.
    void frame(FrameInput input = {}) {
        ImGui::GetIO().KeysDown[kEnterKey] = input.keys.enter > 0;
        ImGui::GetIO().KeysDown[kEscapeKey] = input.keys.escape > 0;
        HeadlessAppTest::frame(std::move(input));
    }
    static FrameInput keys(int enter, bool shift = false, int escape = 0) {
        FrameInput in;
        in.keys = {enter, shift, escape};
        return in;
    }
    void add_job(JobId id, JobStatus::Kind status, std::vector<std::string> paragraphs, fs::path path = {}) {
        Job job;
        job.id = id;
        job.path = path.empty() ? folder / ("file " + std::to_string(id) + ".mp3") : path;
        job.name = job.path.filename().string();
        job.status.kind = status;
        std::int64_t t = 0;
        for (const std::string &text : paragraphs) {
            append_segment(job, {" " + text, t, t + 1000});
            t += 10'000; // a long pause: every text is a paragraph of its own
        }
        app.files.jobs.push_back(std::move(job));
        app.files.next_job_id = id + 1;
    }
    // The scrolling window of a job's transcript, once it was drawn.
    ImGuiWindow *view_window(JobId id) {
        const std::string name = "/transcript-" + std::to_string(id) + "_";
        for (ImGuiWindow *w : GImGui->Windows)
            if (std::strstr(w->Name, name.c_str()))
                return w;
        return nullptr;
    }

    static constexpr int kEnterKey = 13, kEscapeKey = 27;
    const fs::path folder = make_temp_folder("parlowen-panel-");
    // The Documents folder a save falls back to.
    ScopedEnvironment profile{"USERPROFILE", folder / "profile"};
};

TEST_F(TranscriptPanel, CtrlSSavesOncePerFrameBesideTheMediaAndASelectionForgetsTheNotice) {
    add_job(0, JobStatus::Kind::Done, {"A.", "B."});
    add_job(1, JobStatus::Kind::Done, {"C."});
    const Job &job = app.files.jobs[0];
    app.files.selected_job = 0;

    frame(press(Shortcut::Save, 2)); // two presses in one frame
    ASSERT_EQ(app.transcript_view.saved_file, folder / "file 0.txt");
    EXPECT_EQ(read_file(folder / "file 0.txt"), plain_text(job.paragraphs));
    EXPECT_FALSE(fs::exists(folder / "file 0 (2).txt"));

    frame(press(Shortcut::Save)); // the next frame saves again, into a new file
    EXPECT_EQ(app.transcript_view.saved_file, folder / "file 0 (2).txt");

    select_job(app, 1);
    frame();
    EXPECT_FALSE(app.transcript_view.saved_file);

    // So does a file added while nothing runs, which the list then shows.
    frame(press(Shortcut::Save));
    ASSERT_TRUE(app.transcript_view.saved_file);
    add_files(app, {folder / "added.wav"});
    EXPECT_EQ(app.files.selected_job, 2u);
    EXPECT_FALSE(app.transcript_view.saved_file);
}

TEST_F(TranscriptPanel, AFailedSaveShowsTheErrorUntilASaveSucceeds) {
    // Neither the media's folder nor Documents exists.
    add_job(0, JobStatus::Kind::StoppedEarly, {"Kept."}, folder / "gone" / "talk.m4a");
    app.files.selected_job = 0;
    frame(press(Shortcut::Save));
    EXPECT_FALSE(app.transcript_view.saved_file);
    EXPECT_EQ(app.transcript_view.save_error, "Couldn't save the file: No such file or directory.");

    fs::create_directories(folder / "profile" / "Documents");
    frame(press(Shortcut::Save));
    EXPECT_EQ(app.transcript_view.saved_file, folder / "profile" / "Documents" / "talk.txt");
    EXPECT_FALSE(app.transcript_view.save_error);
}

TEST_F(TranscriptPanel, CopyAllPutsTheTextWithoutTimesOnTheClipboardAndNothingWithoutText) {
    add_job(0, JobStatus::Kind::Done, {"A.", "B."});
    add_job(1, JobStatus::Kind::Waiting, {});
    app.files.selected_job = 0;
    frame(press(Shortcut::CopyText));
    EXPECT_STREQ(ImGui::GetClipboardText(), "A.\n\nB.");

    // A file without text: neither copy nor save does anything, and says nothing.
    app.files.selected_job = 1;
    ImGui::SetClipboardText("before");
    frame(press(Shortcut::CopyText));
    frame(press(Shortcut::Save));
    EXPECT_STREQ(ImGui::GetClipboardText(), "before");
    EXPECT_FALSE(app.transcript_view.saved_file);
    EXPECT_FALSE(app.transcript_view.save_error);
    EXPECT_FALSE(fs::exists(folder / "file 1.txt"));
}

TEST_F(TranscriptPanel, StartingAnotherFileForgetsTheShownFilesSaveStateAndSearchPosition) {
    add_job(0, JobStatus::Kind::Done, {"Old text."});
    add_job(1, JobStatus::Kind::Waiting, {});
    app.files.selected_job = 0;
    app.transcript_view.save_error = "Couldn't save the file: Disk full.";
    app.transcript_view.search_query = "text";
    app.transcript_view.search_match = 5;
    start_batch(app);
    EXPECT_EQ(app.files.selected_job, 1u);
    EXPECT_FALSE(app.transcript_view.save_error);
    EXPECT_EQ(app.transcript_view.search_match, 0u);
    EXPECT_EQ(app.transcript_view.search_query, "text"); // the query stays

    // The shown file itself starting again keeps the position, which the matches then clamp.
    app.files.jobs[1].status.kind = JobStatus::Kind::Done;
    transcribe_again(app, 0);
    app.batch.current_job.reset();
    app.transcript_view.search_match = 5;
    start_batch(app);
    EXPECT_EQ(app.files.selected_job, 0u);
    EXPECT_EQ(app.transcript_view.search_match, 5u);
}

TEST_F(TranscriptPanel, EnterUpAndDownStepOncePerFrameOnlyWhileTheSearchFieldHasTheKeyboard) {
    add_job(0, JobStatus::Kind::Done, {"a and a", "nothing", "and a"});
    app.files.selected_job = 0;
    app.transcript_view.search_query = "and";
    frame();
    frame(keys(1)); // the field does not have the keyboard
    EXPECT_EQ(app.transcript_view.search_match, 0u);

    frame(press(Shortcut::Find)); // Ctrl+F: the field takes the keyboard from the next frame
    frame();
    ASSERT_TRUE(app.transcript_view.search_field_active);
    frame(keys(3)); // three presses in one frame are one step
    EXPECT_EQ(app.transcript_view.search_match, 1u);
    EXPECT_FALSE(app.transcript_view.scroll_to_match); // the view took the request
    frame(keys(1));
    EXPECT_EQ(app.transcript_view.search_match, 0u); // two matches: round the end
    frame(keys(1, true));
    EXPECT_EQ(app.transcript_view.search_match, 1u); // Shift+Enter steps back, round the start
    frame();
    EXPECT_TRUE(app.transcript_view.search_field_active); // the field keeps the keyboard

    FrameInput down, up;
    down.keys.down = 1;
    up.keys.up = 1;
    frame(down); // Down and Up step as Enter and Shift+Enter do
    EXPECT_EQ(app.transcript_view.search_match, 0u);
    frame(up);
    EXPECT_EQ(app.transcript_view.search_match, 1u);
    EXPECT_TRUE(app.transcript_view.search_field_active);

    frame(keys(0, false, 1)); // Escape empties the query, and the field keeps the keyboard
    EXPECT_EQ(app.transcript_view.search_query, "");
    frame();
    EXPECT_EQ(app.transcript_view.search_query, "");
    frame();
    EXPECT_TRUE(app.transcript_view.search_field_active);
}

TEST_F(TranscriptPanel, TheViewFollowsTheEndWhileHeardUntilScrolledAwayAndCentresTheCurrentMatch) {
    std::vector<std::string> texts(40, "Words of a paragraph.");
    texts[10] = "The harbour at dawn.";
    add_job(0, JobStatus::Kind::Transcribing, texts);
    add_job(1, JobStatus::Kind::Done, texts);
    Job &heard = app.files.jobs[0];
    app.files.selected_job = 0;
    auto at_end = [&] {
        ImGuiWindow *w = view_window(0);
        return w && w->ScrollMax.y > 0 && w->Scroll.y == w->ScrollMax.y;
    };
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_TRUE(at_end());

    // New paragraphs keep the end in view.
    for (int i = 0; i < 5; ++i) {
        append_segment(heard, {" More words.", 500'000 + i * 10'000, 501'000 + i * 10'000});
        frame();
    }
    frame();
    EXPECT_TRUE(at_end());

    // The user scrolls up: the view stays there while the text grows.
    ImGui::GetIO().MousePos = ImVec2(700, 300);
    ImGui::GetIO().MouseWheel = 3.0f;
    frame();
    ImGui::GetIO().MouseWheel = 0.0f;
    const float scrolled = view_window(0)->Scroll.y;
    EXPECT_LT(scrolled, view_window(0)->ScrollMax.y);
    append_segment(heard, {" Even more.", 900'000, 901'000});
    frame();
    frame();
    EXPECT_EQ(view_window(0)->Scroll.y, scrolled);

    // Another file has a position of its own, and coming back finds this one's.
    select_job(app, 1);
    frame();
    frame();
    select_job(app, 0);
    frame();
    EXPECT_EQ(view_window(0)->Scroll.y, scrolled);

    // A search with a match: the view centres its paragraph and no longer follows the end.
    app.transcript_view.search_query = "harbour";
    app.transcript_view.scroll_to_match = true;
    frame();
    frame();
    ImGuiWindow *w = view_window(0);
    EXPECT_FALSE(app.transcript_view.scroll_to_match);
    const float row_top = app.transcript_view.layout.tops[10];
    const float row_middle = (row_top + app.transcript_view.layout.tops[11] - 10) / 2;
    EXPECT_NEAR(w->Scroll.y + w->Size.y / 2, row_middle, 1.0f);
    append_segment(heard, {" The end.", 990'000, 991'000});
    frame();
    frame();
    EXPECT_NEAR(w->Scroll.y + w->Size.y / 2, row_middle, 1.0f);
}

TEST_F(TranscriptPanel, TheKeysScrollTheTranscriptWithTheFocusAndADragCopiesTextAcrossParagraphs) {
    ImGuiIO &io = ImGui::GetIO();
    constexpr int kPageDown = 100, kEnd = 101, kHome = 102, kDown = 103, kC = 104;
    io.KeyMap[ImGuiKey_PageDown] = kPageDown;
    io.KeyMap[ImGuiKey_End] = kEnd;
    io.KeyMap[ImGuiKey_Home] = kHome;
    io.KeyMap[ImGuiKey_DownArrow] = kDown;
    io.KeyMap[ImGuiKey_C] = kC;
    std::vector<std::string> texts(40, "Words of a paragraph.");
    texts[0] = "First words.";
    texts[1] = "Second one.";
    add_job(0, JobStatus::Kind::Done, texts);
    app.files.selected_job = 0;
    frame();
    frame();
    ImGuiWindow *w = view_window(0);
    ASSERT_TRUE(w);
    auto tap = [&](int key) {
        io.KeysDown[key] = true;
        frame();
        io.KeysDown[key] = false;
        frame();
    };
    tap(kPageDown); // the focus is elsewhere
    EXPECT_EQ(w->Scroll.y, 0.0f);

    // A click in the text puts the focus there.
    // Beside the first line, past its time (a click on which would play) and left of its text.
    const ImVec2 left(w->Pos.x + 60, w->Pos.y + 8 + 11);
    io.MousePos = left;
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    tap(kPageDown);
    EXPECT_NEAR(w->Scroll.y, w->Size.y - 23, 0.5f);
    tap(kDown);
    EXPECT_NEAR(w->Scroll.y, w->Size.y, 0.5f);
    tap(kEnd);
    EXPECT_GT(w->ScrollMax.y, 0.0f);
    EXPECT_EQ(w->Scroll.y, w->ScrollMax.y);
    tap(kHome);
    EXPECT_EQ(w->Scroll.y, 0.0f);

    // From the start of the first line to past the end of the second paragraph's line.
    io.MousePos = left;
    io.MouseDown[0] = true;
    frame();
    io.MousePos = ImVec2(w->Pos.x + w->Size.x - 30, w->Pos.y + 8 + 33 + 11);
    frame();
    io.MouseDown[0] = false;
    frame();
    ImGui::SetClipboardText("before");
    io.KeyCtrl = true;
    tap(kC);
    io.KeyCtrl = false;
    EXPECT_STREQ(ImGui::GetClipboardText(), "First words.\n\nSecond one.");
}

TEST_F(TranscriptPanel, ADoubleClickCorrectsAParagraphInPlaceWhichUndoTakesBackAndEveryExportUses) {
    ImGuiIO &io = ImGui::GetIO();
    constexpr int kA = 105;
    io.KeyMap[ImGuiKey_A] = kA;
    add_job(0, JobStatus::Kind::Done, {"Their is a cat.", "The dog slept."});
    app.files.selected_job = 0;
    frame();
    frame();
    ImGuiWindow *w = view_window(0);
    ASSERT_TRUE(w);
    const ImVec2 first_line(w->Pos.x + w->Size.x / 2, w->Pos.y + 8 + 11);
    auto click = [&](ImVec2 at) {
        io.MousePos = at;
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    };
    auto type = [&](const char *text) {
        io.AddInputCharactersUTF8(text);
        frame();
    };
    // The field takes the keyboard a frame or two after it opens; then all its text is selected.
    auto select_all = [&] {
        ASSERT_TRUE(frames_until([&] { return io.WantTextInput; }, std::chrono::seconds(5)));
        io.KeyCtrl = true;
        io.KeysDown[kA] = true;
        frame();
        io.KeysDown[kA] = false;
        io.KeyCtrl = false;
        frame();
    };

    // A double click opens the paragraph in a field that has the keyboard; Escape drops what was typed.
    click(first_line);
    click(first_line);
    ASSERT_TRUE(app.transcript_view.edit);
    select_all();
    type("Dropped words.");
    frame(keys(0, false, 1));
    frame();
    EXPECT_FALSE(app.transcript_view.edit);
    const Job &job = app.files.jobs[0];
    EXPECT_EQ(job.paragraphs[0].text, "Their is a cat.");

    // Typed again and kept by a click elsewhere: the paragraph shows it, marked, and the copy, the
    // search and the subtitles use it, within the paragraph's time.
    click(first_line);
    click(first_line);
    ASSERT_TRUE(app.transcript_view.edit) << "opened again";
    select_all();
    type("There is a cat.");
    click(ImVec2(w->Pos.x + w->Size.x / 2, w->Pos.y + w->Size.y - 5));
    EXPECT_FALSE(app.transcript_view.edit);
    EXPECT_EQ(job.paragraphs[0].text, "There is a cat.");
    EXPECT_TRUE(job.paragraphs[0].corrected);
    EXPECT_EQ(copy_all_text(job.paragraphs), "There is a cat.\n\nThe dog slept.");
    EXPECT_EQ(
        export_text(ExportFormat::Srt, job).find("1\r\n00:00:00,000 --> 00:00:01,000\r\nThere is a cat.\r\n"),
        0u);
    app.transcript_view.search_query = "there";
    frame();
    EXPECT_EQ(shown_matches(app).size(), 1u);

    // Ctrl+Z takes it back, Ctrl+Shift+Z does it again.
    frame(press(Shortcut::Undo));
    EXPECT_EQ(job.paragraphs[0].text, "Their is a cat.");
    EXPECT_FALSE(job.paragraphs[0].corrected);
    frame(press(Shortcut::Redo));
    EXPECT_EQ(job.paragraphs[0].text, "There is a cat.");

    // Enter on the transcript corrects the current paragraph: the one last clicked.
    click(ImVec2(first_line.x, first_line.y + 33));
    frame(keys(1));
    ASSERT_TRUE(app.transcript_view.edit);
    EXPECT_EQ(app.transcript_view.edit->text, "The dog slept.");
    // Ctrl+Enter keeps the correction, and starts nothing.
    select_all();
    type("The dog slept soundly.");
    frame(press(Shortcut::Start));
    EXPECT_FALSE(app.transcript_view.edit);
    EXPECT_EQ(job.paragraphs[1].text, "The dog slept soundly.");
    EXPECT_EQ(requests_sent(), 0u);
}

TEST_F(TranscriptPanel, TheParagraphStillGrowingCannotBeCorrected) {
    add_job(0, JobStatus::Kind::Transcribing, {"First part.", "Still coming"});
    const Job &job = app.files.jobs[0];
    EXPECT_TRUE(can_correct(job, 0));
    EXPECT_FALSE(can_correct(job, 1)) << "the last paragraph of a file being heard may grow";
    EXPECT_FALSE(can_correct(job, 2));
    app.files.selected_job = 0;
    start_correcting(app, 1);
    EXPECT_FALSE(app.transcript_view.edit);
    app.files.jobs[0].status.kind = JobStatus::Kind::Done;
    EXPECT_TRUE(can_correct(job, 1));
}

TEST_F(TranscriptPanel, SoundThatCannotBePlayedIsSaidOnceAndLeavesTheRestWorking) {
    // A file whose sound cannot be decoded: the toolbar says so while it is shown.
    write_file(folder / "notes.mp3", "these are words, not sound");
    add_job(0, JobStatus::Kind::Done, {"Some words."}, folder / "notes.mp3");
    app.files.selected_job = 0;
    {
        const ScopedEnvironment disk("SDL_AUDIODRIVER", "disk");
        const ScopedEnvironment out("SDL_DISKAUDIOFILE", folder / "played.raw");
        play_shown_file(app, 0);
        ASSERT_TRUE(app.playback.player);
        EXPECT_TRUE(frames_until([&] { return playback_of(app, app.files.jobs[0]).unplayable; },
                                 std::chrono::seconds(10)));
        EXPECT_FALSE(app.files.intake_notice) << "said in the toolbar, not the notice line";
    }
    // No sound device at all: one line in the notice, and the transcript works on.
    app.playback.player.reset();
    add_job(1, JobStatus::Kind::Done, {"More words."});
    write_file(app.files.jobs[1].path, "also not sound, but no device is reached to find out");
    app.files.selected_job = 1;
    const ScopedEnvironment none("SDL_AUDIODRIVER", "no-such-driver");
    frame(press(Shortcut::PlayPause));
    EXPECT_TRUE(frames_until([&] { return app.files.intake_notice.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(app.files.intake_notice->rfind("Sound can't be played: ", 0), 0u) << *app.files.intake_notice;
    frame(press(Shortcut::CopyText));
    EXPECT_STREQ(ImGui::GetClipboardText(), "More words.");
}

} // namespace
} // namespace parlowen
