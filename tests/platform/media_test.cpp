// Decoding real files made by the ffmpeg command.

#include "../support/decode_media.h"
#include "../support/test_env.h"
#include "fixtures.h"
#include "platform/code_pages.h"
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

// The tests run media files through opening, conversion to the program's sample format and
// reading, then compare error kind, duration, sample count and loudness with what each file should
// give. decode() does the whole run and condenses it into a Decoded, while the later tests call
// open_audio, request_pcm_output and read_samples themselves, in that order, to look at single
// steps. NamesTest adds a private working folder and a local listener, to show which names are
// opened and that none of them causes a network request.
struct Decoded {
    std::optional<MediaError> error; // from opening, the output format or reading
    // Can be empty without an error: the WAV with a header but no data decodes to nothing and has
    // no duration.
    std::optional<double> duration;
    std::size_t samples = 0;
    // Kept so that a test can tell whether the sample buffer was reallocated while it was being
    // filled.
    std::size_t capacity = 0;
    float last_second_peak = 0; // the loudest sample of the last second read
};

Decoded decode(const std::filesystem::path &path) {
    // The false asks for a full decode, not just a probe. The last argument is the buffer room
    // that the capacity check later compares against.
    test::DecodedMedia media = test::decode_media(path, false, kSampleBufferRoom);
    // The values are matched to the fields by position. The sample count and the capacity have the
    // same type, so swapping those two fields would still compile and mix them up. The peak keeps
    // its default of 0.
    Decoded result{media.error, media.duration, media.samples.size(), media.samples.capacity()};
    const std::vector<float> &buffer = media.samples;
    // Taking the smaller of size and rate keeps the unsigned subtraction from wrapping. With
    // 160,000 samples at 16,000 a second the scan starts at 144,000; with fewer than one second it
    // starts at 0; an empty buffer leaves the peak at 0.
    for (std::size_t i = buffer.size() - std::min<std::size_t>(buffer.size(), kSampleRate); i < buffer.size();
         ++i)
        result.last_second_peak = std::max(result.last_second_peak, std::abs(buffer[i]));
    return result;
}

TEST(MediaTest, DecodesFilesOrClassifiesTheirFailure) {
    // The call returns an error or nothing, so false means that the services started.
    ASSERT_FALSE(start_media_services());
    struct Case {
        const char *name;
        std::filesystem::path path;
        // When a kind is given, it is the only thing compared; the duration and sample count of
        // that row are ignored.
        std::optional<MediaError::Kind> error;
        // An empty value demands that no duration is reported; it does not mean that any duration
        // will do.
        std::optional<double> duration; // seconds, within 0.1
        std::size_t samples;            // within 1 %
    };
    // Sample counts are seconds times 16,000, so 10 seconds make 160,000. The damaged files must
    // land within 11,400 of 1,140,000, well short of the 1,280,000 that eighty full seconds would
    // give, so filling the damaged stretch with silence would fail too.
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
        // This has to stop the test on a mismatch, because the lines below dereference the error.
        // The message checks for an error first, as the mismatch may be that one was expected and
        // none came.
        ASSERT_EQ(got.error.has_value(), c.error.has_value()) << (got.error ? got.error->detail : "");
        if (c.error) {
            EXPECT_EQ(got.error->kind, *c.error);
            continue;
        }
        ASSERT_EQ(got.duration.has_value(), c.duration.has_value());
        if (c.duration) {
            EXPECT_NEAR(*got.duration, *c.duration, 0.1);
        }
        // The tolerance scales with the expectation: 1,600 samples either way for 160,000, and
        // none at all for 0, so the file without data must give exactly no samples.
        EXPECT_NEAR(static_cast<double>(got.samples), static_cast<double>(c.samples), c.samples * 0.01);
        // Appending beyond the reserved room would reallocate the vector and change its capacity,
        // so equality shows that the room was enough for the longest file here as well.
        EXPECT_EQ(got.capacity, kSampleBufferRoom) << "the buffer grew";
        // A file without samples has a peak of 0 and would fail the loudness check.
        if (c.samples > 0) {
            EXPECT_GT(got.last_second_peak, 0.05f) << "the sound goes on to the end";
        }
    }
}

