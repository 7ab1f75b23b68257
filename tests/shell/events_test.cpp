// Events pushed into SDL's own queue (no window is needed for it) and read as the window shell
// reads them, frame after frame, with what reaches Dear ImGui and the App's input each frame.

#include "shell/events.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace parlowen {
namespace {

// Key and text events are built by hand, pushed into SDL's queue and drained through pump_events,
// one call per frame. After each call a Frame records the App's input, the characters queued for
// Dear ImGui and two of its held keys. The event a frame carries over becomes the first event of
// the next one, and the loop ends when nothing is carried, so the number of frames shows where
// reading stopped. Each read starts with a fresh EventPump, while the Dear ImGui context and its
// held keys last for the whole test.
SDL_Event key(Uint32 type, SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.keysym.sym = sym;
    ev.key.keysym.scancode = code;
    ev.key.keysym.mod = mod;
    return ev;
}

// The text is copied into the event's own fixed array; snprintf cuts what does not fit and still
// ends it with a zero.
SDL_Event text(const char *typed) {
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    std::snprintf(ev.text.text, sizeof ev.text.text, "%s", typed);
    return ev;
}

// What one frame gave: the App's input, the text Dear ImGui received and the keys it holds.
struct Frame {
    FrameInput input;
    std::string text;
    bool escape_held = false;
    bool o_held = false;
};

class Events : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        ImGui::CreateContext();
        ImGui::GetIO().DisplaySize = ImVec2(100, 100);
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        // Dear ImGui cannot begin a frame without a built font atlas, and there is no renderer
        // here to ask for one. This call builds it; the pixels are not used.
        ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    void TearDown() override {
        ImGui::DestroyContext();
        SDL_Quit();
    }

    // Reads the frames until nothing is carried over, as the shell's loop does.
    std::vector<Frame> read(const std::vector<SDL_Event> &events) {
        // Taken by value because SDL_PushEvent wants a non-const event and stamps the time into
        // it. The queue keeps its own copy.
        for (SDL_Event ev : events)
            SDL_PushEvent(&ev);
        std::vector<Frame> frames;
        EventPump pump;
        std::optional<SDL_Event> first;
        SDL_Event ev;
        // The caller hands the pump its first event, so it is taken from the queue here. With an
        // empty queue no frame is made.
        if (SDL_PollEvent(&ev))
            first = ev;
        while (first) {
            Frame frame;
            ImGuiIO &io = ImGui::GetIO();
            io.InputQueueCharacters.resize(0);
            pump_events(pump, first, frame.input);
            // Each character is narrowed to one byte, so the size of the text counts characters,
            // not UTF-8 bytes. This holds up to U+00FF; higher values would be cut.
            for (ImWchar c : io.InputQueueCharacters)
                frame.text += static_cast<char>(c);
            frame.escape_held = io.KeysDown[SDL_SCANCODE_ESCAPE];
            frame.o_held = io.KeysDown[SDL_SCANCODE_O];
            frames.push_back(std::move(frame));
            // The exchange empties pump.carried as it hands the event on, so the same event is not
            // read again in a later frame.
            first = std::exchange(pump.carried, std::nullopt);
        }
        return frames;
    }
};

TEST_F(Events, KeysThatMustBeSeenGetAFrameOfTheirOwnAndTextFollowsThem) {
    const SDL_Event esc_down = key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    const SDL_Event esc_up = key(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    const SDL_Event enter = key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
    const SDL_Event ctrl_o = key(SDL_KEYDOWN, SDLK_o, SDL_SCANCODE_O, KMOD_LCTRL);
    const SDL_Event tab = key(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB);
    const SDL_Event back_tab = key(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT);
    const SDL_Event a_down = key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A);
    const SDL_Event a_up = key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A);
    const auto open = static_cast<std::size_t>(Shortcut::Open);

    {
        SCOPED_TRACE("press and release within one frame: the release waits, so the press is seen");
        // Handled in one frame, the two events would leave Escape up at its end, and code looking
        // at the held keys would miss the press.
        const auto frames = read({esc_down, esc_up});
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].input.keys.escape, 1);
        EXPECT_TRUE(frames[0].escape_held);
        EXPECT_FALSE(frames[1].escape_held);
    }
    {
        SCOPED_TRACE("text typed after Enter arrives in the next frame");
        const auto frames = read({enter, text("x")});
        // Held keys are a state and text is a queue, so within one frame Dear ImGui could not tell
        // that Enter came before the x.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].input.keys.enter, 1);
        EXPECT_EQ(frames[0].text, "");
        EXPECT_EQ(frames[1].text, "x");
    }
    {
        SCOPED_TRACE("a shortcut is counted, never seen by a widget, and what follows waits");
        const auto frames = read({ctrl_o, text("o"), key(SDL_KEYUP, SDLK_o, SDL_SCANCODE_O, KMOD_LCTRL)});
        // At least two, because only the first frame matters here; how the text and the release
        // are split after it is left open.
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames[0].input.shortcut_presses[open], 1);
        EXPECT_FALSE(frames[0].o_held);
        EXPECT_EQ(frames[0].text, "");
    }
    {
        SCOPED_TRACE("Tab and Shift+Tab move our focus order, not Dear ImGui's");
        // No Shift key event is sent, so the direction can come only from the modifier in the Tab
        // event itself.
        const auto frames = read({tab, key(SDL_KEYUP, SDLK_TAB, SDL_SCANCODE_TAB), back_tab});
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].input.keys.tab, 1);
        EXPECT_EQ(frames[0].input.keys.back_tab, 0);
        EXPECT_EQ(frames[1].input.keys.back_tab, 1);
    }
    {
        SCOPED_TRACE("a burst of typing arrives whole in one frame, in order");
        std::vector<SDL_Event> burst;
        for (const char *c : {"G", "r", "\xC3\xBC", "\xC3\x9F", "e"}) {
            burst.push_back(a_down);
            burst.push_back(text(c));
            burst.push_back(a_up);
        }
        const auto frames = read(burst);
        // Fifteen events with five presses of the same key still make one frame: an ordinary
        // letter's release does not wait as Escape's does.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].text.size(), 5u); // one Dear ImGui character each, "Grüße"
        EXPECT_EQ(frames[0].text.front(), 'G');
        EXPECT_EQ(frames[0].text.back(), 'e');
    }
}

} // namespace
} // namespace parlowen
