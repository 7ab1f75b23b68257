// What widgets keep between frames belongs to the Dear ImGui context: it outlives frames, dies with
// its context, and a new context (a test's, a window's) never sees the last one's.

#include "../support/headless_imgui.h"
#include "theme/context_state.h"
#include "theme/frames.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>

namespace parlowen {
namespace {

int g_alive = 0; // Counted instances of Counted, to see when the context frees them.

struct Counted {
    Counted() { ++g_alive; }
    ~Counted() { --g_alive; }
    Counted(const Counted &) = delete;
    Counted &operator=(const Counted &) = delete;
    int value = 0;
};

struct Other {
    int value = 0;
};

TEST(ContextState, LivesWithItsContextAndEachKindApart) {
    create_headless_context();
    context_state<Counted>().value = 7;
    context_state<Other>().value = 3;
    ImGui::NewFrame();
    ImGui::EndFrame();
    EXPECT_EQ(context_state<Counted>().value, 7);
    EXPECT_EQ(context_state<Other>().value, 3);
    EXPECT_EQ(g_alive, 1);
    ImGui::DestroyContext();
    EXPECT_EQ(g_alive, 0);

    create_headless_context();
    EXPECT_EQ(context_state<Counted>().value, 0);
    EXPECT_EQ(g_alive, 1);
    ImGui::DestroyContext();
    EXPECT_EQ(g_alive, 0);
}

TEST(ContextState, AFrameRequestIsTakenOnceAndStaysWithItsContext) {
    ImGuiContext *first = ImGui::CreateContext();
    request_frame_within(std::chrono::milliseconds(500));
    request_frame_within(std::chrono::milliseconds(0)); // the earlier request wins
    ImGuiContext *second = ImGui::CreateContext();
    ImGui::SetCurrentContext(second);
    EXPECT_FALSE(take_frame_deadline().has_value());
    ImGui::DestroyContext(second);
    ImGui::SetCurrentContext(first);
    const auto deadline = take_frame_deadline();
    ASSERT_TRUE(deadline.has_value());
    EXPECT_LE(*deadline, FrameClock::now());
    EXPECT_FALSE(take_frame_deadline().has_value());
    ImGui::DestroyContext(first);
}

} // namespace
} // namespace parlowen
