// The side panel in the real program under an X server of the test's own, seen from outside in
// screenshots of its window: drags of files over the window, and a whole transcription started
// from the keyboard.

#include "fixtures.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "running_app.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <vector>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::count_pixels;
using test::find_window;
using test::kAccentSoft;
using test::kSuccessSoft;
using test::RunningApp;
using test::wait_until;

void send_xdnd(Display *d, Window target, const char *message, Atom type) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = XInternAtom(d, message, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(DefaultRootWindow(d)); // the drag's source window
    ev.xclient.data.l[1] = 5L << 24;                                // protocol version, types inline
    ev.xclient.data.l[2] = static_cast<long>(type);
    XSendEvent(d, target, False, NoEventMask, &ev);
    XFlush(d);
}

// The drop zone's area of the files card, left of the side panel's bottom controls.
int accent_soft_in_files_card(const RunningApp &r) {
    return count_pixels(r.d, r.w, 20, 40, 276, 260, kAccentSoft);
}

TEST(SidePanelWindow, ADragOfFilesOverTheWindowLightsTheDropZone) {
    RunningApp r({});
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    // At rest only the disc behind the plus is accent_soft.
    EXPECT_LT(accent_soft_in_files_card(r), 4000);

    send_xdnd(r.d, r.w, "XdndEnter", XInternAtom(r.d, "text/uri-list", False));
    EXPECT_TRUE(wait_until([&] { return accent_soft_in_files_card(r) > 30000; }, 10s));
    send_xdnd(r.d, r.w, "XdndLeave", 0);
    EXPECT_TRUE(wait_until([&] { return accent_soft_in_files_card(r) < 4000; }, 10s));

    // A drag of plain text is not a drag of files: a new drag that offers only text puts out the
    // light that a drag of files turned on.
    send_xdnd(r.d, r.w, "XdndEnter", XInternAtom(r.d, "text/uri-list", False));
    ASSERT_TRUE(wait_until([&] { return accent_soft_in_files_card(r) > 30000; }, 10s));
    send_xdnd(r.d, r.w, "XdndEnter", XInternAtom(r.d, "text/plain", False));
    EXPECT_TRUE(wait_until([&] { return accent_soft_in_files_card(r) < 4000; }, 10s));
}

TEST(SidePanelWindow, CtrlEnterTranscribesTheFirstFileAndItsBadgeTurnsDone) {
    namespace fx = fixtures;
    const std::vector<std::string> files = {fx::stereo_mp3().string(), fx::video_with_sound().string(),
                                            fx::speech_wav().string()};
    const auto model = fx::small_shaped_model();
    RunningApp r(files, test::with_small_model(model));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();

    // The first row's badge, at its left: not finished yet.
    auto done_badge_pixels = [&] { return count_pixels(r.d, r.w, 40, 40, 36, 72, kSuccessSoft); };
    EXPECT_EQ(done_badge_pixels(), 0);

    ASSERT_EQ(r.press("ctrl+Return"), 0);

    // One 30-second window of the small model's shapes on two shared cores: allow minutes.
    EXPECT_TRUE(wait_until([&] { return done_badge_pixels() > 300; }, 600s)) << r.app->stderr_text();
}

TEST(SidePanelWindow, TabReachesTheTranscribeButtonAndSpaceStartsTheBatch) {
    const fs::path model = fixtures::tiny_model_full_length();
    RunningApp r({fixtures::stereo_mp3().string()}, test::with_small_model(model));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();

    // The focus ring around the Transcribe button, the only control as wide as the side panel:
    // two columns of accent left of its edge at x = 16, parted from its accent fill by two columns
    // of the background, so that it shows.
    auto ring_on_button = [&] {
        const int ring = count_pixels(r.d, r.w, 12, 300, 2, 370, test::kAccent);
        // (beside the button's straight edge; the ring's corners curve in above and below it)
        return count_pixels(r.d, r.w, 14, 610, 2, 20, test::kAccent) == 0 ? ring : -1;
    };
    auto done_badge_pixels = [&] { return count_pixels(r.d, r.w, 40, 40, 36, 72, kSuccessSoft); };
    EXPECT_EQ(ring_on_button(), 0);

    // Reading order: "Clear list", "Add files", the row, its Remove button, the language, the two
    // models, "More options", then the button.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(r.press("Tab"), 0);
    ASSERT_TRUE(wait_until([&] { return ring_on_button() > 40; }, 30s)) << r.app->stderr_text();
    EXPECT_EQ(done_badge_pixels(), 0);

    ASSERT_EQ(r.press("space"), 0);
    EXPECT_TRUE(wait_until([&] { return done_badge_pixels() > 300; }, 120s)) << r.app->stderr_text();
}

