// Decoding real files made by the ffmpeg command.

#include "../support/test_env.h"
#include "fixtures.h"
#include "platform/media.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlowen {
namespace {

namespace fx = fixtures;

struct Decoded {
    std::optional<MediaError> error; // from opening, the output format or reading
    std::optional<double> duration;
    std::size_t samples = 0;
    std::size_t capacity = 0;
    float last_second_peak = 0; // the loudest sample of the last second read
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
            result.error = *error;
            break;
        }
        if (std::get<ReadStatus>(status) != ReadStatus::More)
            break;
    }
    result.samples = buffer.size();
    result.capacity = buffer.capacity();
    for (std::size_t i = buffer.size() - std::min<std::size_t>(buffer.size(), kSampleRate); i < buffer.size();
         ++i)
        result.last_second_peak = std::max(result.last_second_peak, std::abs(buffer[i]));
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
        // Damage in the middle is stepped over, whatever the decoder calls it: the eight seconds of
        // damage are lost (a little of them decodes as noise), the seventy-two around them are kept.
        {"AAC damaged in the middle", fx::damaged_aac("aac"), std::nullopt, 79.2, 1'140'000}, // rate estimate
        {"MP4 sound damaged in the middle", fx::damaged_aac("m4a"), std::nullopt, 80.0, 1'140'000},
        {"MP4 whose sound does not decode at all",
         fx::undecodable_m4a(),
         MediaError::Kind::Unreadable,
         {},
         0},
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
        if (c.samples > 0) {
            EXPECT_GT(got.last_second_peak, 0.05f) << "the sound goes on to the end";
        }
    }
}

// Opens each name in a fresh folder that holds a sound file "other.mp3", and tells which of them
// could be opened.
class NamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(fx::stereo_mp3(), dir_ / "other.mp3");
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        // A listener that any network request of the tests below would reach.
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr *>(&address), size), 0);
        ASSERT_EQ(listen(listener_, 16), 0);
        ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size), 0);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    void TearDown() override {
        close(listener_);
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
    }

    bool connection_waiting() const {
        pollfd p{listener_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

    const std::filesystem::path dir_ = make_temp_folder("parlowen-names-");
    std::filesystem::path old_cwd_;
    int listener_ = -1;
    std::string url_;
};

TEST_F(NamesTest, OnlyTheNamedLocalRegularFileIsEverRead) {
    for (const char *name : {"Meeting:2024.mp3", "2024-05-01T10:30:00.mp3", "file:b.mp3", "http:x.mp3"})
        std::filesystem::copy_file("other.mp3", name);
    std::filesystem::create_directory("http:");
    std::filesystem::copy_file("other.mp3", "http:/y.mp3");
    ASSERT_EQ(mkfifo("fifo.mp3", 0600), 0);
    std::filesystem::create_symlink("/dev/zero", "zero.mp3");
    std::filesystem::create_directory("folder.mp3");
    // Files that would make a demuxer open others: an HLS playlist (local and network segments),
    // a concatenation list and a session description, each under a name that says sound.
    write_file("playlist.m4a", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nother.mp3\n#EXT-X-ENDLIST\n");
    write_file("net-playlist.m4a",
               "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + url_ + "/seg.ts\n#EXT-X-ENDLIST\n");
    write_file("list.mp3", "ffconcat version 1.0\nfile other.mp3\n");
    write_file("session.mp3", "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=x\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                              "m=audio 9 RTP/AVP 0\r\n");

    const struct {
        std::filesystem::path name;
        bool opens;
    } cases[] = {
        {"Meeting:2024.mp3", true},
        {"2024-05-01T10:30:00.mp3", true},
        {dir_ / "Meeting:2024.mp3", true},
        {"file:b.mp3", true},      // the file of that name, not "b.mp3"
        {"file:other.mp3", false}, // no such file, though "other.mp3" exists
        {"http:x.mp3", true},
        {"http:/y.mp3", true}, // a folder named "http:"
        {"pipe:0.wav", false},
        {url_ + "/x.mp3", false},
        {"tcp://127.0.0.1:" + url_.substr(url_.rfind(':') + 1), false},
        {"fifo.mp3", false},
        {"zero.mp3", false},
        {"folder.mp3", false},
        {"playlist.m4a", false},
        {"net-playlist.m4a", false},
        {"list.mp3", false},
        {"session.mp3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.string());
        auto opened = open_audio(c.name);
        ASSERT_EQ(std::holds_alternative<MediaReaderPtr>(opened), c.opens);
        if (!c.opens) {
            EXPECT_EQ(std::get<MediaError>(opened).kind, MediaError::Kind::Unreadable);
        }
    }
    EXPECT_FALSE(connection_waiting()) << "a network request was made";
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
