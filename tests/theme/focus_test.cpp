// The keyboard's focus order on a headless Dear ImGui context: controls registered frame by frame
// in drawing order, Tab / Shift+Tab / Space / clicks fed in, and where the focus ends up.

#include "../support/headless_imgui.h"
#include "theme/focus.h"
#include "theme/palette.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <string>
#include <vector>

namespace parlowen {
namespace {

struct Control {
    const char *name;
    int group;
    ImVec2 min, max;
};

// Drawn in this order; read in group order: a, b (group 0), c (group 1), d (group 2).
const std::vector<Control> kControls = {
    {"d", 2, {10, 300}, {90, 330}},
    {"a", 0, {10, 10}, {90, 40}},
    {"b", 0, {10, 60}, {90, 90}},
    {"c", 1, {10, 200}, {90, 230}},
};

class FocusOrderTest : public ::testing::Test {
  protected:
    void SetUp() override { create_headless_context(ImVec2(400, 400)); }
    void TearDown() override { ImGui::DestroyContext(); }

    // One frame; gives the name of the control with the focus ring ("" for none) and fills
    // `activated` with the controls that Space or Enter acted on.
    std::string frame(const std::vector<Control> &controls, FocusKeys keys = {}, ImVec2 click = {-1, -1},
                      bool modal_last_group = false) {
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = click.x >= 0 ? click : ImVec2(-FLT_MAX, -FLT_MAX);
        io.MouseDown[0] = click.x >= 0;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("window", nullptr, ImGuiWindowFlags_NoDecoration);
        begin_focus_frame(keys, palette_for(Theme::Light));
        std::string ring;
        activated.clear();
        for (const Control &c : controls) {
            set_focus_group(c.group, modal_last_group && c.group == 2);
            const FocusState s = focus_control(ImGui::GetID(c.name), c.min, c.max, 4.0f);
            if (s.focused)
                ring += c.name;
            if (s.activated)
                activated += c.name;
        }
        end_focus_frame();
        ImGui::End();
        ImGui::Render();
        io.MouseDown[0] = false;
        return ring;
    }
    std::string frame(FocusKeys keys) { return frame(kControls, keys); }

    std::string activated;
};

FocusKeys tabs(int forward, int back = 0) {
    return FocusKeys{forward, back, 0, 0, 0, 0};
}

TEST_F(FocusOrderTest, TabAndShiftTabFollowTheGroupsAndWrapAround) {
    frame(kControls); // the order of the next frame's keys
    const struct {
        FocusKeys keys;
        const char *ring;
    } steps[] = {
        {tabs(1), "a"},    // the first Tab: the first control in reading order
        {tabs(1), "b"},    //
        {tabs(1), "c"},    // group 1 was drawn after group 2 but comes before it
        {tabs(1), "d"},    //
        {tabs(1), "a"},    // round again
        {tabs(0, 1), "d"}, // Shift+Tab goes back round
        {tabs(3), "c"},    // three Tabs within one frame: three steps
        {{}, "c"},         // no key: the focus stays
    };
    for (const auto &s : steps)
        EXPECT_EQ(frame(s.keys), s.ring) << s.ring;
}

TEST_F(FocusOrderTest, AControlRegisteredAgainInAFrameKeepsItsOnePlace) {
    // A list's rows register for the order first and again when they are drawn.
    std::vector<Control> twice = kControls;
    twice.push_back(kControls[2]); // "b" once more, after the others
    frame(twice);
    std::vector<std::string> rings; // "bb": both registrations of "b" see the focus
    for (int i = 0; i < 5; ++i)
        rings.push_back(frame(twice, tabs(1)));
    EXPECT_EQ(rings, (std::vector<std::string>{"a", "bb", "c", "d", "a"}));
}

TEST_F(FocusOrderTest, ShiftTabWithoutFocusStartsAtTheLastControl) {
    frame(kControls);
    EXPECT_EQ(frame(tabs(0, 1)), "d");
}

TEST_F(FocusOrderTest, KeysActOnlyOnAVisibleFocusAndAClickHidesItWhereTheFocusMoves) {
    frame(kControls);
    FocusKeys space{};
    space.activate = 1;
    frame(space);
    EXPECT_EQ(activated, ""); // nothing has the focus yet

    frame(tabs(1));
    frame(space);
    EXPECT_EQ(activated, "a");

    // A click on "c": no ring, and Space does nothing, but Tab goes on from "c".
    EXPECT_EQ(frame(kControls, {}, ImVec2(50, 215)), "");
    frame(space);
    EXPECT_EQ(activated, "");
    EXPECT_EQ(frame(tabs(1)), "d");
}

TEST_F(FocusOrderTest, AControlThatWentAwayLeavesTheFocusAtItsPlace) {
    frame(kControls);
    frame(tabs(2)); // "b"
    std::vector<Control> without_b = kControls;
    std::erase_if(without_b, [](const Control &c) { return std::string(c.name) == "b"; });
    EXPECT_EQ(frame(without_b), "");
    EXPECT_EQ(frame(without_b, tabs(1)), "c"); // what came after it
}

TEST_F(FocusOrderTest, AModalGroupTakesTheKeyboardAlone) {
    frame(kControls, {}, {-1, -1}, true);
    EXPECT_EQ(frame(kControls, tabs(1), {-1, -1}, true), "d");
    EXPECT_EQ(frame(kControls, tabs(1), {-1, -1}, true), "d"); // round within the modal group only
}

} // namespace
} // namespace parlowen