TEST(SidePanelWindow, WithAScrollbarTheRowsStillEndUnderAddFiles) {
    // Nine rows overflow the list, which then scrolls.
    const fs::path media = make_temp_folder("parlowen-media-");
    std::vector<std::string> files;
    for (int i = 1; i <= 9; ++i) {
        files.push_back((media / ("take " + std::to_string(i) + ".mp3")).string());
        fs::copy_file(fixtures::stereo_mp3(), files.back());
    }
    RunningApp r(files);
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();

    // The right end of what is drawn in `rgb` (or, with `other_than`, in anything else) on the
    // rows [y, y + height) between x = 200 and 310, short of the scrollbar and the card's outline.
    auto right_end = [&](int y, int height, unsigned long rgb, bool other_than) {
        int end = -1;
        test::for_each_pixel(r.d, r.w, 200, y, 110, height, [&](int x, int, unsigned long px) {
            if ((px == rgb) != other_than)
                end = std::max(end, x);
        });
        return end;
    };
    // Once the scrollbar shows (below the first row nothing else is drawn right of the names)...
    auto scrollbar_shown = [&] {
        int marks = 0;
        test::for_each_pixel(r.d, r.w, 250, 120, 64, 250,
                             [&](int, int, unsigned long px) { marks += px != test::kSurface; });
        return marks > 100;
    };
    ASSERT_TRUE(wait_until(scrollbar_shown, 30s)) << r.app->stderr_text();
    // ...the first row, selected, ends where "Add files" does: its fill is accent_soft.
    ASSERT_GT(right_end(78, 2, kAccentSoft, false), 0);
    const int add_files_end = right_end(30, 10, test::kSurface, true);
    ASSERT_GT(add_files_end, 250);
    EXPECT_NEAR(right_end(78, 2, kAccentSoft, false), add_files_end, 1);
    std::error_code ec;
    fs::remove_all(media, ec);
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a window is on the screen.
Rect rect_on_screen(Display *d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    Rect r{0, 0, a.width, a.height};
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &r.x, &r.y, &child);
    return r;
}

// The window's pixels in the square of 300 x 300 from (300, 100), which holds cards and the
// transcript panel's empty state.
using Pixels = std::vector<unsigned long>;
Pixels pixels_of(Display *d, Window w) {
    Pixels pixels;
    test::for_each_pixel(d, w, 300, 100, 300, 300, [&](int, int, unsigned long px) { pixels.push_back(px); });
    return pixels;
}

int same_pixels(Display *d, Window w, const Pixels &before) {
    const Pixels now = pixels_of(d, w);
    int same = 0;
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i)
        same += now[i] == before[i];
    return same;
}

// The desktop's recently used files, as the file dialog reads them from the data folder: one file.
void write_recent_files(const std::filesystem::path &data_home, const std::filesystem::path &file) {
    std::ofstream(data_home / "recently-used.xbel")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
           "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "<bookmark href=\"file://"
        << file.string()
        << "\" added=\"2024-01-01T00:00:00Z\" modified=\"2024-01-01T00:00:00Z\" "
           "visited=\"2024-01-01T00:00:00Z\">"
           "<info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"audio/mpeg\"/>"
           "<bookmark:applications><bookmark:application name=\"test\" exec=\"test %u\" "
           "modified=\"2024-01-01T00:00:00Z\" count=\"1\"/></bookmark:applications></metadata></info>"
           "</bookmark>\n</xbel>\n";
}

