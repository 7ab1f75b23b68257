// Draws every icon and helper in both themes into a real window on an X server of its own and
// checks pixels whose colours are fixed: icon fills, button fills, the separator, progress bars and
// the icon button's hover fade. Also bakes CJK text to check the atlas rebuild.

#include "../support/process.h"
#include "platform/system_fonts.h"
#include "platform/window_system.h"
#include "theme/frames.h"
#include "theme/look.h"
#include "theme/widgets.h"
#include "util/text_format.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace parlowen {
namespace {

// Size of the window, of the canvas that frame() lays over it and of the GL viewport, so one Dear
// ImGui point is one pixel and the tests can use the same coordinates for drawing and for probing.
// It has to fit the 1024x768 screen set up below.
constexpr int kWidth = 800, kHeight = 400;

// Plain ints, so a failed check prints channels as numbers and not as characters.
struct Pixel {
    int r, g, b;
};

class ImageTest : public testing::Test {
  protected:
    // One server, window and GL context serve the whole suite, so the font atlas and the widgets'
    // kept state carry over from test to test.
    static inline test::Xvfb *xvfb = nullptr;
    static inline SDL_Window *window = nullptr;
    // Empty after a complete setup; otherwise the reason for the first step that failed, which
    // SetUp() reports for each test.
    static inline std::string setup_error;
    // Taken before any test runs, for the font test to print beside the later figures.
    static inline FontAtlasStats first_build;

    // Runs once before the first test. Each step needs the one before it, so the first failure
    // stores its reason and returns.
    static void SetUpTestSuite() {
        try {
            // Has to come before SDL_Init, which finds its X server through DISPLAY.
            xvfb = new test::Xvfb("1024x768x24"); // names itself in DISPLAY
        } catch (const std::exception &e) {
            setup_error = e.what();
            return;
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            setup_error = std::string("SDL: ") + SDL_GetError();
            return;
        }
        // SDL applies GL attributes to windows created afterwards, so the request precedes
        // SDL_CreateWindow.
        request_gl_context();
        window = SDL_CreateWindow("theme", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        // A missing window also leaves the context null, so the one check below covers both
        // failures, and SDL_GetError() still holds the message of the call that failed.
        SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!gl) {
            setup_error = std::string("window: ") + SDL_GetError();
            return;
        }
        SDL_GL_MakeCurrent(window, gl);
        ImGui::CreateContext();
        // With no ini file, window positions saved by an earlier run can't move the canvas, and
        // the run leaves no file behind.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplSDL2_InitForOpenGL(window, gl);
        ImGui_ImplOpenGL3_Init("#version 150");
        install_look(find_font_faces());
        first_build = font_atlas_stats();
    }

    // Slow glyph uploads and Xvfb's end are left to the process exit.
    static void TearDownTestSuite() { delete xvfb; }

    // A fatal failure here makes googletest skip the test's body, so no test makes a GL call
    // without a context.
    void SetUp() override {
        ASSERT_TRUE(setup_error.empty()) << "no display for the window test: " << setup_error;
    }

    // One frame: `draw` paints into a window covering the whole client area, filled with the
    // theme's background. The mouse is where the frame says, time advances by `dt`.
    static void frame(Theme theme, const std::function<void()> &draw,
                      ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), float dt = 1.0f / 60.0f,
                      const std::function<void(ImGuiIO &)> &input = {}) {
        // Switched before the frame starts, so style and palette agree for everything drawn in it.
        use_theme(theme);
        ImGui_ImplOpenGL3_NewFrame();
        // The SDL backend writes the real mouse and clock into the io, so the test's own values
        // must be set after this call and before ImGui::NewFrame(), which reads them.
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO &io = ImGui::GetIO();
        io.MousePos = mouse;
        io.DeltaTime = dt;
        // All buttons and keys start each frame up. One that `input` presses is therefore down for
        // that frame only, and the next call to frame() is its release.
        std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
        std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
        // The default is an empty function, which would throw if called.
        if (input)
            input(io);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        // The window paints no fill of its own; the rectangle below supplies the palette's
        // background, so probes can compare with it exactly.
        ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(kWidth, kHeight),
                                                  to_u32(palette_for(theme).background));
        draw();
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // The buffers are not swapped afterwards: pixel() reads the back buffer, whose content is
        // undefined after a swap.
        glFinish();
    }

    static Pixel pixel(int x, int y) {
        std::array<unsigned char, 4> rgba{};
        glReadBuffer(GL_BACK);
        // GL counts rows from the bottom, the tests from the top: y = 30 is read from row 400 - 1
        // - 30 = 369.
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return {rgba[0], rgba[1], rgba[2]};
    }

    // The tolerance applies to each channel separately. At the default of 0 the match must be
    // exact, which suits flat fills; blended pixels need some slack. A mismatch doesn't end the
    // test, so the remaining probes still run.
    static void expect_pixel(int x, int y, Color want, const char *what, int tolerance = 0) {
        const Pixel got = pixel(x, y);
        const bool close = std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                           std::abs(got.b - want.b) <= tolerance;
        EXPECT_TRUE(close) << what << " at (" << x << ", " << y << "): got " << got.r << "," << got.g << ","
                           << got.b << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b);
    }

    static void at(float x, float y) { ImGui::SetCursorScreenPos(ImVec2(x, y)); }
};

