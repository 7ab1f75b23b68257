// The feedback window's rules and the footer's two actions; then the window itself, drawn with a
// headless Dear ImGui context and driven by keys, characters and clicks.

#include "../support/headless_imgui.h"
#include "../support/test_env.h"
#include "app/feedback_send.h"
#include "app/footer_bar.h"
#include "app/panels.h"
#include "shots/shots.h"
#include "theme/look.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

namespace parlowen {
namespace {

using Kind = FeedbackState::Kind;

// The result is the window less 80, held between 240 and 380. A window of 1000 would give 920 and
// is capped at 380; one of 300 would give 220 and is raised to 240. The windows of 320 and 460
// land exactly on the two bounds.
TEST(FeedbackWindow, ContentWidthIsTheMainWindowLess80WithinItsBounds) {
    const struct {
        float window, content;
    } cases[] = {{400, 320}, {1000, 380}, {300, 240}, {320, 240}, {460, 380}};
    for (const auto &c : cases)
        EXPECT_EQ(feedback_content_width(c.window), c.content) << c.window;
}

// An App in `kind` with `note`; a Sending state waits on a channel whose sender the App keeps.
struct FeedbackApp {
    // Sets the state directly instead of going through the link, so a test can begin in any kind,
    // with an error already showing if it wants one.
    FeedbackApp(Kind kind, std::string note, std::optional<std::string> error = std::nullopt) {
        app.feedback_window.feedback_texts = default_feedback_texts();
        app.feedback_window.feedback_note = std::move(note);
        app.feedback_window.feedback.kind = kind;
        app.feedback_window.feedback.error = std::move(error);
        // The sender moves into the member because tx ends with this block, which would leave the
        // receiver without a sender. Nothing is ever sent on it, so no result arrives to end the
        // Sending state during a test.
        if (kind == Kind::Sending) {
            auto [tx, rx] = make_channel<FeedbackResult>();
            sender = std::move(tx);
            app.feedback_window.feedback.results = std::move(rx);
        }
    }
    const FeedbackState &state() const { return app.feedback_window.feedback; }
    const std::string &note() const { return app.feedback_window.feedback_note; }
    App app;
    Sender<FeedbackResult> sender;
};

TEST(FeedbackWindow, SendActsOnlyWhileWritingANoteWithText) {
    const struct {
        Kind kind;
        const char *note;
        bool active;
    } cases[] = {
        {Kind::Writing, "", false},
        {Kind::Writing, "  \n \n\t", false},
        {Kind::Writing, "\u3000\u00A0\u2029", false}, // Unicode white space too
        {Kind::Writing, " x ", true},
        {Kind::Sending, "x", false},
        {Kind::Sent, "x", false},
    };
    for (const auto &c : cases) {
        FeedbackApp f(c.kind, c.note);
        EXPECT_EQ(feedback_send_active(f.app.feedback_window), c.active) << c.note;
    }
    // A send requested for a note of spaces and line breaks does nothing.
    FeedbackApp blank(Kind::Writing, " \n ");
    // The first flag asks for a send, the second for closing. The request is applied without going
    // through the button, so the handler itself has to turn down the blank note.
    apply_feedback_requests(blank.app, {true, false});
    EXPECT_EQ(blank.state().kind, Kind::Writing);
    EXPECT_FALSE(blank.state().error);
}

TEST(FeedbackWindow, LinkAndCloseFollowTheStateRules) {
    enum class Action { Link, Close, Send };
    // Three rules run through the rows. The note is emptied only on leaving Sent, by the link or
    // by Close. An error goes when the window closes and stays when the action does nothing. While
    // sending, neither the link nor closing changes anything.
    const struct {
        const char *name;
        Kind from;
        std::optional<std::string> error;
        bool shots;
        Action action;
        Kind to;
        const char *note;
        bool error_after;
    } cases[] = {
        {"link opens the editor on the note",
         Kind::Closed,
         {},
         false,
         Action::Link,
         Kind::Writing,
         "idea",
         false},
        {"link after a send opens a blank note",
         Kind::Sent,
         {},
         false,
         Action::Link,
         Kind::Writing,
         "",
         false},
        {"link while writing does nothing", Kind::Writing, "failed", false, Action::Link, Kind::Writing,
         "idea", true},
        {"link while sending does nothing",
         Kind::Sending,
         {},
         false,
         Action::Link,
         Kind::Sending,
         "idea",
         false},
        {"Cancel keeps the note", Kind::Writing, "failed", false, Action::Close, Kind::Closed, "idea", false},
        {"Close after a send empties it", Kind::Sent, {}, false, Action::Close, Kind::Closed, "", false},
        {"no closing while sending", Kind::Sending, {}, false, Action::Close, Kind::Sending, "idea", false},
        {"screenshot mode: thanks at once", Kind::Writing, {}, true, Action::Send, Kind::Sent, "idea", false},
    };
    for (const auto &c : cases) {
        // Each row gets a fresh App holding the note "idea", so an empty note afterwards can only
        // come from the action.
        FeedbackApp f(c.from, "idea", c.error);
        if (c.shots)
            f.app.outside = shots_outside();
        switch (c.action) {
        case Action::Link: open_feedback_window(f.app); break;
        case Action::Close: apply_feedback_requests(f.app, {false, true}); break;
        case Action::Send: apply_feedback_requests(f.app, {true, false}); break;
        }
        EXPECT_EQ(f.state().kind, c.to) << c.name;
        EXPECT_EQ(f.note(), c.note) << c.name;
        // Only the presence of an error is compared, not its wording.
        EXPECT_EQ(f.state().error.has_value(), c.error_after) << c.name;
    }
}

TEST(FeedbackWindow, AnEditBeyondTheLimitLosesOnlyWhatItPutIn) {
    // The cut ends at the cursor, where the new text went in, and reaches back over the excess.
    // "abXYZc" is 2 over a limit of 4 with the cursor at 5, so bytes 3 and 4 go and "abXc"
    // remains. The limit counts characters, while cursor, offset and length count bytes: the four
    // characters of the accented row are one too many, and dropping the last takes 2 bytes from
    // offset 5.
    const struct {
        const char *name;
        std::string text;
        std::size_t cursor, limit;
        TextCut cut;
    } cases[] = {
        {"within the limit", "abc", 3, 3, {0, 0}},
        {"typed at the end", "abcd", 4, 3, {3, 1}},
        {"pasted in the middle", "abXYZc", 5, 4, {3, 2}},
        {"whole characters", "a\u00F1\u00E9\u00FC", 7, 3, {5, 2}},
        {"the real limit", std::string(2001, 'x'), 1000, kFeedbackNoteLimit, {999, 1}},
    };
    for (const auto &c : cases) {
        const TextCut cut = note_overflow(c.text, c.cursor, c.limit);
        EXPECT_EQ(cut.offset, c.cut.offset) << c.name;
        EXPECT_EQ(cut.length, c.cut.length) << c.name;
    }
}

TEST(FooterBar, TheSwitchIsSavedAtOnceExceptInTheScreenshotMode) {
    ScopedDataFolder data;
    App app;
    // Turned off first and then read back from disk, which shows that the change was written
    // without any separate save.
    change_auto_update(app, false);
    EXPECT_FALSE(load_settings().auto_update);

    // This copy holds the switch as off. Turning it on below would change the file if it were
    // written, so equal bytes prove that only the setting in memory moved.
    const std::string saved = read_file(settings_file());
    app.outside = shots_outside();
    change_auto_update(app, true);
    EXPECT_TRUE(app.settings.auto_update);
    EXPECT_EQ(read_file(settings_file()), saved);
}

// A field whose lines hold 10 bytes: words break after their blanks, a longer word is cut.
std::size_t ten_wide(std::string_view line) {
    // Text that fits is taken whole, even when it has a blank that could serve as a break.
    if (line.size() <= 10)
        return line.size();
    // Eleven bytes are searched, one more than fit, so that a word ending exactly at the width
    // stays on its line. In "three four five" the blank at index 10 is found and the line becomes
    // "three four ", its blank hanging over the edge.
    const std::size_t blank = line.substr(0, 11).rfind(' ');
    // With no blank in reach the word is cut at 10. A blank at index 0 doesn't count either, as
    // breaking after it would leave a line without a word.
    if (blank == std::string_view::npos || blank == 0)
        return 10;
    // The whole run of blanks goes with the line it follows, so the next line starts with a word.
    std::size_t cut = blank + 1;
    while (cut < line.size() && line[cut] == ' ')
        ++cut;
    return cut;
}

TEST(FeedbackNote, WrapsAtTheFieldAndAnEditFindsTheNoteAgain) {
    // The offsets in soft are places in the shown text, not in the note. The first row breaks
    // after 8 and 19 bytes of the note, but the second break stands at 20 because the first one
    // already takes up a byte. Line breaks the user typed are not listed, which is how unwrapping
    // can tell the two sorts apart.
    const struct {
        const char *note, *shown;
        std::vector<std::size_t> soft;
    } cases[] = {
        {"one two three four five", "one two \nthree four \nfive", {8, 20}},
        {"abcdefghijklmnop", "abcdefghij\nklmnop", {10}},
        {"short\nlines\n", "short\nlines\n", {}},
        {"", "", {}},
    };
    for (const auto &c : cases) {
        const WrappedNote w = wrap_note(c.note, ten_wide);
        EXPECT_EQ(w.shown, c.shown) << c.note;
        EXPECT_EQ(w.soft, c.soft) << c.note;
    }

    // Typed at the start of the last line, and pasted over the first soft break: the field's own
    // breaks go, the user's text stays, and the cursor keeps its place in the note.
    const WrappedNote w = wrap_note("one two three four five", ten_wide);
    // The cursor stands just after the X, behind both soft breaks. Each of them takes one off when
    // it is removed, so 22 becomes 20.
    std::size_t cursor = 22;
    EXPECT_EQ(unwrap_note(w, "one two \nthree four \nXfive", cursor), "one two three four Xfive");
    EXPECT_EQ(cursor, 20u);
    // Line breaks now stand at 8 and 9, and only one of them is the field's. That one goes and the
    // pasted one stays, moving the cursor from 10 to 9. The later soft break goes too, but it lies
    // behind the cursor and doesn't move it.
    cursor = 10;
    EXPECT_EQ(unwrap_note(w, "one two \n\nthree four \nfive", cursor), "one two \nthree four five");
    EXPECT_EQ(cursor, 9u);
    // Back in the field, a cursor at a wrapped line's end goes on at the next line's start.
    EXPECT_EQ(shown_offset(w, 8), 9u);
    // Offset 7 lies before the first break and stays as it is. Offset 23, the end of the note, has
    // both breaks before it and becomes 25.
    EXPECT_EQ(shown_offset(w, 7), 7u);
    EXPECT_EQ(shown_offset(w, 23), 25u);
}

// --- the window, drawn ----------------------------------------------------------------------

class DrawnFeedbackWindow : public ::testing::Test {
  protected:
    static constexpr int kEscape = 1; // the key index the test gives Escape