TEST(SidePanelWindow, CtrlOOpensTheDesktopsDialogOverTheWindowAndTheChosenFileJoinsTheList) {
    const auto file = fixtures::stereo_mp3();
    RunningApp r({}, [&](const std::filesystem::path &data) { write_recent_files(data, file); });
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    const std::string recent_files = read_file(r.data_root / "recently-used.xbel");
    EXPECT_LT(accent_soft_in_files_card(r), 4000); // the empty drop zone

    const Pixels before = pixels_of(r.d, r.w);
    ASSERT_EQ(r.press("ctrl+o"), 0);
    Window dialog = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            return (dialog = find_window(r.d, DefaultRootWindow(r.d), "Choose recordings or videos")) != 0;
        },
        30s))
        << r.app->stderr_text();

    // The dialog opens on the recently used files; the file is chosen with a double click on its row
    // once the row is drawn (its name darkens the white list).
    auto row_drawn = [&] {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(r.d, dialog, &a) || a.map_state != IsViewable)
            return false;
        int marks = 0;
        test::for_each_pixel(r.d, dialog, 180, 28, 340, 16,
                             [&](int, int, unsigned long px) { marks += px != test::kSurface; });
        return marks > 20;
    };
    ASSERT_TRUE(wait_until(row_drawn, 30s)) << r.app->stderr_text();
    // A click selects the row and Return opens it: a double click would count on the X server's
    // times of its two clicks, which a busy machine can set too far apart.
    auto choose_first_row = [&] {
        return test::xdotool({"mousemove", "--window", std::to_string(dialog), "250", "36", "click", "1"}) ==
                   0 &&
               test::press_keys(dialog, "Return") == 0;
    };

    // It belongs to the program's window: transient for it, and over it, no larger than it.
    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(r.d, dialog, &owner));
    EXPECT_EQ(owner, r.w);
    const Rect window_rect = rect_on_screen(r.d, r.w);
    auto within_window = [&] {
        const Rect d = rect_on_screen(r.d, dialog);
        return d.x >= window_rect.x && d.y >= window_rect.y &&
               d.x + d.width <= window_rect.x + window_rect.width &&
               d.y + d.height <= window_rect.y + window_rect.height;
    };
    EXPECT_TRUE(wait_until(within_window, 30s));

    // Moved down and right, the dialog uncovers the window's top left, which the window draws again
    // while the dialog is open: as it was before, not with what the dialog left there (small details
    // that follow the keyboard, which the dialog now has, may differ).
    EXPECT_LT(same_pixels(r.d, r.w, before), 300 * 300 * 9 / 10); // under the dialog
    XMoveWindow(r.d, dialog, window_rect.x + 600, window_rect.y + 440);
    XFlush(r.d);
    EXPECT_TRUE(wait_until([&] { return same_pixels(r.d, r.w, before) > 300 * 300 * 95 / 100; }, 30s))
        << same_pixels(r.d, r.w, before);
    ASSERT_TRUE(wait_until(row_drawn, 30s));
    ASSERT_TRUE(choose_first_row());

    // The new file is selected: its row is drawn with the selection fill.
    EXPECT_TRUE(wait_until([&] { return accent_soft_in_files_card(r) > 8000; }, 30s)) << r.app->stderr_text();

    // The choice is not recorded in the desktop's recently used files. GTK writes that list a
    // moment after the choice, when its loop runs again: the dialog is opened once more and the
    // same file chosen.
    ASSERT_EQ(r.press("ctrl+o"), 0);
    ASSERT_TRUE(wait_until(
        [&] {
            return (dialog = find_window(r.d, DefaultRootWindow(r.d), "Choose recordings or videos")) != 0;
        },
        30s));
    ASSERT_TRUE(wait_until(row_drawn, 30s)) << r.app->stderr_text();
    ASSERT_TRUE(choose_first_row());
    EXPECT_TRUE(wait_until(
        [&] {
            XWindowAttributes a{};
            return find_window(r.d, DefaultRootWindow(r.d), "Choose recordings or videos") == 0 ||
                   !XGetWindowAttributes(r.d, dialog, &a) || a.map_state != IsViewable;
        },
        30s));
    EXPECT_EQ(read_file(r.data_root / "recently-used.xbel"), recent_files);
    EXPECT_TRUE(r.app->stderr_text().empty()) << r.app->stderr_text(); // GTK kept quiet
}

