// Listening to a transcribed file in the real program, its sound written by SDL's disk driver: a
// paragraph's time plays the file's own sound from that paragraph's start, the paragraph being
// heard is marked and the mark follows to another one, and pause writes only silence.

#include <gtest/gtest.h>

#include "../support/sound_match.h"
#include "../support/test_env.h"
#include "fixtures.h"
// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "running_app.h"

#include <chrono>
#include <filesystem>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::count_pixels;
using test::wait_until;

constexpr int kRate = 48000; // what the player asks of the device, which the disk driver gives

TEST(PlaybackWindow, AParagraphsTimePlaysItsOwnSoundTheMarkFollowsAndPauseIsSilent) {
    // 95 s: white noise on the left, for the sound to be found by its shape, and a tone on the right.
    const fs::path sound = fixtures::made_by_ffmpeg(
        "playback-95s.mp3", {"-f", "lavfi", "-i", "anoisesrc=d=95:c=white:r=44100:a=0.3", "-f", "lavfi", "-i",
                             "sine=f=440:r=44100:d=95", "-filter_complex", "[0][1]amerge=inputs=2", "-c:a",
                             "libmp3lame", "-b:a", "192k"});
    const fs::path media = make_temp_folder("parlowen-media-");
    fs::copy_file(sound, media / "Lecture.mp3");
    const fs::path played = media / "played.raw";
    test::RunOptions options;
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", played.string()}};
    test::RunningApp r({(media / "Lecture.mp3").string()},
                       test::with_small_model(fixtures::tiny_model_full_length(), true), options);
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    ASSERT_EQ(r.press("ctrl+Return"), 0);
    ASSERT_TRUE(
        wait_until([&] { return count_pixels(r.d, r.w, 330, 28, 400, 32, test::kSuccessSoft) > 300; }, 120s))
        << r.app->stderr_text();

    // The scripted model heard a paragraph at 0:00, 0:30 and 1:00, one row each; a row being heard
    // is filled with the accent.
    auto row_y = [](int row) { return 111 + 33 * row; };
    auto marked = [&](int row) {
        return count_pixels(r.d, r.w, 420, row_y(row) - 9, 80, 18, test::kAccent) > 600;
    };
    auto written = [&] { return test::read_float_file(played, 2); };
    EXPECT_FALSE(marked(1));
    ASSERT_EQ(r.click(360, row_y(1)), 0); // 0:30
    EXPECT_TRUE(wait_until([&] { return marked(1); }, 30s)) << r.app->stderr_text();
    ASSERT_TRUE(wait_until([&] { return test::first_sound(written()).has_value(); }, 30s))
        << "nothing played";

    // Ctrl+K pauses: from a moment on only silence is written, and the mark stays.
    ASSERT_EQ(r.press("ctrl+k"), 0);
    std::size_t paused = 0;
    EXPECT_TRUE(wait_until(
        [&] {
            const test::Frames now = written();
            paused = now.count();
            return paused > std::size_t{kRate} && test::peak(now, paused - kRate / 2, paused) < 1e-3f;
        },
        30s))
        << "sound went on after the pause";
    EXPECT_TRUE(marked(1));

    // The next paragraph's time plays from its start: the first sound written after the silence is
    // the file's own from 60 s on, within 50 ms; the mark follows.
    ASSERT_EQ(r.click(360, row_y(2)), 0); // 1:00
    EXPECT_TRUE(wait_until([&] { return marked(2) && !marked(1); }, 30s)) << r.app->stderr_text();
    test::Frames out;
    std::optional<std::size_t> start;
    ASSERT_TRUE(wait_until(
        [&] {
            out = written();
            start = test::first_sound(out, paused);
            return start && out.count() > *start + kRate / 5;
        },
        30s))
        << "nothing played after the click";
    const test::Frames reference = test::read_float_file(fixtures::float_frames(sound, kRate), 2);
    const test::Match found = test::find_piece(out, *start, kRate / 10, reference, std::size_t{kRate} * 59,
                                               std::size_t{kRate} * 61);
    EXPECT_GT(found.correlation, 0.9) << "the sound played is not the file's";
    EXPECT_NEAR(static_cast<double>(found.frame) / kRate, 60.0, 0.05);
    std::error_code ec;
    fs::remove_all(media, ec);
}

} // namespace
} // namespace parlowen