// Everything the panels draw with, in fixed places.
void draw_everything(const Palette &p) {
    ImDrawList *painter = ImGui::GetWindowDrawList();
    // Icon i is centred on x = 30 + 40 * i, so icon 12 is at 510. The tests find icons by these
    // numbers, and reordering the enumerators would move the probes to other shapes.
    for (int i = 0; i < static_cast<int>(kIconCount); ++i)
        draw_icon(painter, ImVec2(30.0f + 40.0f * i, 30.0f), static_cast<Icon>(i), p.text);

    // The hover test points at this button's centre, (34, 74), so moving the button means moving
    // that point too.
    ImGui::SetCursorScreenPos(ImVec2(20, 60));
    icon_button("close", Icon::Close, p);
    ImGui::SetCursorScreenPos(ImVec2(80, 60));
    tool_button("Copy all", Icon::Copy, p);
    ImGui::SetCursorScreenPos(ImVec2(260, 60));
    primary_button("Transcribe", p, true, 200);
    ImGui::SetCursorScreenPos(ImVec2(480, 60));
    // By Dear ImGui's convention the text after ## is not shown but counts for the id, which keeps
    // this button apart from the active one with the same caption.
    primary_button("Transcribe##inactive", p, false, 200);

    ImGui::SetCursorScreenPos(ImVec2(20, 120));
    secondary_button("Stop", p);
    ImGui::SetCursorScreenPos(ImVec2(140, 125));
    link_button("Add files", p.accent_text);
    ImGui::SetCursorScreenPos(ImVec2(260, 120));
    section_heading("Files", p.text_muted);
    ImGui::SetCursorScreenPos(ImVec2(20, 160));
    separator(p.border);

    // Half of the 200 points from 20 to 220 is filled, so the colour changes at x = 120; the
    // probes at 70 and 200 lie on either side.
    progress_bar(painter, Rect{ImVec2(20, 180), ImVec2(220, 188)}, 0.5f, 0.0, p.accent, p.control_fill);
    // No fraction means the moving segment. At 0.25 s the phase is 0.25 / 1.25 = 0.2: a 60-point
    // segment has its left edge at 300 - 60 + 0.2 * 260 = 292, is clipped to 300 and ends at 352.
    // Probe 320 falls inside it and 450 on the track.
    progress_bar(painter, Rect{ImVec2(300, 180), ImVec2(500, 188)}, std::nullopt, 0.25, p.accent,
                 p.control_fill);

    paint_text(painter, ImVec2(20, 210),
               elided_text("A recording with a very long name.mp3", font_for(14.5f), p.text, 120));
    centered_text(painter, ImVec2(400, 220), "Drop recordings or videos here",
                  font_for(14.5f, FontFamily::Semibold), p.text);
    ImGui::SetCursorScreenPos(ImVec2(600, 210));
    ImGui::TextUnformatted(duration_text(5520).c_str());
}

