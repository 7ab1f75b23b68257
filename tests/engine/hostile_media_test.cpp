// Hostile media: truncated and damaged files, random bytes under every accepted extension, odd
// stream layouts, channel counts and rates, a twelve-hour file, things that are not files, and
// names no one types. Each file is probed and decoded by parlowen_decode_file in a process of its
// own (so a crash, a sanitizer report or a hang is that file's alone), and the cases where decoding
// and recognition meet also go through parlowen-cli with the scripted model. Every file must end
// in exactly one of NoSound, Unreadable and Other, or complete; nothing may crash, report or hang.
//
// The files are made with the ffmpeg command and in code, and kept in the fixtures folder.

#include "../support/process.h"
#include "../support/test_env.h"
#include "fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace parlowen {
namespace {

namespace fs = std::filesystem;
namespace fx = fixtures;
using Json = nlohmann::json;
using namespace std::chrono_literals;

const std::string kDecode = PARLOWEN_BINARY_DIR "/tests/engine/parlowen_decode_file";
const std::string kCli = PARLOWEN_BINARY_DIR "/parlowen-cli";

// --- making the files --------------------------------------------------------------------------

fs::path hostile_folder() {
    const fs::path folder = fx::fixtures_folder() / "hostile";
    fs::create_directories(folder);
    return folder;
}

std::string bytes_of(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `name` in the hostile folder, made by `make(temp)` unless it is there; written beside its final
// name and renamed into place, as the other fixtures are.
fs::path cached(const std::string &name, const std::function<void(const fs::path &)> &make) {
    const fs::path target = hostile_folder() / name;
    if (fs::exists(target))
        return target;
    const fs::path temp = hostile_folder() / (std::to_string(getpid()) + ".tmp." + name);
    make(temp);
    if (!fs::exists(temp)) {
        ADD_FAILURE() << "could not make " << name;
        return target;
    }
    fs::rename(temp, target);
    return target;
}

fs::path ffmpeg(const std::string &name, std::vector<std::string> args) {
    return cached(name, [&](const fs::path &out) {
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(out.string());
        fx::run_command(argv);
    });
}

std::vector<std::string> tone(int seconds, int rate = 44100) {
    return {"-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=" + std::to_string(rate) +
                ":duration=" + std::to_string(seconds)};
}
std::vector<std::string> picture(int seconds) {
    return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + std::to_string(seconds)};
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

fs::path tone_mp3() {
    return ffmpeg("tone-6s.mp3",
                  tone(6) + std::vector<std::string>{"-ac", "2", "-c:a", "libmp3lame", "-f", "mp3"});
}
// Index first, so that a cut can fall in the index, right after it, or in the sound.
fs::path tone_m4a() {
    return ffmpeg("tone-6s.m4a",
                  tone(6) + std::vector<std::string>{"-c:a", "aac", "-movflags", "+faststart", "-f", "mp4"});
}
// Index last, as most recorders write it.
fs::path picture_and_tone_mp4() {
    return ffmpeg("picture-tone-6s.mp4",
                  picture(6) + tone(6) +
                      std::vector<std::string>{"-c:v", "mpeg4", "-c:a", "aac", "-f", "mp4"});
}

// The sound (3 s) as the second stream, after a picture.
fs::path picture_then_sound() {
    return ffmpeg("picture-then-sound.mp4",
                  picture(4) + tone(3) +
                      std::vector<std::string>{"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac",
                                               "-f", "mp4"});
}
// Two sound tracks, 3 s and then 8 s long, in "mp4" or "matroska".
fs::path two_tracks(const std::string &format) {
    return ffmpeg(std::string("two-tracks.") + (format == "mp4" ? "mp4" : "mkv"),
                  tone(3) + tone(8, 16000) +
                      std::vector<std::string>{"-map", "0:a", "-map", "1:a", "-c:a", "aac", "-f", format});
}
fs::path flac_channels(int channels) {
    return ffmpeg(
        "channels-" + std::to_string(channels) + ".flac",
        tone(2) + std::vector<std::string>{"-ac", std::to_string(channels), "-c:a", "flac", "-f", "flac"});
}
fs::path wav_rate(int rate) {
    return ffmpeg("rate-" + std::to_string(rate) + ".wav",
                  tone(2, rate) + std::vector<std::string>{"-c:a", "pcm_s16le", "-f", "wav"});
}
fs::path empty_mp3() {
    return cached("empty.mp3", [](const fs::path &out) { write_bytes(out, ""); });
}

// The first `length` bytes of `source`.
fs::path cut(const fs::path &source, std::size_t length, const std::string &what) {
    return cached(source.stem().string() + "-" + what + source.extension().string(),
                  [&](const fs::path &out) { write_bytes(out, bytes_of(source).substr(0, length)); });
}

// Where a top-level MP4 box begins (its size field), found by its type.
std::size_t box_at(const fs::path &file, const char *type) {
    const std::size_t at = bytes_of(file).find(type);
    EXPECT_NE(at, std::string::npos) << type << " in " << file;
    return at == std::string::npos ? 0 : at - 4;
}
std::size_t size_of(const fs::path &file) {
    return static_cast<std::size_t>(fs::file_size(file));
}

// `source` with runs of `run` bytes overwritten by a fixed pattern, one every `every` bytes,
// between 40 % and 60 % of the file.
fs::path damaged(const fs::path &source, std::size_t run, std::size_t every) {
    return cached(
        source.stem().string() + "-damaged" + source.extension().string(), [&](const fs::path &out) {
            std::string bytes = bytes_of(source);
            std::minstd_rand noise(1806);
            for (std::size_t at = bytes.size() * 40 / 100; at < bytes.size() * 60 / 100; at += every)
                for (std::size_t i = at; i < at + run && i < bytes.size(); ++i)
                    bytes[i] = static_cast<char>(noise());
            write_bytes(out, bytes);
        });
}

fs::path random_bytes(const std::string &ext) {
    return cached("random." + ext, [](const fs::path &out) {
        std::mt19937 noise(18);
        std::string bytes(64 * 1024, '\0');
        for (char &c : bytes)
            c = static_cast<char>(noise());
        write_bytes(out, bytes);
    });
}

// Twelve hours of silence as 8 kHz 16-bit mono WAV: a header and a hole, so that the 691 MB take
// no room on disk and no time to make (a hole reads as zeros, which is silence).
constexpr double kTwelveHours = 12 * 3600.0;
fs::path twelve_hours_wav() {
    return cached("silence-12h.wav", [](const fs::path &out) {
        const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
        const auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char *>(&v), 2); };
        const std::uint32_t data = static_cast<std::uint32_t>(kTwelveHours) * 8000 * 2;
        write_bytes(out, "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
                             u32(16000) + u16(2) + u16(16) + "data" + u32(data));
        fs::resize_file(out, 44 + std::uintmax_t{data});
    });
}

