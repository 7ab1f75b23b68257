// The Windows build's decoding, under Wine: Media Foundation's source reader on files made by the
// ffmpeg command (tests/windows/make_media.sh), which the test finds in its working folder.

#include "../support/decode_media.h"
#include "platform/media.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <iostream>

namespace parlowen {
namespace {

namespace fs = std::filesystem;

struct Decoded {
    std::optional<MediaError> error; // from opening, the output format or reading
    std::optional<double> duration;
    std::size_t samples = 0;
    float peak = 0; // the loudest sample
};

Decoded decode(const fs::path &path, bool probe_only = false) {
    Decoded result;
    if ((result.error = start_media_services()))
        return result;
    const test::DecodedMedia media = test::decode_media(path, probe_only);
    result.error = media.error;
    result.duration = media.duration;
    result.samples = media.samples.size();
    for (float sample : media.samples)
        result.peak = std::max(result.peak, std::abs(sample));
    return result;
}

fs::path fixture(const char *name) {
    return fs::current_path() / name;
}

// Wine's source reader (version 8) offers a file's sound only at its own rate and channel count:
// it has no resampler or down-mixer to put behind the decoder, as Windows has. There the request
// for 16 kHz mono is refused, which the layer reports as Unreadable, as it would on Windows for
// sound without a converter. Under Wine the tests expect exactly that and say so.
bool under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void note_wine_conversion(const char *name) {
    std::cout << "Wine lacks what Windows has: no conversion of " << name
              << " to 16 kHz mono in the source reader, so the file is Unreadable here; Windows "
                 "decodes it.\n";
}

TEST(MediaWindows, DecodesSoundOrClassifiesTheFailure) {
    const struct {
        const char *name;
        std::optional<MediaError::Kind> error;
        std::optional<double> duration; // seconds, within 0.1
        std::size_t samples;            // within 1 %
        bool converted;                 // its sound needs another rate or fewer channels
    } cases[] = {
        {"tone-16k.wav", std::nullopt, 10.0, 160'000, false},
        {"tone-16k.mp3", std::nullopt, 10.0, 160'000, false},
        {"tone.wav", std::nullopt, 10.0, 160'000, true},
        {"tone.mp3", std::nullopt, 10.0, 160'000, true},
        {"video-with-sound.mp4", std::nullopt, 5.0, 80'000, true},
        {"video-without-sound.mp4", MediaError::Kind::NoSound, std::nullopt, 0, false},
        {"text.mp3", MediaError::Kind::Unreadable, std::nullopt, 0, false},
        {"no-such-file.mp3", MediaError::Kind::Unreadable, std::nullopt, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.converted && under_wine()) {
            const Decoded probed = decode(fixture(c.name), true);
            EXPECT_EQ(probed.error, std::nullopt);
            ASSERT_TRUE(probed.duration.has_value());
            EXPECT_NEAR(*probed.duration, *c.duration, 0.1);
            const Decoded got = decode(fixture(c.name));
            ASSERT_TRUE(got.error.has_value());
            EXPECT_EQ(got.error->kind, MediaError::Kind::Unreadable);
            note_wine_conversion(c.name);
            continue;
        }
        const Decoded got = decode(fixture(c.name));
        ASSERT_EQ(got.error.has_value(), c.error.has_value())
            << (got.error ? "failed: " + got.error->detail : "decoded");
        if (c.error) {
            EXPECT_EQ(got.error->kind, *c.error) << got.error->detail;
            continue;
        }
        ASSERT_TRUE(got.duration.has_value());
        EXPECT_NEAR(*got.duration, *c.duration, 0.1);
        EXPECT_NEAR(static_cast<double>(got.samples), static_cast<double>(c.samples), c.samples * 0.01);
        // A full-scale sine at 0.5 of ffmpeg's default amplitude 1/8: sound, not silence or noise.
        EXPECT_GT(got.peak, 0.05f);
        EXPECT_LT(got.peak, 1.0f);
    }
}

TEST(MediaWindows, TheProbeDecodesNothingAndNamesInEveryScriptWork) {
    // A name outside any code page reaches the system as UTF-16.
    const fs::path copy = fs::current_path() / fs::path(u8"t\u00f4n-\u97f3.wav");
    fs::copy_file(fixture("tone-16k.wav"), copy, fs::copy_options::overwrite_existing);
    const Decoded probed = decode(copy, true);
    EXPECT_EQ(probed.error, std::nullopt);
    ASSERT_TRUE(probed.duration.has_value());
    EXPECT_NEAR(*probed.duration, 10.0, 0.1);
    EXPECT_EQ(probed.samples, 0u);
    const Decoded decoded = decode(copy);
    EXPECT_EQ(decoded.error, std::nullopt);
    EXPECT_NEAR(static_cast<double>(decoded.samples), 160'000.0, 1'600.0);
    fs::remove(copy);
}

TEST(MediaWindows, AStopIsSeenBeforeReading) {
    ASSERT_EQ(start_media_services(), std::nullopt);
    auto opened = open_audio(fixture("tone-16k.mp3"));
    ASSERT_TRUE(std::holds_alternative<MediaReaderPtr>(opened));
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    ASSERT_EQ(request_pcm_output(reader), std::nullopt);
    std::vector<float> buffer;
    std::atomic<bool> stop{true};
    auto status = read_samples(reader, buffer, stop);
    ASSERT_TRUE(std::holds_alternative<ReadStatus>(status));
    EXPECT_EQ(std::get<ReadStatus>(status), ReadStatus::Stopped);
    EXPECT_TRUE(buffer.empty());
}

} // namespace
} // namespace parlowen