TEST_F(ImageTest, FixedColoursInBothThemes) {
    for (Theme theme : {Theme::Light, Theme::Dark}) {
        // The probe messages don't name the theme, so the trace adds it to a failure.
        SCOPED_TRACE(theme == Theme::Dark ? "dark" : "light");
        const Palette &p = palette_for(theme);
        frame(theme, [&] { draw_everything(p); });

        // Probes inside solid shapes stay clear of antialiased edges and can demand the exact text
        // colour. Icon 2 is centred at x = 110.
        expect_pixel(30 + 40 * 2, 30, p.text, "inside the Stop square");
        expect_pixel(30 + 40 * 1 - 1, 30, p.text, "inside the Play triangle");
        expect_pixel(30 + 40 * 12, 30, p.text, "inside the Video triangle");
        // The rings of Alert and Search are closed without a spur at 3 o'clock.
        for (int dx : {9, 11})
            expect_pixel(30 + 40 * 10 + dx, 30, p.background, "right of the Alert ring", 8);
        // The probes are at x = 276 and 278. A tolerance of 8 lets a trace of antialiasing pass,
        // but not a stroke in the text colour.
        for (int dx : {6, 8})
            expect_pixel(30 + 40 * 6 + dx, 28, p.background, "right of the Search ring", 8);
        // The button probes sit 4 to 6 points in from the left edge, past an outline and before
        // the caption, where only the fill shows.
        expect_pixel(266, 80, p.accent, "active primary button");
        expect_pixel(486, 80, p.control_fill, "inactive primary button");
        expect_pixel(84, 76, p.button_fill, "tool button");
        expect_pixel(24, 136, p.button_fill, "secondary button");
        expect_pixel(400, 160, p.border, "separator");
        expect_pixel(70, 184, p.accent, "determinate bar, filled half");
        expect_pixel(200, 184, p.control_fill, "determinate bar, track");
        expect_pixel(320, 184, p.accent, "moving segment");
        expect_pixel(450, 184, p.control_fill, "moving bar, track");
        expect_pixel(400, 300, p.background, "empty canvas");
    }
}

// A card's 1-point outline is one full-strength column and row of its colour, not two half-strength
// ones, on every side; fractional origins (from layout arithmetic) land on whole points too.
TEST_F(ImageTest, CardOutlinesAreOneCrispPixel) {
    for (Theme theme : {Theme::Light, Theme::Dark}) {
        SCOPED_TRACE(theme == Theme::Dark ? "dark" : "light");
        const Palette &p = palette_for(theme);
        frame(theme, [&] {
            ImDrawList *painter = ImGui::GetWindowDrawList();
            // The far edges are exclusive: a card from 40 to 240 covers columns 40 to 239, so its
            // right outline is column 239 and column 240 is background again.
            paint_outlined(painter, ImVec2(40, 240), ImVec2(240, 320), p.surface, p.border, 12.0f, 1.0f);
            // The origin (300.2, 240.4) must land on (300, 240). Unrounded, the left outline would
            // be spread over columns 300 and 301 in mixed colours.
            paint_outlined(painter, ImVec2(300.2f, 240.4f), ImVec2(500.3f, 320.0f), p.surface, p.accent,
                           12.0f, 1.0f);
        });
        const struct {
            int x, y;
            Color want;
            const char *what;
        } cases[] = {
            {39, 280, p.background, "left of the card"},
            {40, 280, p.border, "left edge"},
            {41, 280, p.surface, "inside the left edge"},
            {238, 280, p.surface, "inside the right edge"},
            {239, 280, p.border, "right edge"},
            {240, 280, p.background, "right of the card"},
            {140, 239, p.background, "above the card"},
            {140, 240, p.border, "top edge"},
            {140, 241, p.surface, "below the top edge"},
            {140, 318, p.surface, "above the bottom edge"},
            {140, 319, p.border, "bottom edge"},
            {299, 280, p.background, "left of the accent card"},
            {300, 280, p.accent, "accent card's left edge"},
            {301, 280, p.surface, "inside the accent card"},
        };
        // No tolerance is given, so a half-strength outline column fails.
        for (const auto &c : cases)
            expect_pixel(c.x, c.y, c.want, c.what);
    }
}