// A WAV file of `data_bytes` bytes of silence whose header says what the fields say; the byte rate
// and block alignment follow from them.
fs::path odd_wav(const std::string &name, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                 std::uint16_t format = 1, std::size_t data_bytes = 4096,
                 std::optional<std::uint32_t> stated_bytes = {}) {
    return cached("odd-" + name + ".wav", [&](const fs::path &out) {
        const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
        const auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char *>(&v), 2); };
        const auto align = static_cast<std::uint16_t>(channels * bits / 8);
        const std::uint32_t stated = stated_bytes.value_or(static_cast<std::uint32_t>(data_bytes));
        write_bytes(out, "RIFF" + u32(36 + stated) + "WAVEfmt " + u32(16) + u16(format) + u16(channels) +
                             u32(rate) + u32(rate * align) + u16(align) + u16(bits) + "data" + u32(stated) +
                             std::string(data_bytes, bits == 8 ? '\x80' : '\0'));
    });
}

// --- the outcomes --------------------------------------------------------------------------------

// What became of a file: "completed", or the failure class.
struct Decoded {
    std::string probe;   // "duration" or the failure class
    std::string outcome; // "completed" or the failure class
    std::optional<double> duration;
    std::size_t samples = 0;
    long peak_rss_kb = 0;
    long rss_growth_kb = 0;
};

// Runs parlowen_decode_file on `file` within `limit`; a crash, a report on its error stream or a
// hang fails the case.
// Under AddressSanitizer freed memory waits in a quarantine of 256 MB before it is reused, which
// would read as growth; a small one keeps the measure about the program's own use.
std::map<std::string, std::string> small_quarantine() {
    const char *asan = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=1"}};
}

