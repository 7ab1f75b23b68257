// Decoding real files made by the ffmpeg command.

#include "fixtures.h"
#include "platform/media.h"

#include <gtest/gtest.h>

namespace parlowen {
namespace {

namespace fx = fixtures;

struct Decoded {
    std::optional<MediaError> error; // from opening or the output format
    std::optional<double> duration;
    std::size_t samples = 0;
    std::size_t capacity = 0;
};

Decoded decode(const std::filesystem::path &path) {
    Decoded result;
    auto opened = open_audio(path);
    if (auto *error = std::get_if<MediaError>(&opened)) {
        result.error = *error;
        return result;
    }
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    result.duration = media_duration(reader);
    if ((result.error = request_pcm_output(reader)))
        return result;
    std::vector<float> buffer;
    buffer.reserve(kSampleBufferRoom);
    std::atomic<bool> stop{false};
    for (;;) {
        auto status = read_samples(reader, buffer, stop);
        if (auto *error = std::get_if<MediaError>(&status)) {
            ADD_FAILURE() << "read failed: " << error->detail;
            break;
        }
        if (std::get<ReadStatus>(status) != ReadStatus::More)
            break;
    }
    result.samples = buffer.size();
    result.capacity = buffer.capacity();
    return result;
}

TEST(MediaTest, DecodesFilesOrClassifiesTheirFailure) {
    ASSERT_FALSE(start_media_services());
    struct Case {
        const char *name;
        std::filesystem::path path;
        std::optional<MediaError::Kind> error;
        std::optional<double> duration; // seconds, within 0.1
        std::size_t samples;            // within 1 %
    };
    const Case cases[] = {
        {"stereo 44.1 kHz MP3", fx::stereo_mp3(), std::nullopt, 10.0, 160'000},
        {"MP4 with sound", fx::video_with_sound(), std::nullopt, 5.0, 80'000},
        {"MP4 without sound", fx::video_without_sound(), MediaError::Kind::NoSound, {}, 0},
        {"text named .mp3", fx::text_named_mp3(), MediaError::Kind::Unreadable, {}, 0},
        {"missing file", fx::fixtures_folder() / "no-such-file.mp3", MediaError::Kind::Unreadable, {}, 0},
        {"WAV header without data", fx::wav_header_only(), std::nullopt, std::nullopt, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded got = decode(c.path);
        ASSERT_EQ(got.error.has_value(), c.error.has_value()) << (got.error ? got.error->detail : "");
        if (c.error) {
            EXPECT_EQ(got.error->kind, *c.error);
            continue;
        }
        ASSERT_EQ(got.duration.has_value(), c.duration.has_value());
        if (c.duration) {
            EXPECT_NEAR(*got.duration, *c.duration, 0.1);
        }
        EXPECT_NEAR(static_cast<double>(got.samples), static_cast<double>(c.samples), c.samples * 0.01);
        EXPECT_EQ(got.capacity, kSampleBufferRoom) << "the buffer grew";
    }
}

TEST(MediaTest, ReadingStopsWhenAskedAndTheDurationNeedsNoDecoding) {
    auto opened = open_audio(fx::stereo_mp3());
    ASSERT_TRUE(std::holds_alternative<MediaReaderPtr>(opened));
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    EXPECT_NEAR(media_duration(reader).value_or(0), 10.0, 0.1); // before any output format is set
    ASSERT_FALSE(request_pcm_output(reader));
    std::vector<float> buffer;
    std::atomic<bool> stop{true};
    auto status = read_samples(reader, buffer, stop);
    ASSERT_TRUE(std::holds_alternative<ReadStatus>(status));
    EXPECT_EQ(std::get<ReadStatus>(status), ReadStatus::Stopped);
    EXPECT_TRUE(buffer.empty());
}

TEST(MediaTest, TheSoundKeepsItsLevelThroughTheConversion) {
    // A full-scale tone in both channels stays a full-scale tone in the mono mix.
    auto opened = open_audio(fx::stereo_mp3());
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    ASSERT_FALSE(request_pcm_output(reader));
    std::vector<float> buffer;
    std::atomic<bool> stop{false};
    while (buffer.size() < 32'000)
        ASSERT_EQ(std::get<ReadStatus>(read_samples(reader, buffer, stop)), ReadStatus::More);
    float peak = 0;
    for (std::size_t i = 16'000; i < 32'000; ++i)
        peak = std::max(peak, std::abs(buffer[i]));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.01f);
}

} // namespace
} // namespace parlowen