// The drop-down: accent outline under the pointer, the open fill over the whole box while open,
// the chosen row in the selection fill with its text in on_accent, rows 32 high, and Escape closes.
TEST_F(ImageTest, DropDownHoverOpenAndSelectedColours) {
    for (Theme theme : {Theme::Light, Theme::Dark}) {
        SCOPED_TRACE(theme == Theme::Dark ? "dark" : "light");
        const Palette &p = palette_for(theme);
        const std::vector<std::string_view> entries{"Detect automatically", "English", "French", "German"};
        std::optional<std::size_t> chosen;
        // The box starts at (40, 40), is 240 wide, and has entry 1 as its current one. `chosen` is
        // overwritten on each call and so tells only about the last frame. The id differs by
        // theme, so the dark pass doesn't inherit state from the light one.
        auto draw = [&] {
            ImGui::SetCursorScreenPos(ImVec2(40, 40));
            chosen =
                drop_down(theme == Theme::Dark ? "##dark" : "##light", "English", entries, 1, 240, true, p);
        };
        // Half-way down the 32-point box: 40 + 16 = 56.
        const ImVec2 box(100, 56);
        frame(theme, draw);
        expect_pixel(100, 40, p.border, "idle outline");
        expect_pixel(100, 50, p.button_fill, "idle fill");
        frame(theme, draw, box);
        expect_pixel(100, 40, p.accent, "outline under the pointer");
        expect_pixel(100, 50, p.button_hover, "fill under the pointer");
        // A click takes two frames: the button goes down here, and the next call releases it with
        // the pointer still on the box.
        frame(theme, draw, box, 1.0f / 60, [](ImGuiIO &io) { io.MouseDown[0] = true; });
        frame(theme, draw, box); // released: the list opens
        // The pointer leaves both the box and the list, so the accent outline and the hover fill
        // below can only come from the list being open, and no row is highlighted by the pointer.
        frame(theme, draw, ImVec2(600, 380));
        expect_pixel(100, 40, p.accent, "outline while open");
        expect_pixel(100, 50, p.button_hover, "fill while open");
        expect_pixel(270, 56, p.button_hover, "fill behind the chevron while open");
        // The list: 6 points of padding under the box, then rows 32 high; the second is chosen.
        const int list_top = 72;
        // Row 1 runs from 72 + 6 + 32 = 110 to 142. The probes at 112 and 140 are just inside it,
        // and the one at 144 is in the next row.
        expect_pixel(44, list_top + 6 + 32 + 2, p.accent, "chosen row, top");
        expect_pixel(270, list_top + 6 + 64 - 2, p.accent, "chosen row, bottom");
        expect_pixel(270, list_top + 6 + 64 + 2, p.surface, "the row after it");
        // Opening the list is not a choice: row 1 has the selection fill because it was passed as
        // the current entry.
        EXPECT_FALSE(chosen.has_value());
        // KeysDown is indexed by the backend's key codes, so Escape has to be looked up through
        // KeyMap.
        frame(theme, draw, ImVec2(600, 380), 1.0f / 60,
              [](ImGuiIO &io) { io.KeysDown[io.KeyMap[ImGuiKey_Escape]] = true; });
        // Frames with the key up again and no pointer let the closing reach the drawing and take
        // the box back to its idle fill.
        frame(theme, draw);
        frame(theme, draw);
        expect_pixel(100, 50, p.button_fill, "closed by Escape");
        // The same point was accent while the list was open.
        expect_pixel(44, list_top + 6 + 32 + 2, p.background, "no list after Escape");
    }
}

TEST_F(ImageTest, StyleFollowsTheThemeInUse) {
    frame(Theme::Dark, [] {});
    // Compared with style_for() rather than a literal, so a palette change doesn't break the test.
    // The switch to Light further down shows that the style also follows the theme back.
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x,
              style_for(Theme::Dark).Colors[ImGuiCol_WindowBg].x);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FrameRounding, 8.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 12.0f);
    // A one-line frame at body size is the minimum widget height.
    EXPECT_FLOAT_EQ(ImGui::GetFrameHeight(), 32.0f);
    frame(Theme::Light, [] {});
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 1.0f); // #FFFFFF
}