std::optional<Decoded> decode(const fs::path &file, std::chrono::seconds limit) {
    test::ChildProcess child({kDecode, file.string()}, small_quarantine(), test::Streams{true, true});
    const auto output = child.read_all_within(limit);
    if (!output) {
        ADD_FAILURE() << "no result within " << limit.count() << " s: a hang";
        return std::nullopt;
    }
    const auto status = child.wait_exit(limit);
    EXPECT_EQ(status, 0) << child.stderr_text();
    EXPECT_EQ(child.stderr_text(), "") << "a report on the error stream";
    if (status != 0 || output->empty())
        return std::nullopt;
    const Json line = Json::parse(*output);
    Decoded got;
    got.probe = line.at("probe");
    got.outcome = line.at("outcome");
    if (!line.at("duration").is_null())
        got.duration = line.at("duration").get<double>();
    got.samples = line.at("samples");
    got.peak_rss_kb = line.at("peak_rss_kb");
    got.rss_growth_kb = got.peak_rss_kb - line.at("rss_before_kb").get<long>();
    if (got.outcome == "Other")
        ADD_FAILURE() << "Other: " << line.at("detail").get<std::string>();
    return got;
}

// The expectation for one file. Where FFmpeg's builds may differ (random bytes may look like some
// format's frames), more than one outcome is allowed; there is still exactly one.
struct Case {
    const char *group;
    std::string name;
    std::function<fs::path()> make;
    std::set<std::string> outcomes;        // the allowed outcomes
    std::optional<double> seconds = {};    // when completed: the sound's length in seconds
    std::optional<std::string> probe = {}; // the probe's answer when it matters
    double tolerance = 0.01;               // of the samples for `seconds`
};

const std::set<std::string> kCompleted{"completed"};
const std::set<std::string> kUnreadable{"Unreadable"};
const std::set<std::string> kAnyEnd{"completed", "NoSound", "Unreadable"};

