// The playback reader on files made by the ffmpeg command, against the same files decoded by the
// ffmpeg command itself.

#include <gtest/gtest.h>

#include "../support/playback_frames.h"
#include "fixtures.h"
#include "platform/media.h"
#include "platform/playback.h"

#include <cmath>

namespace parlowen {
namespace {

namespace fx = fixtures;

constexpr int kRate = 48000;

PlaybackReaderPtr open_or_fail(const std::filesystem::path &path, int rate) {
    auto opened = open_playback(path, rate);
    if (auto *failure = std::get_if<MediaError>(&opened)) {
        ADD_FAILURE() << path << ": " << failure->detail;
        return nullptr;
    }
    return std::move(std::get<PlaybackReaderPtr>(opened));
}

TEST(PlaybackTest, OpensTheFilesOwnChannelsAtTheRateAsked) {
    ASSERT_FALSE(start_media_services());
    struct Case {
        const char *name;
        std::filesystem::path path;
        int rate;
        std::optional<MediaError::Kind> error;
        int channels;
        std::int64_t duration_ms; // within 50 ms
    };
    const Case cases[] = {
        {"stereo 44.1 kHz MP3 at 48 kHz", fx::timeline("mp3"), 48000, std::nullopt, 2, 60'000},
        {"stereo 44.1 kHz WAV at its own rate", fx::timeline("wav"), 44100, std::nullopt, 2, 60'000},
        {"mono 22.05 kHz WAV at 48 kHz", fx::speech_wav(), 48000, std::nullopt, 1, 0},
        {"MP4 with sound", fx::video_with_sound(), 48000, std::nullopt, 1, 5'000},
        {"MP4 without sound", fx::video_without_sound(), 48000, MediaError::Kind::NoSound, 0, 0},
        {"text named .mp3", fx::text_named_mp3(), 48000, MediaError::Kind::Unreadable, 0, 0},
        {"missing file", fx::fixtures_folder() / "no-such-file.mp3", 48000, MediaError::Kind::Unreadable, 0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = open_playback(c.path, c.rate);
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<MediaError>(opened));
            EXPECT_EQ(std::get<MediaError>(opened).kind, *c.error);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PlaybackReaderPtr>(opened)) << std::get<MediaError>(opened).detail;
        PlaybackReader &reader = *std::get<PlaybackReaderPtr>(opened);
        EXPECT_EQ(playback_format(reader), (PlaybackFormat{c.channels, c.rate}));
        if (c.duration_ms > 0) {
            ASSERT_TRUE(playback_duration_ms(reader));
            EXPECT_NEAR(static_cast<double>(*playback_duration_ms(reader)), c.duration_ms, 50);
        }
        // A second of sound, at the rate asked: the reads give whole frames that are not silence.
        const test::Frames got = test::read_frames(reader, static_cast<std::size_t>(c.rate));
        EXPECT_EQ(got.samples.size() % static_cast<std::size_t>(c.channels), 0u);
        EXPECT_GE(got.count(), static_cast<std::size_t>(c.rate));
        EXPECT_GT(test::peak(got, 0, got.count()), 0.05f);
    }
}

// Each seek puts the next frame read at the time asked: the sound read from there is the
// reference's own from that frame on. Exactly so for a WAV file at its own rate. An MP3 file is
// placed by its size (it has no index), where FFmpeg's demuxer names the time of the frame it finds
// to within one frame (26 ms), and its sound is converted to 48 kHz here; the noise converted
// from another starting point than the reference's matches it less closely, but as sharply.
TEST(PlaybackTest, ASeekLandsOnTheFrameAsked) {
    ASSERT_FALSE(start_media_services());
    struct Case {
        const char *ext;
        int rate;
        double tolerance_frames;
        double least_correlation;
    } cases[] = {{"wav", 44100, 0, 0.999}, {"mp3", 48000, 48000 * (1152.0 / 44100 + 0.001), 0.6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ext);
        const std::filesystem::path file = fx::timeline(c.ext);
        const test::Frames reference = test::read_float_file(fx::float_frames(file, c.rate), 2);
        PlaybackReaderPtr reader = open_or_fail(file, c.rate);
        ASSERT_TRUE(reader);
        // Forwards, backwards, to the start and close to the end.
        for (const std::int64_t ms : {30'000, 1'234, 0, 45'678, 59'000}) {
            SCOPED_TRACE(ms);
            ASSERT_FALSE(seek_playback(*reader, ms));
            const test::Frames got = test::read_frames(*reader, c.rate / 5);
            ASSERT_GE(got.count(), static_cast<std::size_t>(c.rate / 5));
            const auto expected =
                static_cast<std::size_t>(std::llround(ms * c.rate / 1000.0)); // the nearest frame
            const std::size_t from = expected > static_cast<std::size_t>(c.rate) ? expected - c.rate : 0;
            // The piece from 50 ms in: the first frames of the file are the encoder's ramp.
            const std::size_t into = c.rate / 20;
            const test::Match match =
                test::find_piece(got, into, c.rate / 10, reference, from, expected + c.rate);
            EXPECT_GT(match.correlation, c.least_correlation);
            EXPECT_NEAR(static_cast<double>(match.frame), static_cast<double>(expected + into),
                        c.tolerance_frames);
        }
    }
}

TEST(PlaybackTest, ReadsEndAtTheEndOfTheSound) {
    ASSERT_FALSE(start_media_services());
    PlaybackReaderPtr reader = open_or_fail(fx::timeline("mp3"), kRate);
    ASSERT_TRUE(reader);
    // The sound's own end; the container's duration counts the encoder's padding too.
    const std::int64_t end = fx::kTimelineSeconds * 1000;
    struct Case {
        std::int64_t from_ms;
        double seconds_left; // within 30 ms
    } cases[] = {{end - 500, 0.5}, {end + 2'000, 0.0}, {end - 1'500, 1.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from_ms);
        ASSERT_FALSE(seek_playback(*reader, c.from_ms));
        bool ended = false;
        const test::Frames got = test::read_frames(*reader, 10 * kRate, &ended);
        EXPECT_TRUE(ended);
        EXPECT_NEAR(static_cast<double>(got.count()) / kRate, c.seconds_left, 0.03);
        // And stays ended.
        std::vector<float> more;
        auto again = read_playback(*reader, more);
        ASSERT_TRUE(std::holds_alternative<ReadStatus>(again));
        EXPECT_EQ(std::get<ReadStatus>(again), ReadStatus::Ended);
    }
}

// A file that is being transcribed plays too: the two readers are independent.
TEST(PlaybackTest, ATranscriptionsReaderAndAPlaybackReaderReadTheSameFile) {
    ASSERT_FALSE(start_media_services());
    const std::filesystem::path file = fx::timeline("mp3");
    auto transcribing = open_audio(file);
    ASSERT_TRUE(std::holds_alternative<MediaReaderPtr>(transcribing));
    MediaReader &recognition = *std::get<MediaReaderPtr>(transcribing);
    ASSERT_FALSE(request_pcm_output(recognition));
    PlaybackReaderPtr playback = open_or_fail(file, kRate);
    ASSERT_TRUE(playback);
    ASSERT_FALSE(seek_playback(*playback, 20'000));
    std::vector<float> samples;
    std::atomic<bool> stop{false};
    for (int i = 0; i < 50; ++i) {
        (void)read_samples(recognition, samples, stop);
        const test::Frames frames = test::read_frames(*playback, 4800);
        ASSERT_GT(frames.count(), 0u);
    }
    EXPECT_GT(samples.size(), 16000u);
}

} // namespace
} // namespace parlowen