TEST_F(ImageTest, IconButtonHoverFadesIn) {
    const Theme theme = Theme::Light;
    const Palette &p = palette_for(theme);
    const ImVec2 center(34, 74);
    auto draw = [&] { draw_everything(p); };
    frame(theme, draw); // seen once without the pointer
    // Throws away requests left by earlier frames, so the check below sees only what the hovered
    // frame asked for.
    take_frame_deadline();
    frame(theme, draw, center, 0.05f);
    // Dear ImGui resets the cursor in NewFrame(), so it is read before the next frame begins.
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    EXPECT_TRUE(take_frame_deadline().has_value()) << "a fading button keeps frames coming";
    // 0.05 s of 0.12 s: the disc is control_fill at coverage 0.42 over the background.
    const float h = 0.05f / 0.12f;
    // Coverage is rounded to a byte as a vertex colour's alpha is: 255 * 0.4167 = 106.25 becomes
    // 106, so a is 0.4157 rather than 0.4167.
    const float a = std::round(255 * h) / 255.0f;
    // Ordinary alpha blending for one channel: 200 over 100 gives 100 + 100 * 0.4157 = 141.57,
    // rounded to 142.
    auto mix = [&](std::uint8_t over, std::uint8_t under) {
        return static_cast<std::uint8_t>(std::lround(over * a + under * (1 - a)));
    };
    const Color half{mix(p.control_fill.r, p.background.r), mix(p.control_fill.g, p.background.g),
                     mix(p.control_fill.b, p.background.b), 255};
    // Ten points below the centre is still on the disc but clear of the icon's strokes. The
    // tolerance of 2 absorbs rounding in the GL blend.
    expect_pixel(34, 84, half, "disc part-way through the fade", 2);
    // Brings the hover to 4 * 0.05 = 0.20 s, well past the 0.12 s fade.
    for (int i = 0; i < 3; ++i)
        frame(theme, draw, center, 0.05f);
    expect_pixel(34, 84, p.control_fill, "disc after the fade");
    // The fading frames made requests of their own; without clearing them the next check would
    // find one of those.
    take_frame_deadline();
    frame(theme, draw, center, 0.05f);
    EXPECT_FALSE(take_frame_deadline().has_value()) << "no more frames once the fade is over";
}

TEST_F(ImageTest, ElidedTextFitsAndEndsWithEllipsis) {
    frame(Theme::Light, [] {
        // The limit of 120 includes the ellipsis. The colour is irrelevant, since only the text
        // and its size are looked at.
        const TextLayout cut =
            elided_text("A recording with a very long name.mp3", font_for(14.5f), Color{}, 120);
        EXPECT_LE(cut.size.x, 120.0f);
        EXPECT_EQ(cut.text.substr(cut.text.size() - 3), "\xE2\x80\xA6");
        // The ellipsis alone takes 3 bytes in UTF-8, so more than 6 means that at least 4 bytes of
        // the name survived.
        EXPECT_GT(cut.text.size(), 6u);
        const TextLayout whole = elided_text("short.mp3", font_for(14.5f), Color{}, 120);
        EXPECT_EQ(whole.text, "short.mp3");
        // Even when no width is left the ellipsis remains, so the result can be wider than the
        // limit.
        const TextLayout tiny = elided_text("short.mp3", font_for(14.5f), Color{}, -5);
        EXPECT_EQ(tiny.text, "\xE2\x80\xA6");
    });
}