std::vector<Case> cases() {
    std::vector<Case> all;
    // Cut short: in the header, right after it, in the middle of the sound, a few bytes before the end.
    {
        const auto mp3 = [] { return tone_mp3(); };
        all.push_back({"cut", "MP3, 5 bytes", [=] { return cut(mp3(), 5, "5"); }, kUnreadable});
        all.push_back({"cut",
                       "MP3, the tag and one frame header",
                       [=] { return cut(mp3(), bytes_of(mp3()).find("\xFF\xFB") + 4, "tag"); },
                       {"Unreadable", "NoSound"}});
        all.push_back(
            {"cut", "MP3, half", [=] { return cut(mp3(), size_of(mp3()) / 2, "half"); }, kCompleted});
        all.push_back({"cut", "MP3, all but 7 bytes", [=] { return cut(mp3(), size_of(mp3()) - 7, "end"); },
                       kCompleted, 6.0});

        const auto m4a = [] { return tone_m4a(); };
        all.push_back({"cut", "M4A, in the index",
                       [=] { return cut(m4a(), box_at(m4a(), "moov") + 200, "index"); }, kUnreadable});
        all.push_back({"cut",
                       "M4A, index without sound",
                       [=] { return cut(m4a(), box_at(m4a(), "mdat") + 8, "header"); },
                       {"NoSound", "Unreadable"}});
        all.push_back(
            {"cut", "M4A, half", [=] { return cut(m4a(), size_of(m4a()) / 2, "half"); }, kCompleted});
        all.push_back({"cut", "M4A, all but 7 bytes", [=] { return cut(m4a(), size_of(m4a()) - 7, "end"); },
                       kCompleted, 6.0});

        const auto mp4 = [] { return picture_and_tone_mp4(); };
        all.push_back({"cut", "MP4, 20 bytes", [=] { return cut(mp4(), 20, "20"); }, kUnreadable});
        all.push_back({"cut", "MP4, half, the index lost",
                       [=] { return cut(mp4(), size_of(mp4()) / 2, "half"); }, kUnreadable});
        all.push_back({"cut", "MP4, half of the index",
                       [=] {
                           const std::size_t index = box_at(mp4(), "moov");
                           return cut(mp4(), index + (size_of(mp4()) - index) / 2, "index");
                       },
                       kUnreadable});
        all.push_back({"cut",
                       "MP4, all but 7 bytes",
                       [=] { return cut(mp4(), size_of(mp4()) - 7, "end"); },
                       {"completed", "Unreadable"}});
    }

    // Random bytes under every accepted extension, and nothing at all.
    for (const char *ext : {"mp3", "m4a", "wav", "flac", "aac", "wma", "ogg", "opus", "amr", "mp4", "m4v",
                            "mov", "mkv", "webm", "avi", "wmv", "3gp", "mpeg"})
        all.push_back({"random", std::string("random bytes as .") + ext,
                       [ext = std::string(ext)] { return random_bytes(ext); }, kAnyEnd});
    all.push_back({"random", "zero bytes", empty_mp3, kUnreadable});

    // Streams: the sound second after a picture; two sound tracks, of which the first (3 s) counts
    // (Matroska keeps the encoder's priming samples, a little more than 1 %).
    all.push_back(
        {"streams", "MP4, picture first and sound second", picture_then_sound, kCompleted, 3.0, "duration"});
    for (const char *format : {"mp4", "matroska"})
        all.push_back({"streams",
                       std::string("two sound tracks, ") + format,
                       [format = std::string(format)] { return two_tracks(format); },
                       kCompleted,
                       3.0,
                       {},
                       0.03});

    // 1 to 8 channels; 8 kHz to 192 kHz.
    for (int channels = 1; channels <= 8; ++channels)
        all.push_back({"channels", std::to_string(channels) + " channels, FLAC",
                       [channels] { return flac_channels(channels); }, kCompleted, 2.0});
    all.push_back({"channels", "8 channels, AAC 7.1",
                   [] {
                       return ffmpeg("channels-8.m4a",
                                     tone(2, 48000) +
                                         std::vector<std::string>{"-ac", "8", "-c:a", "aac", "-f", "mp4"});
                   },
                   kCompleted, 2.0});
    for (int rate : {8000, 11025, 22050, 44100, 48000, 96000, 192000})
        all.push_back(
            {"rates", std::to_string(rate) + " Hz, WAV", [rate] { return wav_rate(rate); }, kCompleted, 2.0});
    all.push_back({"rates", "8 kHz MP3",
                   [] {
                       return ffmpeg("rate-8000.mp3", tone(2, 8000) + std::vector<std::string>{
                                                                          "-c:a", "libmp3lame", "-f", "mp3"});
                   },
                   kCompleted, 2.0});
    all.push_back({"rates", "192 kHz FLAC, 6 channels",
                   [] {
                       return ffmpeg("rate-192000.flac",
                                     tone(2, 192000) +
                                         std::vector<std::string>{"-ac", "6", "-c:a", "flac", "-f", "flac"});
                   },
                   kCompleted, 2.0});

    // Headers that say odd things. One packet of a file that says 1 Hz is more than an hour of
    // sound at 16 kHz, which must come in reads of ordinary size.
    all.push_back({"header", "1 Hz", [] { return odd_wav("1hz", 1, 1, 8); }, kCompleted, 4096.0});
    all.push_back({"header", "0 Hz", [] { return odd_wav("0hz", 1, 0, 16); }, kAnyEnd});
    all.push_back({"header", "2^31 - 1 Hz", [] { return odd_wav("2g", 1, 0x7fffffff, 16); }, kAnyEnd});
    for (std::uint16_t channels : {0, 65, 65535})
        all.push_back({"header", std::to_string(channels) + " channels",
                       [=] { return odd_wav("channels-" + std::to_string(channels), channels, 16000, 16); },
                       kAnyEnd});
    all.push_back({"header", "0 bits", [] { return odd_wav("0bits", 1, 16000, 0); }, kAnyEnd});
    all.push_back(
        {"header", "an unknown format", [] { return odd_wav("format", 1, 16000, 16, 0x1234); }, kAnyEnd});
    all.push_back({"header", "more data than the file holds",
                   [] { return odd_wav("long", 1, 16000, 16, 1, 32000, 0xffffffff); }, kCompleted, 1.0});

    // Damage in the middle: runs of 24 bytes every 2 KiB through the middle fifth.
    all.push_back({"damaged", "MP3", [] { return damaged(fx::stereo_mp3(), 24, 2048); }, kCompleted, 10.0});
    all.push_back({"damaged", "MP4, picture and sound",
                   [] { return damaged(picture_and_tone_mp4(), 24, 2048); }, kAnyEnd});
    all.push_back({"damaged", "M4A", [] { return damaged(tone_m4a(), 24, 2048); }, kCompleted});
    return all;
}

