// Parts of the look: the moving progress segment, typing into a list, and where a drop-down's list
// opens (drawn without a window).

#include "../support/headless_imgui.h"
#include "theme/look.h"
#include "theme/widgets.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace parlowen {
namespace {

TEST(ProgressBar, MovingSegmentSweepsAndStartsAgain) {
    // A 100-point bar: the segment is 30 long and crosses 130 points per 1.25 s.
    const struct {
        double time;
        float left, right;
    } cases[] = {
        {0.0, 0, 0},            // fully left of the bar: nothing shows
        {0.25, 0, 26},          // phase 0.2: left edge at -4
        {0.625, 35, 65},        // half-way
        {1.2, 94.8f, 100},      // phase 0.96: left edge at 94.8, right clipped
        {1.25 + 0.625, 35, 65}, // the next sweep repeats the first
    };
    for (const auto &c : cases) {
        const Span s = moving_segment(0.0f, 100.0f, c.time);
        EXPECT_NEAR(s.left, c.left, 1e-3) << c.time;
        EXPECT_NEAR(s.right, c.right, 1e-3) << c.time;
    }
    const Span shifted = moving_segment(300.0f, 500.0f, 0.25); // phase 0.2 on a 200-point bar at 300
    EXPECT_NEAR(shifted.left, 300.0f, 1e-3);
    EXPECT_NEAR(shifted.right, 352.0f, 1e-3);
}

TEST(TypeAhead, JumpsToTheFirstEntryStartingWithTheTypedLettersAndARepeatedLetterStepsOn) {
    const std::vector<std::string_view> entries{"Detect automatically", "Afrikaans", "Ελληνικά", "Sanskrit",
                                                "Serbian",              "Shona",     "Slovak",   "Spanish"};
    const struct {
        const char *typed;
        std::optional<std::size_t> current, expected;
    } cases[] = {
        {"s", 0, 3},                    // the first entry with the letter
        {"SP", 0, 7},                   // more letters narrow it, whatever their case
        {"sl", 7, 6},                   // wherever the highlight was
        {"ss", 3, 4},                   // the same letter again: the next entry with it
        {"sss", 7, 3},                  // round the end
        {"ss", 1, 3},                   // from an entry without the letter: the first with it
        {"\u03B5\u03BB", 0, 2},          // lower-case Greek finds the capital
        {"x", 0, std::nullopt},         // no entry: the highlight stays
        {"spx", 0, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(type_ahead(entries, c.typed, c.current), c.expected) << c.typed;
}

TEST(DropDown, TheListOpensBelowTheBoxAlsoNearTheWindowsBottom) {
    create_headless_context(ImVec2(400, 600));
    ImGuiIO &io = ImGui::GetIO();
    std::vector<std::string_view> entries(100, "Entry");
    const float box_top = 420; // 148 points of room below the box
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(20, box_top));
        drop_down("##list", "Entry", entries, 0, 200, true, kLightPalette);
        ImGui::End();
        ImGui::Render();
    };
    frame();
    io.MousePos = ImVec2(60, box_top + 16);
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    for (int i = 0; i < 3; ++i)
        frame();
    ImGuiWindow *list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_TRUE(list && list->Active);
    EXPECT_GE(list->Pos.y, box_top + 32);
    EXPECT_LE(list->Pos.y + list->Size.y, 600.0f);
    EXPECT_GT(list->Size.y, 100.0f);
    ImGui::DestroyContext();
}

} // namespace
} // namespace parlowen