// The sound of every kind of file the program accepts, in the codecs such files usually carry,
// and video without sound in each video container: the decoders, demuxers and parsers that the
// program's FFmpeg is built with must cover them all.
TEST(MediaTest, EveryAcceptedKindOfFileInItsUsualCodecs) {
    ASSERT_FALSE(start_media_services());
    // The source rate of 44,100 differs from the output rate, so most rows exercise resampling as
    // well as decoding.
    const std::vector<std::string> tone = {"-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100:duration=2"};
    const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2"};
    // Joins the arguments in the order the ffmpeg command needs, with all inputs before the output
    // options, since options apply to the file that follows them. The first list is taken by
    // value, so tone and picture stay unchanged for the next row.
    const auto with = [](std::vector<std::string> inputs, const std::vector<std::string> &more,
                         const std::vector<std::string> &output) {
        inputs.insert(inputs.end(), more.begin(), more.end());
        inputs.insert(inputs.end(), output.begin(), output.end());
        return inputs;
    };
    struct Case {
        std::string name; // the fixture's file name: its extension is one the program accepts
        std::vector<std::string> args;
        // Rows made from the picture alone set this to false and must then fail with NoSound.
        bool sound = true;
    };
    const std::vector<std::string> none;
    // The format is given with -f because the extension does not always settle it: mp2.mp3 holds
    // an MP2 stream and ac3-ts.mpeg a transport stream. Where -strict -2 appears, it lets ffmpeg
    // use encoders it marks as experimental.
    const std::vector<Case> cases = {
        {"mp3-lame.mp3", with(tone, none, {"-c:a", "libmp3lame", "-f", "mp3"})},
        {"mp2.mp3", with(tone, none, {"-c:a", "mp2", "-f", "mp2"})},
        {"aac.m4a", with(tone, none, {"-c:a", "aac", "-f", "ipod"})},
        {"alac.m4a", with(tone, none, {"-c:a", "alac", "-f", "ipod"})},
        {"s16.wav", with(tone, none, {"-c:a", "pcm_s16le", "-f", "wav"})},
        {"s24.wav", with(tone, none, {"-c:a", "pcm_s24le", "-ac", "2", "-f", "wav"})},
        {"mulaw.wav", with(tone, none, {"-c:a", "pcm_mulaw", "-ar", "8000", "-f", "wav"})},
        {"adpcm-ms.wav", with(tone, none, {"-c:a", "adpcm_ms", "-f", "wav"})},
        {"adpcm-ima.wav", with(tone, none, {"-c:a", "adpcm_ima_wav", "-f", "wav"})},
        {"flac.flac", with(tone, none, {"-c:a", "flac", "-f", "flac"})},
        {"adts.aac", with(tone, none, {"-c:a", "aac", "-f", "adts"})},
        {"wmav2.wma", with(tone, none, {"-c:a", "wmav2", "-f", "asf"})},
        {"wmav1.wma", with(tone, none, {"-c:a", "wmav1", "-f", "asf"})},
        {"vorbis.ogg", with(tone, none, {"-c:a", "libvorbis", "-f", "ogg"})},
        {"flac.ogg", with(tone, none, {"-c:a", "flac", "-f", "ogg"})},
        {"speex.ogg", with(tone, none, {"-c:a", "libspeex", "-ar", "16000", "-f", "ogg"})},
        {"opus.opus", with(tone, none, {"-c:a", "libopus", "-f", "opus"})},
        {"aac-mpeg4.mp4", with(picture, tone, {"-c:v", "mpeg4", "-c:a", "aac", "-f", "mp4"})},
        {"ac3-h264.mp4", with(picture, tone, {"-c:v", "libx264", "-c:a", "ac3", "-f", "mp4"})},
        {"mp3.mp4", with(tone, none, {"-c:a", "libmp3lame", "-f", "mp4"})},
        {"aac.m4v", with(picture, tone, {"-c:v", "mpeg4", "-c:a", "aac", "-f", "mp4"})},
        {"s16.mov", with(picture, tone, {"-c:v", "mpeg4", "-c:a", "pcm_s16le", "-f", "mov"})},
        {"aac.mov", with(tone, none, {"-c:a", "aac", "-f", "mov"})},
        {"vorbis.mkv", with(picture, tone, {"-c:v", "mpeg4", "-c:a", "libvorbis", "-f", "matroska"})},
        {"eac3.mkv", with(tone, none, {"-c:a", "eac3", "-f", "matroska"})},
        {"dts.mkv", with(tone, none, {"-c:a", "dca", "-strict", "-2", "-ar", "48000", "-f", "matroska"})},
        {"truehd.mkv",
         with(tone, none, {"-c:a", "truehd", "-strict", "-2", "-ar", "48000", "-f", "matroska"})},
        {"wavpack.mkv", with(tone, none, {"-c:a", "wavpack", "-f", "matroska"})},
        {"opus.webm", with(picture, tone, {"-c:v", "libvpx", "-c:a", "libopus", "-f", "webm"})},
        {"vorbis.webm", with(tone, none, {"-c:a", "libvorbis", "-f", "webm"})},
        {"mp3.avi", with(picture, tone, {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-f", "avi"})},
        {"ac3.avi", with(tone, none, {"-c:a", "ac3", "-f", "avi"})},
        {"wma.wmv", with(picture, tone, {"-c:v", "wmv2", "-c:a", "wmav2", "-f", "asf"})},
        {"aac.3gp", with(picture, tone, {"-c:v", "mpeg4", "-c:a", "aac", "-f", "3gp"})},
        {"amr.3gp", {"-i", fx::amr_frames(false).string(), "-c:a", "copy", "-f", "3gp"}},
        {"mp2-ps.mpeg", with(picture, tone, {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"})},
        {"ac3-ts.mpeg", with(picture, tone, {"-c:v", "mpeg2video", "-c:a", "ac3", "-f", "mpegts"})},
        {"picture.mkv", with(picture, none, {"-c:v", "mpeg4", "-f", "matroska"}), false},
        {"picture.webm", with(picture, none, {"-c:v", "libvpx", "-f", "webm"}), false},
        {"picture.avi", with(picture, none, {"-c:v", "mpeg4", "-f", "avi"}), false},
        {"picture.wmv", with(picture, none, {"-c:v", "wmv2", "-f", "asf"}), false},
        {"picture.mov", with(picture, none, {"-c:v", "mpeg4", "-f", "mov"}), false},
        {"picture.3gp", with(picture, none, {"-c:v", "mpeg4", "-f", "3gp"}), false},
        {"picture-ps.mpeg", with(picture, none, {"-c:v", "mpeg1video", "-f", "mpeg"}), false},
        {"picture-es.mpeg", with(picture, none, {"-c:v", "mpeg1video", "-f", "mpeg1video"}), false},
        {"picture-es.m4v", with(picture, none, {"-c:v", "mpeg4", "-f", "m4v"}), false},
    };
    // The first entries keep the order of the cases, so one index serves both lists. Anything
    // without a row in the table has to be appended after them.
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    for (const auto &c : cases)
        files.emplace_back(c.name, fx::made_by_ffmpeg("kind-" + c.name, c.args));
    // The AMR files come ready from a fixture and have no row, so they are treated as files with
    // sound.
    files.emplace_back("frames.amr", fx::amr_frames(false));
    files.emplace_back("frames-wb.amr", fx::amr_frames(true));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto &[name, path] = files[i];
        SCOPED_TRACE(name);
        const Decoded got = decode(path);
        // The bound is tested first because the two AMR entries lie past the end of the cases.
        if (i < cases.size() && !cases[i].sound) {
            ASSERT_TRUE(got.error);
            EXPECT_EQ(got.error->kind, MediaError::Kind::NoSound);
            continue;
        }
        ASSERT_FALSE(got.error) << got.error->detail;
        // Two seconds, give or take the codecs' padding and frame sizes.
        EXPECT_NEAR(static_cast<double>(got.samples), 2.0 * kSampleRate, 0.06 * kSampleRate);
        // With about 32,000 samples the scanned second begins near the middle of the file, so
        // sound that broke off early would leave it quiet.
        EXPECT_GT(got.last_second_peak, 0.05f) << "the sound goes on to the end";
    }
}

// Opens each name in a fresh folder that holds a sound file "other.mp3", and tells which of them
// could be opened.
class NamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(fx::stereo_mp3(), dir_ / "other.mp3");
        // The old folder is saved before the move so that TearDown can return to it. The tests
        // then use bare relative names, the form in which a colon could most easily be taken for a
        // protocol prefix.
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        // A listener that any network request of the tests below would reach.
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // Zeroing the address leaves the port at 0, which makes the system choose a free one;
        // getsockname reads it back below. Parallel runs therefore do not compete for a fixed
        // port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr *>(&address), size), 0);
        // Nothing ever accepts. The system completes connections by itself and holds them in this
        // queue, where connection_waiting finds them.
        ASSERT_EQ(listen(listener_, 16), 0);
        ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size), 0);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    void TearDown() override {
        close(listener_);
        // The process leaves the folder before it is deleted, so later tests do not start in a
        // working folder that no longer exists.
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
    }

    // A listening socket polls as readable while a connection is queued. The timeout of 0 makes
    // this return at once, and as the connection is not taken off the queue, asking again gives
    // the same answer.
    bool connection_waiting() const {
        pollfd p{listener_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

    // GoogleTest builds a new fixture object for each test, so each gets its own folder, already
    // there when SetUp runs.
    const std::filesystem::path dir_ = make_temp_folder("parlowen-names-");
    std::filesystem::path old_cwd_;
    int listener_ = -1;
    // Has no trailing slash: the test appends a path to it, or takes the text after its last colon
    // as the port.
    std::string url_;
};

TEST_F(NamesTest, OnlyTheNamedLocalRegularFileIsEverRead) {
    // All of these are legal file names on Linux, although the part before the colon reads like a
    // protocol or a drive.
    for (const char *name : {"Meeting:2024.mp3", "2024-05-01T10:30:00.mp3", "file:b.mp3", "http:x.mp3"})
        std::filesystem::copy_file("other.mp3", name);
    std::filesystem::create_directory("http:");
    std::filesystem::copy_file("other.mp3", "http:/y.mp3");
    // Opening a pipe that has no writer blocks by default, so code that opened it without checking
    // the file type would hang here.
    ASSERT_EQ(mkfifo("fifo.mp3", 0600), 0);
    // The link has a harmless name but leads to a device that never ends, so the type of the
    // target has to decide, not the name or the link.
    std::filesystem::create_symlink("/dev/zero", "zero.mp3");
    std::filesystem::create_directory("folder.mp3");
    // Files that would make a demuxer open others: an HLS playlist (local and network segments),
    // a concatenation list and a session description, each under a name that says sound.
    write_file("playlist.m4a", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nother.mp3\n#EXT-X-ENDLIST\n");
    // The segment address points at the listener, so following this playlist would leave a
    // connection in its queue.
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
        // The case ends at opening and no samples are read, so a refusal has to come from
        // open_audio itself.
        auto opened = open_audio(c.name);
        ASSERT_EQ(std::holds_alternative<MediaReaderPtr>(opened), c.opens);
        if (!c.opens) {
            EXPECT_EQ(std::get<MediaError>(opened).kind, MediaError::Kind::Unreadable);
        }
    }
    // One check after the loop covers every name, because a connection made at any point would
    // still be queued.
    EXPECT_FALSE(connection_waiting()) << "a network request was made";
}

TEST(MediaTest, ClosingAReaderGivesBackTheCodePagesAndTheNextFileStillDecodes) {
    ASSERT_FALSE(start_media_services());
    // This decode brings the decoders' pages into memory and also gives the result that the last
    // decode is compared with.
    const Decoded first = decode(fx::stereo_mp3());
    ASSERT_FALSE(first.error);
    const long mapped = mapped_program_code_pages();
    // A count of zero would make the comparison with half of it below meaningless, so the test
    // stops here.
    ASSERT_GT(mapped, 0) << "the page map of this process cannot be read";

    auto opened = open_audio(fx::video_with_sound());
    ASSERT_TRUE(std::holds_alternative<MediaReaderPtr>(opened));
    // Releasing the reader is the step under test: the page count is taken right after it, before
    // another decode can bring the pages back.
    release_media_reader(std::get<MediaReaderPtr>(opened));
    // What runs from here on comes back on its first use: a small part of what decoding had mapped.
    EXPECT_LT(mapped_program_code_pages(), mapped / 2);

    // Code, constants and relocated tables are all intact: the decoders work as before.
    const Decoded again = decode(fx::stereo_mp3());
    EXPECT_FALSE(again.error);
    // Exact equality is intended, for the peak too: the same file through the same decoder must
    // give the same samples, and a small difference would point to damaged tables.
    EXPECT_EQ(again.samples, first.samples);
    EXPECT_EQ(again.last_second_peak, first.last_second_peak);
}

TEST(MediaTest, ReadingStopsWhenAskedAndTheDurationNeedsNoDecoding) {
    auto opened = open_audio(fx::stereo_mp3());
    ASSERT_TRUE(std::holds_alternative<MediaReaderPtr>(opened));
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    // A missing duration becomes 0 and fails the comparison, where dereferencing an empty optional
    // would be undefined.
    EXPECT_NEAR(media_duration(reader).value_or(0), 10.0, 0.1); // before any output format is set
    ASSERT_FALSE(request_pcm_output(reader));
    std::vector<float> buffer;
    // The flag is already set before the first read, so the reader has to look at it before it
    // delivers anything. The empty buffer below confirms that it did.
    std::atomic<bool> stop{true};
    auto status = read_samples(reader, buffer, stop);
    ASSERT_TRUE(std::holds_alternative<ReadStatus>(status));
    EXPECT_EQ(std::get<ReadStatus>(status), ReadStatus::Stopped);
    EXPECT_TRUE(buffer.empty());
}

TEST(MediaTest, TheSoundKeepsItsLevelThroughTheConversion) {
    // A full-scale tone in both channels stays a full-scale tone in the mono mix.
    auto opened = open_audio(fx::stereo_mp3());
    // If opening failed, std::get throws, which GoogleTest reports as a failure of this test.
    MediaReader &reader = *std::get<MediaReaderPtr>(opened);
    ASSERT_FALSE(request_pcm_output(reader));
    std::vector<float> buffer;
    std::atomic<bool> stop{false};
    // Each call appends to the buffer. The file holds about 160,000 samples, so 32,000 are reached
    // long before its end, and any status other than More fails the test instead of looping on.
    while (buffer.size() < 32'000)
        ASSERT_EQ(std::get<ReadStatus>(read_samples(reader, buffer, stop)), ReadStatus::More);
    float peak = 0;
    // Only the second from 16,000 to 32,000 is measured, which keeps the start of the file out of
    // the result.
    for (std::size_t i = 16'000; i < 32'000; ++i)
        peak = std::max(peak, std::abs(buffer[i]));
    EXPECT_GT(peak, 0.05f);
    // Leaves a little room above 1 for overshoot from lossy coding and resampling, yet still
    // catches samples left on an integer scale or channels summed without being scaled down.
    EXPECT_LT(peak, 1.01f);
}

} // namespace
} // namespace parlowen