TEST_F(ImageTest, FontsComeFromTheSystemAndCjkIsBakedOnDemand) {
    // Both pointers are used again after each rebuild below, so a rebuild must refill the same
    // ImFont objects and not replace them.
    ImFont *regular = font_for(kBodyTextSize);
    ImFont *strong = font_for(kBodyTextSize, FontFamily::Semibold);
    ASSERT_NE(regular->ConfigData, nullptr);
    // The names are copied into strings because they are printed at the end, after several
    // rebuilds.
    const std::string regular_name = regular->ConfigData->Name;
    const std::string strong_name = strong->ConfigData->Name;
    // Proggy is the font built into Dear ImGui, so its name would mean that no system face was
    // loaded.
    EXPECT_EQ(regular_name.find("Proggy"), std::string::npos) << "a system font was found: " << regular_name;
    EXPECT_NE(regular_name, strong_name);
    EXPECT_NE(strong_name.find("Semi"), std::string::npos) << strong_name;
    EXPECT_EQ(font_for(20.0f)->FontSize, 20.0f);
    EXPECT_EQ(font_for(12.5f, FontFamily::Semibold)->FontSize, 12.5f);

    const std::string cjk = "日本語の文字起こし、中文转录、한국어 전사";
    // The code points of 日 and 한, both of which occur in the text above.
    constexpr ImWchar kNichi = 0x65E5, kHan = 0xD55C;
    // FindGlyphNoFallback gives null for a missing glyph, where FindGlyph would give the fallback
    // one. The atlas is shared by the suite, so no earlier test may draw this character in the
    // regular body font.
    EXPECT_EQ(regular->FindGlyphNoFallback(kNichi), nullptr);
    EXPECT_FALSE(rebuild_fonts_if_needed()) << "nothing new noted yet";
    frame(Theme::Light,
          [&] { centered_text(ImGui::GetWindowDrawList(), ImVec2(400, 260), cjk, regular, Color{}); });
    // Drawing the text only noted its characters. The rebuild waits until the frame is over, since
    // Dear ImGui locks the atlas during a frame.
    ASSERT_TRUE(rebuild_fonts_if_needed());
    // The texture on the GPU still holds the old atlas, while the glyphs now carry coordinates
    // into the new one. It has to be replaced before the next frame draws text, here and after
    // each later rebuild.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    EXPECT_NE(regular->FindGlyphNoFallback(kNichi), nullptr);
    EXPECT_NE(regular->FindGlyphNoFallback(kHan), nullptr);
    EXPECT_EQ(font_for(20.0f)->FindGlyphNoFallback(kNichi), nullptr) << "noted for one font only";
    const FontAtlasStats with_cjk = font_atlas_stats();
    EXPECT_FALSE(rebuild_fonts_if_needed()) << "the same text again needs no rebuild";
    // Ideographs stand above the Latin capitals beside them, as in any mixed setting, rather
    // than a sixth smaller than the text around them.
    const ImFontGlyph *nichi = regular->FindGlyphNoFallback(kNichi);
    const ImFontGlyph *capital = regular->FindGlyphNoFallback('H');
    ASSERT_TRUE(nichi && capital);
    // Compares the heights of the glyph boxes: beside a capital 10 high, the ideograph must be
    // more than 11.
    EXPECT_GT(nichi->Y1 - nichi->Y0, 1.1f * (capital->Y1 - capital->Y0));

    // Semibold text takes its ideographs from a heavier face where the system has one: more ink
    // than the regular ideograph of the same size.
    frame(Theme::Light,
          [&] { centered_text(ImGui::GetWindowDrawList(), ImVec2(400, 260), cjk, strong, Color{}); });
    // The same characters need another rebuild because they were noted for the regular font only.
    ASSERT_TRUE(rebuild_fonts_if_needed());
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    // Measures how heavy a glyph is by summing the alpha of its rectangle in the atlas. U and V
    // are fractions of the atlas size, so width and height turn them into pixels. A missing glyph
    // gives -1, which no drawn glyph can.
    const auto ink = [](const ImFont *font, ImWchar c) {
        const ImFontGlyph *g = font->FindGlyphNoFallback(c);
        unsigned char *pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        if (!g || !pixels)
            return -1L;
        long sum = 0;
        for (int y = static_cast<int>(g->V0 * height); y < static_cast<int>(g->V1 * height); ++y)
            for (int x = static_cast<int>(g->U0 * width); x < static_cast<int>(g->U1 * width); ++x)
                sum += pixels[(y * width + x) * 4 + 3];
        return sum;
    };
    const long regular_ink = ink(regular, kNichi), strong_ink = ink(strong, kNichi);
    ASSERT_GT(regular_ink, 0);
    // Without a heavier face both families may draw the ideograph from the same one, so there is
    // no difference to demand.
    if (!find_font_faces().semibold_fallbacks.empty()) {
        // Multiplied before dividing, since 6 / 5 alone is 1 in integers: ink of 1000 must be
        // exceeded by more than 1200.
        EXPECT_GT(strong_ink, regular_ink * 6 / 5)
            << regular_ink << " regular, " << strong_ink << " semibold";
    }

    // Text noted without a font is baked into every size of both families.
    note_text_for_fonts("Ελληνικά");
    ASSERT_TRUE(rebuild_fonts_if_needed());
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    // 0x03BB is the λ of the noted word. One size from each family stands for the rest.
    EXPECT_NE(font_for(20.0f, FontFamily::Semibold)->FindGlyphNoFallback(0x03BB), nullptr);
    EXPECT_NE(font_for(12.0f)->FindGlyphNoFallback(0x03BB), nullptr);
    // The figures are for the reader of the log; no check depends on them.
    std::printf("font atlas at start: %.1f ms, %d x %d, %d glyphs\n", first_build.build_ms, first_build.width,
                first_build.height, first_build.glyphs);
    std::printf("font atlas with CJK text: %.1f ms, %d x %d, %d glyphs (font: %s, semibold: %s)\n",
                with_cjk.build_ms, with_cjk.width, with_cjk.height, with_cjk.glyphs, regular_name.c_str(),
                strong_name.c_str());
    // One more frame with the final atlas and texture, drawing the CJK text now that its glyphs
    // exist.
    frame(Theme::Light,
          [&] { centered_text(ImGui::GetWindowDrawList(), ImVec2(400, 260), cjk, regular, Color{}); });
}

} // namespace
} // namespace parlowen
