// The player through SDL's disk audio driver, which writes what the device plays to a file as raw
// floats at the pace of a real device (and silence while nothing is queued or the device is
// paused). What it wrote is compared with the file's own sound, decoded by the ffmpeg command.
// On Linux the fixtures make the media; the Windows build runs the same tests under Wine on the
// media tests/windows/make_media.sh makes in the working folder. On Windows the driver's file can
// be read only once the device is closed, so the tests note how much had been written at each
// step and look at the sound at the end.

#include "../fixtures/fixtures.h"
#include "../support/sound_match.h"
#include "../support/test_env.h"
#include "../support/wait.h"
#include "engine/player.h"
#include "platform/audio_output.h"

#include <gtest/gtest.h>

#include <cmath>

namespace parlowen {
namespace {

namespace fx = fixtures;
using namespace std::chrono_literals;

constexpr int kRate = kPreferredOutputRate; // the disk driver does not say a rate of its own
constexpr int kChannels = 2;
constexpr std::size_t kFramesPerMs = kRate / 1000;

struct Media {
    std::filesystem::path timeline;  // the timeline
    std::filesystem::path reference; // its sound at kRate
    std::filesystem::path text;      // a text file named .mp3
    std::filesystem::path no_sound;  // a video without sound
    std::filesystem::path missing;
};

const Media &media() {
#ifdef _WIN32
    // The WAV timeline: Wine decodes MP3 through GStreamer, whose seeks land up to a few hundred
    // milliseconds off (platform/playback_windows_test.cpp shows it), where Windows's own do not.
    const std::filesystem::path here = std::filesystem::current_path();
    static const Media files{here / "timeline.wav", here / "timeline.wav.48000.f32", here / "text.mp3",
                             here / "video-without-sound.mp4", here / "no-such-file.mp3"};
#else
    static const Media files{fx::timeline("mp3"), fx::float_frames(fx::timeline("mp3"), kRate),
                             fx::text_named_mp3(), fx::video_without_sound(),
                             fx::fixtures_folder() / "no-such-file.mp3"};
#endif
    return files;
}

// A player whose device is SDL's disk writer, writing into a folder of the test's own.
class Listening {
  public:
    explicit Listening(const char *driver = "disk",
                       std::optional<std::filesystem::path> output = std::nullopt)
        : folder_(make_temp_folder("parlowen-player-")), output_(output.value_or(folder_ / "played.raw")),
          driver_("SDL_AUDIODRIVER", driver), file_("SDL_DISKAUDIOFILE", output_) {
        player = Player::start({});
    }
    ~Listening() {
        player.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    std::size_t written() const { return test::float_file_frames(output_, kChannels); }
    // Ends the player, and so closes the device, and gives all it wrote.
    test::Frames finish() {
        player.reset();
        return test::read_float_file(output_, kChannels);
    }
    // Waits until the device has written `frames` more than `from`.
    bool wait_written(std::size_t from, std::size_t frames) const {
        return test::wait_until([&] { return written() >= from + frames; }, 10s, 5ms);
    }
    bool wait_view(const std::function<bool(const PlayerView &)> &done) const {
        return test::wait_until([&] { return done(player->view()); }, 10s, 5ms);
    }
    std::optional<PlayerProblem> wait_problem() const {
        std::optional<PlayerProblem> problem;
        test::wait_until([&] { return (problem = player->take_problem()).has_value(); }, 10s, 5ms);
        return problem;
    }

    std::unique_ptr<Player> player;

  private:
    std::filesystem::path folder_;
    std::filesystem::path output_;
    ScopedEnvironment driver_, file_;
};

// The time in the file, in ms, of the 100 ms of `played` from frame `at` on, looked for within
// `around_ms` +-1.5 s in the reference (the left channel's noise).
double file_time_ms(const test::Frames &played, std::size_t at, std::int64_t around_ms,
                    const test::Frames &reference) {
    const std::size_t around = static_cast<std::size_t>(std::max<std::int64_t>(around_ms, 0)) * kFramesPerMs;
    const std::size_t span = 1500 * kFramesPerMs;
    const test::Match match = test::find_piece(played, at, 100 * kFramesPerMs, reference,
                                               around > span ? around - span : 0, around + span);
    EXPECT_GT(match.correlation, 0.6) << "the sound played is not the file's near " << around_ms << " ms";
    return static_cast<double>(match.frame) / kFramesPerMs;
}

const test::Frames &reference() {
    static const test::Frames frames = test::read_float_file(media().reference, 2);
    return frames;
}

TEST(PlayerTest, PlaysFromTheTimeAskedAndTellsWhatIsHeard) {
    Listening listening;
    ASSERT_TRUE(listening.player);
    const std::filesystem::path file = media().timeline;
    listening.player->play(file, 20'000);
    EXPECT_EQ(listening.player->view().file, file);
    EXPECT_EQ(listening.player->view().position_ms, 20'000);
    ASSERT_TRUE(listening.wait_view([](const PlayerView &view) { return view.playing; }));

    // While it plays, what it says is heard follows what the device has written.
    ASSERT_TRUE(listening.wait_written(0, 500 * kFramesPerMs));
    const std::size_t written = listening.written();
    const PlayerView view = listening.player->view();
    ASSERT_TRUE(view.duration_ms);
    EXPECT_NEAR(static_cast<double>(*view.duration_ms), 60'000.0, 100.0);
    // The position never runs backwards.
    std::int64_t last = 0;
    for (int i = 0; i < 20; ++i) {
        const std::int64_t now = listening.player->view().position_ms;
        EXPECT_GE(now, last);
        last = now;
        ASSERT_TRUE(listening.wait_written(listening.written(), kFramesPerMs));
    }
    ASSERT_TRUE(listening.wait_written(0, 2'700 * kFramesPerMs));

    const test::Frames played = listening.finish();
    const std::optional<std::size_t> start = test::first_sound(played);
    ASSERT_TRUE(start);
    EXPECT_NEAR(static_cast<double>(view.position_ms),
                20'000.0 + static_cast<double>(written - *start) / kFramesPerMs, 60.0);
    // The sound is the file's own from 20 s on, without a gap, for the two seconds that follow.
    for (const std::int64_t after_ms : {100, 1'000, 2'000}) {
        SCOPED_TRACE(after_ms);
        EXPECT_NEAR(file_time_ms(played, *start + after_ms * kFramesPerMs, 20'000 + after_ms, reference()),
                    20'000.0 + after_ms, 50.0);
    }
}

TEST(PlayerTest, PauseWritesSilenceAndResumeGoesOnFromThere) {
    Listening listening;
    ASSERT_TRUE(listening.player);
    listening.player->play(media().timeline, 10'000);
    ASSERT_TRUE(listening.wait_view([](const PlayerView &view) { return view.position_ms >= 11'000; }));
    listening.player->pause();
    EXPECT_FALSE(listening.player->view().playing);
    const std::size_t paused_at = listening.written();

    // A buffer or two taken before the pause still plays; after that only silence, and the position
    // stands still.
    ASSERT_TRUE(listening.wait_written(paused_at, 100 * kFramesPerMs));
    const std::int64_t paused_position = listening.player->view().position_ms;
    ASSERT_TRUE(listening.wait_written(paused_at, 600 * kFramesPerMs));
    const std::size_t silent_from = paused_at + 100 * kFramesPerMs, silent_to = listening.written();
    EXPECT_EQ(listening.player->view().position_ms, paused_position);
    EXPECT_FALSE(listening.player->view().playing);

    listening.player->resume();
    const std::size_t resumed_at = listening.written();
    ASSERT_TRUE(listening.wait_view([](const PlayerView &view) { return view.playing; }));
    ASSERT_TRUE(listening.wait_written(resumed_at, 500 * kFramesPerMs));

    // Closing drops the file and the sound.
    listening.player->close();
    EXPECT_FALSE(listening.player->view().file);
    ASSERT_TRUE(listening.wait_view([](const PlayerView &view) { return !view.playing && !view.file; }));
    const std::size_t closed_at = listening.written();
    ASSERT_TRUE(listening.wait_written(closed_at, 300 * kFramesPerMs));
    const std::size_t closed_to = listening.written();

    const test::Frames played = listening.finish();
    EXPECT_EQ(test::peak(played, silent_from, silent_to), 0.0f);
    const std::optional<std::size_t> again = test::first_sound(played, silent_from);
    ASSERT_TRUE(again);
    EXPECT_NEAR(file_time_ms(played, *again + 100 * kFramesPerMs, paused_position + 100, reference()),
                static_cast<double>(paused_position) + 100.0, 50.0);
    EXPECT_EQ(test::peak(played, closed_at + 100 * kFramesPerMs, closed_to), 0.0f);
}

TEST(PlayerTest, SeeksLandWhereAskedAndStayInTheFile) {
    Listening listening;
    ASSERT_TRUE(listening.player);
    listening.player->play(media().timeline, 5'000);
    ASSERT_TRUE(listening.wait_view([](const PlayerView &view) { return view.position_ms >= 5'300; }));

    // While playing: the sound from then on is the file's from 40 s (checked below); the old sound
    // queued at the device is dropped, all but the buffer or two it had taken already.
    const std::size_t sought_at = listening.written();
    listening.player->seek(40'000);
    EXPECT_EQ(listening.player->view().position_ms, 40'000);
    ASSERT_TRUE(listening.wait_written(sought_at, 700 * kFramesPerMs));
    EXPECT_TRUE(listening.player->view().playing);

    // While paused: resuming starts exactly at the point.
    listening.player->pause();
    listening.player->seek(33'333);
    EXPECT_EQ(listening.player->view().position_ms, 33'333);
    const std::size_t paused_at = listening.written();
    ASSERT_TRUE(listening.wait_written(paused_at, 200 * kFramesPerMs));
    listening.player->resume();
    ASSERT_TRUE(listening.wait_written(listening.written(), 500 * kFramesPerMs));

    // A skip moves from where the sound is; seeks are kept within the file.
    const std::int64_t before = listening.player->view().position_ms;
    listening.player->skip(-5'000);
    EXPECT_NEAR(static_cast<double>(listening.player->view().position_ms), before - 5'000.0, 1.0);
    listening.player->seek(-300);
    EXPECT_EQ(listening.player->view().position_ms, 0);
    listening.player->seek(3'600'000);
    EXPECT_EQ(listening.player->view().position_ms, *listening.player->view().duration_ms);
    // There the file has ended: not playing, and resume starts it again.
    ASSERT_TRUE(listening.wait_view([](const PlayerView &view) { return !view.playing; }));
    listening.player->resume();
    ASSERT_TRUE(listening.wait_view([](const PlayerView &view) {
        return view.playing && view.position_ms > 0 && view.position_ms < 1'000;
    }));

    const test::Frames played = listening.finish();
    const double heard = file_time_ms(played, sought_at + 500 * kFramesPerMs, 40'500, reference());
    EXPECT_GT(heard, 40'500.0 - 70.0);
    EXPECT_LT(heard, 40'500.0 + 50.0);
    const std::optional<std::size_t> start = test::first_sound(played, paused_at + 150 * kFramesPerMs);
    ASSERT_TRUE(start);
    EXPECT_NEAR(file_time_ms(played, *start + 50 * kFramesPerMs, 33'383, reference()), 33'383.0, 50.0);
}

// At 1.5 times the speed, the tone of second s of the file is heard after (s - 10) / 1.5 seconds
// of sound, at its own pitch (a plain speed-up would raise it by half).
TEST(PlayerTest, FasterPlaysTheRightStretchAtItsOwnPitch) {
    Listening listening;
    ASSERT_TRUE(listening.player);
    listening.player->set_speed(1.4f); // the nearest offered speed is taken
    EXPECT_EQ(listening.player->view().speed, 1.5f);
    listening.player->play(media().timeline, 10'000);
    ASSERT_TRUE(listening.wait_view([](const PlayerView &view) { return view.playing; }));
    ASSERT_TRUE(listening.wait_written(0, 3'200 * kFramesPerMs));
    const PlayerView view = listening.player->view();
    const std::size_t written = listening.written();
    const test::Frames played = listening.finish();
    const std::optional<std::size_t> start = test::first_sound(played);
    ASSERT_TRUE(start);
    for (const int second : {11, 13, 14}) {
        SCOPED_TRACE(second);
        const double output_seconds = (second + 0.5 - 10) / 1.5; // the middle of that second
        const auto at = *start + static_cast<std::size_t>(output_seconds * kRate) - 50 * kFramesPerMs;
        EXPECT_NEAR(test::tone_hz(played, at, 100 * kFramesPerMs, kRate, 1), fx::timeline_hz(second), 15.0);
    }
    // The position runs one and a half times as fast.
    EXPECT_NEAR(static_cast<double>(view.position_ms),
                10'000.0 + 1.5 * static_cast<double>(written - *start) / kFramesPerMs, 100.0);
}

TEST(PlayerTest, FailuresAreReportedAndThePlayerGoesOn) {
    struct Case {
        const char *name;
        const char *driver;
        std::optional<std::filesystem::path> device_file; // else one in the test's folder
        std::filesystem::path media;
        PlayerProblem::Kind kind;
    };
    std::vector<Case> cases = {
        {"missing file", "disk", std::nullopt, media().missing, PlayerProblem::Kind::Undecodable},
        {"text named .mp3", "disk", std::nullopt, media().text, PlayerProblem::Kind::Undecodable},
        {"a file without sound", "disk", std::nullopt, media().no_sound, PlayerProblem::Kind::Undecodable},
        {"no such sound driver", "no-such-driver", std::nullopt, media().timeline,
         PlayerProblem::Kind::NoDevice},
        {"a device that cannot be opened", "disk", "/no-such-folder/played.raw", media().timeline,
         PlayerProblem::Kind::NoDevice},
    };
#ifndef _WIN32
    // The disk driver takes a failed write for a device gone away.
    cases.push_back({"a device that fails while playing", "disk", "/dev/full", media().timeline,
                     PlayerProblem::Kind::DeviceLost});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Listening listening(c.driver, c.device_file);
        ASSERT_TRUE(listening.player);
        listening.player->play(c.media, 1'000);
        const std::optional<PlayerProblem> problem = listening.wait_problem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->kind, c.kind);
        EXPECT_FALSE(problem->detail.empty());
        EXPECT_FALSE(listening.player->take_problem()) << "each problem once";
        EXPECT_FALSE(listening.player->view().playing);
        if (c.kind == PlayerProblem::Kind::Undecodable) {
            // The next file plays.
            listening.player->play(media().timeline, 1'000);
            EXPECT_TRUE(listening.wait_view([](const PlayerView &view) { return view.playing; }));
        }
    }
}

} // namespace
} // namespace parlowen
