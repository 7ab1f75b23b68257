// The Windows build's playback reader, under Wine: Media Foundation's source reader on the files
// tests/windows/make_media.sh makes in the working folder, against the same files decoded to
// 48 kHz by the ffmpeg command. Wine's reader keeps the stream's own rate, so there the frames are
// converted by the reader's common part; on Windows the system converts them.

#include <gtest/gtest.h>

#include "../support/playback_frames.h"
#include "platform/media.h"
#include "platform/playback.h"

#include <windows.h>

#include <cmath>
#include <iostream>

namespace parlowen {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;

fs::path fixture(const char *name) {
    return fs::current_path() / name;
}

// Wine's source reader (version 8) decodes MP3 through GStreamer, whose decoder keeps the
// encoder's delay at the start (about 25 ms) and whose seeks land some tens of milliseconds off
// while the times it gives the samples say otherwise; Windows's own decoder does neither.
bool under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(PlaybackWindows, GivesTheFilesChannelsAtTheRateAskedFromTheTimeAsked) {
    ASSERT_EQ(start_media_services(), std::nullopt);
    // The WAV file's times are exact everywhere; an MP3 decoder's own delay at the start may
    // differ from FFmpeg's by up to one frame of 1152 samples.
    const double mp3_ms = under_wine() ? 100.0 : 1000.0 * 1152 / 44100 + 1;
    const struct {
        const char *name;
        double tolerance_ms;
        double least_correlation;
    } cases[] = {{"timeline.wav", 1.0, 0.85}, {"timeline.mp3", mp3_ms, under_wine() ? 0.3 : 0.6}};
    if (under_wine())
        std::cout << "Wine lacks what Windows has: MP3 seeks are checked to within " << mp3_ms
                  << " ms here.\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = open_playback(fixture(c.name), kRate);
        ASSERT_TRUE(std::holds_alternative<PlaybackReaderPtr>(opened)) << std::get<MediaError>(opened).detail;
        PlaybackReader &reader = *std::get<PlaybackReaderPtr>(opened);
        EXPECT_EQ(playback_format(reader), (PlaybackFormat{2, kRate}));
        ASSERT_TRUE(playback_duration_ms(reader));
        EXPECT_NEAR(static_cast<double>(*playback_duration_ms(reader)), 60'000.0, 100.0);

        const test::Frames reference =
            test::read_float_file(fixture((std::string(c.name) + ".48000.f32").c_str()), 2);
        ASSERT_GT(reference.count(), static_cast<std::size_t>(59 * kRate));
        for (const std::int64_t ms : {-1, 30'000, 1'234, 45'678}) {
            SCOPED_TRACE(ms);
            if (ms >= 0) {
                ASSERT_EQ(seek_playback(reader, ms), std::nullopt);
            }
            const test::Frames got = test::read_frames(reader, kRate / 5);
            ASSERT_GE(got.count(), static_cast<std::size_t>(kRate / 5));
            // (-1: read from the start without a seek.)
            const auto expected =
                static_cast<std::size_t>(std::llround(std::max<std::int64_t>(ms, 0) * kRate / 1000.0));
            const test::Match match =
                test::find_piece(got, kRate / 20, kRate / 10, reference,
                                 expected > kRate / 2 ? expected - kRate / 2 : 0, expected + kRate);
            EXPECT_GT(match.correlation, c.least_correlation);
            const double off_ms =
                (static_cast<double>(match.frame) - (expected + kRate / 20)) * 1000.0 / kRate;
            std::cout << c.name << " from " << ms << " ms: " << off_ms << " ms off, correlation "
                      << match.correlation << "\n";
            EXPECT_NEAR(off_ms, 0.0, c.tolerance_ms);
        }
    }
}

TEST(PlaybackWindows, FilesWithoutSoundOrUnreadableAreRefused) {
    ASSERT_EQ(start_media_services(), std::nullopt);
    const struct {
        const char *name;
        MediaError::Kind kind;
    } cases[] = {{"video-without-sound.mp4", MediaError::Kind::NoSound},
                 {"text.mp3", MediaError::Kind::Unreadable},
                 {"no-such-file.mp3", MediaError::Kind::Unreadable}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = open_playback(fixture(c.name), kRate);
        ASSERT_TRUE(std::holds_alternative<MediaError>(opened));
        EXPECT_EQ(std::get<MediaError>(opened).kind, c.kind);
    }
}

} // namespace
} // namespace parlowen