    // Dear ImGui looks up Escape through KeyMap to find its entry in KeysDown, so without this
    // mapping press_escape would have no effect. Each test has a context of its own, and no focus
    // or key state carries over.
    void SetUp() override { create_headless_context().KeyMap[ImGuiKey_Escape] = kEscape; }
    void TearDown() override { ImGui::DestroyContext(); }

    // The state is looked at again in every frame, so once a frame closes the window the following
    // ones no longer draw it.
    void frame(FeedbackApp &f, int times = 1) {
        for (int i = 0; i < times; ++i) {
            ImGui::NewFrame();
            if (f.state().kind != Kind::Closed)
                draw_feedback_window(f.app, kLightPalette);
            ImGui::Render();
        }
    }
    // Dear ImGui sees a key press as a change from up to down between frames. The second frame
    // lets it see the release, so that a later press counts as a new one.
    void press_escape(FeedbackApp &f) {
        ImGui::GetIO().KeysDown[kEscape] = true;
        frame(f);
        ImGui::GetIO().KeysDown[kEscape] = false;
        frame(f);
    }
    // Press and release need a frame each, because both set within one frame would leave the
    // button up and no click would be seen.
    void click_at(FeedbackApp &f, ImVec2 at) {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = true;
        frame(f);
        io.MouseDown[0] = false;
        frame(f);
    }
};

TEST_F(DrawnFeedbackWindow, AnEmptyNoteTakesTheTypingWithinTheLimitAndEscapeKeepsIt) {
    FeedbackApp f(Kind::Writing, "");
    // The keyboard focus takes more than one frame to settle, as WantTextInput reports what the
    // frame before asked for.
    frame(f, 4);
    EXPECT_TRUE(ImGui::GetIO().WantTextInput); // the note field has the keyboard

    // All the characters arrive in a single frame, like a paste, and five too many. They are
    // ASCII, so the note's size in bytes equals its count of characters.
    ImGui::GetIO().AddInputCharactersUTF8(std::string(kFeedbackNoteLimit + 5, 'x').c_str());
    frame(f);
    EXPECT_EQ(f.note().size(), kFeedbackNoteLimit);
    ImGui::GetIO().AddInputCharactersUTF8("y"); // typed at the limit: refused
    frame(f);
    EXPECT_EQ(f.note().find('y'), std::string::npos);

    // Escape in the field would restore the empty note it started from; closing keeps the note.
    press_escape(f);
    EXPECT_EQ(f.state().kind, Kind::Closed);
    EXPECT_EQ(f.note().size(), kFeedbackNoteLimit);
}

TEST_F(DrawnFeedbackWindow, ALongNoteWrapsAtTheFieldsWidthAndTheNoteKeepsItsOwnLines) {
    FeedbackApp f(Kind::Writing, "");
    frame(f, 4);
    std::string typed;
    for (int i = 0; i < 30; ++i)
        typed += "word" + std::to_string(i) + " ";
    typed += "\nend";
    ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
    frame(f, 2);
    // The note must come back exactly as typed, with its one line break and none of those the
    // field adds.
    EXPECT_EQ(f.note(), typed);
    const std::string &shown = f.app.feedback_window.note_field.shown;
    // The user typed a single line break, so more than three in the shown text means that at least
    // three come from wrapping.
    EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 3);
    const float width = feedback_content_width(ImGui::GetIO().DisplaySize.x);
    ImFont *font = font_for(kBodyTextSize);
    std::size_t start = 0;
    // The comparison includes the size itself, so that an empty last line after a final break is
    // visited too. When no break is left, end becomes the size and start moves past it, which ends
    // the loop.
    while (start <= shown.size()) {
        const std::size_t end = std::min(shown.find('\n', start), shown.size());
        const std::string line = shown.substr(start, end - start);
        EXPECT_LE(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, line.c_str()).x, width) << line;
        start = end + 1;
    }
}

TEST_F(DrawnFeedbackWindow, WhileSendingNeitherEscapeNorTheBackdropCloseIt) {
    FeedbackApp sending(Kind::Sending, "idea");
    // The window has to be on screen before the key and the click, or their having no effect would
    // prove nothing.
    frame(sending, 2);
    press_escape(sending);
    click_at(sending, ImVec2(5, 5));
    EXPECT_EQ(sending.state().kind, Kind::Sending);

    FeedbackApp writing(Kind::Writing, "idea");
    frame(writing, 2);
    click_at(writing, ImVec2(490, 340)); // inside the window: nothing
    EXPECT_EQ(writing.state().kind, Kind::Writing);
    // The same point that left the sending window open closes this one, which shows that the click
    // does reach the backdrop.
    click_at(writing, ImVec2(5, 5)); // on the backdrop
    EXPECT_EQ(writing.state().kind, Kind::Closed);
    EXPECT_EQ(writing.note(), "idea");
}

} // namespace
} // namespace parlowen