// Things that are not files, named like media files, in `folder`.
std::vector<Case> not_files(const fs::path &folder) {
    return {
        {"not a file",
         "a FIFO",
         [=] {
             mkfifo((folder / "fifo.mp3").c_str(), 0600);
             return folder / "fifo.mp3";
         },
         kUnreadable,
         {},
         "Unreadable"},
        {"not a file",
         "a folder",
         [=] {
             fs::create_directory(folder / "folder.wav");
             return folder / "folder.wav";
         },
         kUnreadable,
         {},
         "Unreadable"},
        {"not a file",
         "a link to /dev/zero",
         [=] {
             fs::create_symlink("/dev/zero", folder / "zero.mp4");
             return folder / "zero.mp4";
         },
         kUnreadable,
         {},
         "Unreadable"},
        {"not a file",
         "a link to nothing",
         [=] {
             fs::create_symlink(folder / "gone.mp3", folder / "dangling.mp3");
             return folder / "dangling.mp3";
         },
         kUnreadable,
         {},
         "Unreadable"},
    };
}

// A path of about PATH_MAX bytes, in folders of 255-byte names, ending in a 255-byte file name.
fs::path very_long_path(const fs::path &folder) {
    fs::path path = folder;
    const std::string file_name = std::string(251, 'n') + ".mp3";
    while (path.string().size() + 256 + 256 + 1 < PATH_MAX)
        path /= std::string(255, 'd');
    fs::create_directories(path);
    return path / file_name;
}

void expect_case(const Case &c, const Decoded &got) {
    EXPECT_TRUE(c.outcomes.count(got.outcome)) << "outcome " << got.outcome;
    if (c.probe) {
        EXPECT_EQ(got.probe, *c.probe);
    }
    // A file the probe cannot read is not read later either, and the other way round.
    if (got.probe == "Unreadable" || got.probe == "NoSound") {
        EXPECT_EQ(got.outcome, got.probe);
    }
    // However long the sound, a read appends an ordinary amount, and the samples are handed on.
    EXPECT_LT(got.rss_growth_kb, 200 * 1024) << "resident size grew while decoding";
    if (got.outcome == "completed" && c.seconds) {
        EXPECT_NEAR(static_cast<double>(got.samples), *c.seconds * 16000, *c.seconds * 16000 * c.tolerance);
    }
}

TEST(HostileMedia, EveryFileEndsInOneWayWithoutACrashOrAHang) {
    const fs::path folder = make_temp_folder("parlowen-hostile-");
    std::vector<Case> all = cases();
    for (auto &c : not_files(folder))
        all.push_back(std::move(c));
    all.push_back({"names", "a name that is not UTF-8",
                   [&] {
                       fs::copy_file(tone_mp3(), folder / "caf\xE9 \xFF\xFE.mp3");
                       return folder / "caf\xE9 \xFF\xFE.mp3";
                   },
                   kCompleted, 6.0});
    all.push_back({"names", "a path of about PATH_MAX bytes",
                   [&] {
                       const fs::path path = very_long_path(folder);
                       fs::copy_file(tone_mp3(), path);
                       return path;
                   },
                   kCompleted, 6.0});

    for (const auto &c : all) {
        SCOPED_TRACE(std::string(c.group) + ": " + c.name);
        const fs::path file = c.make();
        const auto got = decode(file, 120s);
        if (!got)
            continue;
        expect_case(c, *got);
        std::printf("%-10s %-40s probe %-10s outcome %-10s %zu samples\n", c.group, c.name.c_str(),
                    got->probe.c_str(), got->outcome.c_str(), got->samples);
    }
    fs::remove_all(folder);
}