// "More options" clicked twice where it stands, as an impatient double click does: the section
// opens above the row, so the second click closes it again and deletes nothing. "Delete models"
// asks first; Escape keeps the model and "Delete" removes it.
TEST(SidePanelWindow, MoreOptionsKeepsItsPlaceAndDeletingTheModelAsksFirst) {
    const fs::path model = fixtures::tiny_model_full_length();
    RunningApp r({}, test::with_small_model(model));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    const fs::path installed = r.data_root / "Parlowen" / "models" / "ggml-small-q5_1.bin";
    // "Delete models", the lowest link of the section: teal text just above the row, where the
    // closed card shows the grey description. Gives the link's middle row, or -1.
    auto delete_link_row = [&] {
        long rows = 0, n = 0;
        test::for_each_pixel(r.d, r.w, 30, 518, 200, 30, [&](int, int y, unsigned long px) {
            const long red = static_cast<long>(px >> 16), green = (px >> 8) & 0xFF, blue = px & 0xFF;
            if (green > red + 40 && blue > red + 40) {
                rows += y;
                ++n;
            }
        });
        return n > 10 ? static_cast<int>(rows / n) : -1;
    };
    auto dimmed = [&] { return count_pixels(r.d, r.w, 318, 100, 8, 20, 0xF5F6F8) == 0; };
    ASSERT_EQ(delete_link_row(), -1);
    ASSERT_EQ(test::xdotool({"windowfocus", "--sync", std::to_string(r.w)}), 0);
    // The layout has settled once the footer's switch shows its tick on the row's middle line.
    ASSERT_TRUE(wait_until([&] { return count_pixels(r.d, r.w, 16, 654, 18, 18, test::kAccent) > 3; }, 20s));

    ASSERT_EQ(r.click(70, 555), 0);
    ASSERT_TRUE(wait_until([&] { return delete_link_row() > 0; }, 20s));
    const int delete_link = delete_link_row();
    ASSERT_EQ(test::xdotool({"click", "1"}), 0); // where the pointer rests
    ASSERT_TRUE(wait_until([&] { return delete_link_row() == -1; }, 20s));
    EXPECT_TRUE(fs::is_symlink(installed));

    ASSERT_EQ(r.click(70, 555), 0);
    ASSERT_TRUE(wait_until([&] { return delete_link_row() > 0; }, 20s));
    ASSERT_EQ(r.click(60, delete_link), 0);
    ASSERT_TRUE(wait_until(dimmed, 20s));
    EXPECT_TRUE(fs::is_symlink(installed));
    ASSERT_EQ(r.press("Escape"), 0);
    ASSERT_TRUE(wait_until([&] { return !dimmed(); }, 20s));
    EXPECT_TRUE(fs::is_symlink(installed));

    // Asked again, "Delete" (the accent button in the middle of the window) removes the model.
    ASSERT_EQ(r.click(60, delete_link), 0);
    ASSERT_TRUE(wait_until(dimmed, 20s));
    long sum_x = 0, sum_y = 0, n = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            sum_x = sum_y = n = 0;
            test::for_each_pixel(r.d, r.w, 290, 240, 400, 200, [&](int x, int y, unsigned long px) {
                if (px == test::kAccent) {
                    sum_x += x;
                    sum_y += y;
                    ++n;
                }
            });
            return n > 500;
        },
        20s));
    ASSERT_EQ(r.click(static_cast<int>(sum_x / n), static_cast<int>(sum_y / n)), 0);
    EXPECT_TRUE(wait_until([&] { return !fs::is_symlink(installed); }, 20s));
    EXPECT_TRUE(wait_until([&] { return !dimmed(); }, 20s));
}

} // namespace
} // namespace parlowen