// The files where decoding and recognition meet, end to end through parlowen-cli with the scripted
// model, in one run: each ends in one "finished" line with its outcome, and each completed file's
// transcript is saved beside it, also under a name that is not UTF-8 and at the end of a very long
// path.
TEST(HostileMedia, TheCommandLineToolTranscribesOrRefusesEachFile) {
    const fs::path folder = make_temp_folder("parlowen-hostile-cli-");
    const std::string kUnreadableText =
        "This computer can't read the sound in this file. It may be damaged, or "
        "in a format that isn't supported.";
    const struct {
        fs::path source; // copied into the folder under `name`; none for a FIFO
        std::string name;
        std::string message; // empty: completed
        std::string saved_as =
            {}; // when completed: the saved file's name, if not the media file's stem + ".srt"
    } files[] = {
        {picture_then_sound(), "picture first.mp4", ""},
        {two_tracks("mp4"), "two tracks.mp4", ""},
        {cut(tone_mp3(), size_of(tone_mp3()) / 2, "half"), "half.mp3", ""},
        {damaged(fx::stereo_mp3(), 24, 2048), "damaged.mp3", ""},
        {flac_channels(8), "eight channels.flac", ""},
        {wav_rate(192000), "192 kHz.wav", ""},
        {tone_mp3(), "caf\xE9 \xFF.mp3", "", "Transcript.srt"}, // a stem that is not text is not used
        {tone_mp3(), "", ""},                                   // the very long path
        {{}, "fifo.mp3", kUnreadableText},
        {empty_mp3(), "empty.mp3", kUnreadableText},
        {cut(tone_m4a(), box_at(tone_m4a(), "moov") + 200, "index"), "index cut.m4a", kUnreadableText},
        {fx::video_without_sound(), "picture only.mp4", "This file has no sound to transcribe."},
    };
    std::vector<std::string> args{
        kCli, "--keep-silence", "--model", fx::tiny_model().string(), "--save", "srt", "--"};
    std::vector<fs::path> paths;
    for (const auto &f : files) {
        const fs::path path = f.name.empty() ? very_long_path(folder) : folder / f.name;
        if (f.source.empty())
            mkfifo(path.c_str(), 0600);
        else
            fs::copy_file(f.source, path);
        paths.push_back(path);
        args.push_back(path.string());
    }

    test::ChildProcess cli(args, {}, test::Streams{true, true});
    const auto output = cli.read_all_within(600s);
    ASSERT_TRUE(output) << "parlowen-cli did not end: a hang";
    EXPECT_EQ(cli.wait_exit(60s), 1);
    EXPECT_EQ(cli.stderr_text(), "") << "a report on the error stream";

    // The lines of each file: its events up to "finished", and what its saving printed after that.
    std::vector<std::vector<Json>> per_file(1);
    std::size_t start = 0;
    for (std::size_t end; (end = output->find('\n', start)) != std::string::npos; start = end + 1) {
        const Json line = Json::parse(output->substr(start, end - start));
        const bool saving = line.at("event") == "saved" || line.at("event") == "save_failed";
        per_file[per_file.size() - (saving && per_file.size() > 1 ? 2 : 1)].push_back(line);
        if (line.at("event") == "finished")
            per_file.emplace_back();
    }
    per_file.pop_back();
    ASSERT_EQ(per_file.size(), std::size(files));
    for (std::size_t i = 0; i < per_file.size(); ++i) {
        SCOPED_TRACE(files[i].name.empty() ? "the very long path" : files[i].name);
        const auto &lines = per_file[i];
        const auto finished = std::find_if(lines.begin(), lines.end(),
                                           [](const Json &l) { return l.at("event") == "finished"; });
        ASSERT_NE(finished, lines.end());
        if (files[i].message.empty()) {
            EXPECT_EQ(finished->at("outcome"), "completed") << finished->dump();
            EXPECT_EQ(lines.front().at("event"), "started");
            EXPECT_EQ(lines.back().at("event"), "saved");
            // Saved beside the file.
            fs::path saved = paths[i];
            if (files[i].saved_as.empty())
                saved.replace_extension(".srt");
            else
                saved.replace_filename(files[i].saved_as);
            const std::string srt = read_file(saved);
            EXPECT_EQ(srt.substr(0, 48), "1\r\n00:00:00,000 --> 00:00:02,000\r\nHello world.\r\n");
        } else {
            EXPECT_EQ(lines.size(), 1u) << "nothing but the end";
            EXPECT_EQ(finished->at("outcome"), "error");
            EXPECT_EQ(finished->at("message"), files[i].message);
        }
    }
    fs::remove_all(folder);
}

TEST(HostileMedia, TwelveHoursOfSoundDecodeInFlatMemory) {
    const auto got = decode(twelve_hours_wav(), 1800s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->outcome, "completed");
    EXPECT_NEAR(got->duration.value_or(0), kTwelveHours, 1.0);
    EXPECT_NEAR(static_cast<double>(got->samples), kTwelveHours * 16000, 16000);
    // The sound itself would take 2.7 GB as floats; only the worker's 40 MB buffer may stay.
    EXPECT_LT(got->rss_growth_kb, 200 * 1024);
    RecordProperty("peak_rss_growth_kb", std::to_string(got->rss_growth_kb));
    std::printf("twelve hours: peak resident size %ld KiB, %ld KiB more than before decoding\n",
                got->peak_rss_kb, got->rss_growth_kb);
}

} // namespace
} // namespace parlowen
