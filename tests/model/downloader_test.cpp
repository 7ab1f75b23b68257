// The model download against a real server on the loopback address. After every outcome the
// files on disk are checked: the model file, the partial download and the size record.

#include "model/downloader.h"

#include "model/sha1.h"

#include "../support/http_server.h"
#include "../support/test_env.h"
#include "../support/wait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace parlowen;
using parlowen::test::holds_model_body;
using parlowen::test::model_body;
using parlowen::test::TestHttpServer;
using parlowen::test::wait_until;
using namespace std::chrono_literals;
using Kind = DownloadEvent::Kind;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSmall = 189'792'256; // the small model's length, the server's default body
constexpr ModelKind kKind = ModelKind::Small;

// What the models folder holds for the small model.
struct OnDisk {
    bool model = false;                // the model file holds the whole body the server sends
    std::optional<std::uint64_t> part; // the partial file's length
    std::optional<std::string> size;   // the size record's text
    bool operator==(const OnDisk &) const = default;
};

std::ostream &operator<<(std::ostream &out, const OnDisk &d) {
    return out << "{model " << d.model << ", part " << (d.part ? std::to_string(*d.part) : "none")
               << ", size " << d.size.value_or("none") << "}";
}

class Downloader : public ::testing::Test {
  protected:
    ScopedDataFolder data_;
    TestHttpServer server_;
    DownloadProgress progress_;

    void SetUp() override { fs::create_directories(models_folder()); }

    DownloadOptions options(const std::string &flags) const {
        DownloadOptions o;
        o.base_address = server_.url(flags);
        o.http.test.allow_plain_http = true;
        return o;
    }
    DownloadEvent attempt(const std::string &flags) {
        return download_model(kKind, models_folder(), progress_, options(flags));
    }

    // The thread's body, run here: it must send exactly one event and then ask for one repaint.
    DownloadEvent run_thread(const std::string &flags, fs::path folder = models_folder()) {
        auto [sender, receiver] = make_channel<DownloadEvent>();
        std::atomic<int> repaints{0};
        auto shared = std::shared_ptr<DownloadProgress>(&progress_, [](DownloadProgress *) {});
        run_download(
            kKind, folder, shared, std::move(sender), [&] { ++repaints; }, options(flags));
        auto event = receiver.try_receive();
        EXPECT_TRUE(event.has_value());
        EXPECT_FALSE(receiver.try_receive().has_value());
        EXPECT_TRUE(receiver.disconnected());
        EXPECT_EQ(repaints.load(), 1);
        return event.value_or(DownloadEvent{Kind::NetworkFailed, "no event"});
    }

    static OnDisk on_disk() {
        OnDisk d;
        d.model = holds_model_body(model_file(kKind), kSmall);
        std::error_code ec;
        if (fs::is_regular_file(part_file(kKind)))
            d.part = fs::file_size(part_file(kKind), ec);
        if (fs::exists(size_file(kKind)))
            d.size = read_file(size_file(kKind));
        return d;
    }
    static void write_part(const std::string &bytes) { write_file(part_file(kKind), bytes); }

    // The Range value of a resume of a partial file of `have` bytes.
    static std::string resume_from(std::uint64_t have) {
        return "bytes=" + std::to_string(have - kResumeOverlap) + "-";
    }
    // The Range values of the model requests, "-" for none.
    std::vector<std::string> ranges() const {
        std::vector<std::string> out;
        for (const auto &line : server_.log())
            out.push_back(line.substr(line.rfind(' ') + 1));
        return out;
    }
};

const OnDisk kComplete{true, std::nullopt, "189792256"};
const OnDisk kNothing{};

TEST_F(Downloader, WithoutAPartialFileEverythingIsFetchedFromTheStart) {
    write_part(""); // an empty partial file counts as none
    const DownloadEvent event = run_thread("");
    EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
    EXPECT_EQ(ranges(), std::vector<std::string>{"-"});
    EXPECT_EQ(on_disk(), kComplete);
    EXPECT_EQ(progress_.total.load(), kSmall);
    EXPECT_EQ(progress_.downloaded.load(), kSmall);
    EXPECT_TRUE(check_model_file(kKind)); // the catalogue agrees on names and contents
}

TEST_F(Downloader, ResumeAppendsAndKnowsTheTotalBeforeTheFirstChunk) {
    constexpr std::uint64_t kHave = 104'857'600;
    write_part(model_body(kHave));
    // A server that sends its head and then nothing: what the progress shows then was set from the
    // answer alone.
    std::optional<DownloadEvent> stopped;
    std::thread thread([&] { stopped = attempt("stall-0/"); });
    wait_until([&] { return progress_.total.load() != 0; }, 30s, 5ms);
    EXPECT_EQ(progress_.total.load(), kSmall);
    EXPECT_EQ(progress_.downloaded.load(), kHave);
    EXPECT_EQ(on_disk(), (OnDisk{false, kHave, "189792256"}));
    progress_.stop = true;
    thread.join();
    EXPECT_EQ(stopped->kind, Kind::Stopped);

    progress_.stop = false;
    const DownloadEvent event = attempt("");
    EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
    EXPECT_EQ(ranges(), (std::vector<std::string>{resume_from(kHave), resume_from(kHave)}));
    EXPECT_EQ(server_.log().front(), "GET /stall-0/ggml-small-q5_1.bin " + resume_from(kHave));
    EXPECT_EQ(on_disk(), kComplete);
}

// A resume is kept only when the answer repeats the partial file's last bytes from exactly where
// they were asked for; anything else costs one fetch from the start, never a damaged model.
TEST_F(Downloader, AResumeThatDoesNotContinueThePartialFileStartsOver) {
    constexpr std::uint64_t kHave = 50'000'000;
    std::string altered = model_body(kHave);
    altered[kHave - 10] ^= 0x55;
    const struct {
        const char *name;
        std::string part;
        const char *flags;
        std::vector<std::string> ranges;
    } cases[] = {
        {"a 206 whose body starts at 0", model_body(kHave), "wrong-body-0/", {resume_from(kHave), "-"}},
        {"a 206 whose range starts elsewhere",
         model_body(kHave),
         "wrong-start-40000000/",
         {resume_from(kHave), "-"}},
        {"a partial file whose last bytes are not the model's", altered, "", {resume_from(kHave), "-"}},
        {"a partial file longer than the model (416)",
         model_body(kSmall) + std::string(100'000, 'x'),
         "",
         {resume_from(kSmall + 100'000), "-"}},
        {"a whole partial file: its end is checked, nothing fetched again",
         model_body(kSmall),
         "",
         {resume_from(kSmall)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(model_file(kKind));
        write_part(c.part);
        const std::size_t before = server_.log().size();
        const DownloadEvent event = run_thread(c.flags);
        EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
        EXPECT_EQ(on_disk(), kComplete);
        const std::vector<std::string> all = ranges();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  c.ranges);
    }
}

TEST_F(Downloader, WithoutATotalTheSizeRecordIsWrittenAtTheEnd) {
    const struct {
        const char *flags;
        std::uint64_t have;
    } cases[] = {
        {"star/", 1'000'000}, // a resumed range whose total is "*"
        {"no-length/", 0},    // a fresh answer without content-length
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        fs::remove(model_file(kKind));
        fs::remove(size_file(kKind));
        write_part(model_body(c.have));
        // An answer whose body never comes: no size record yet.
        DownloadOptions silent = options(std::string(c.flags) + "stall-0/");
        silent.http.silence_timeout = std::chrono::milliseconds(300);
        EXPECT_EQ(download_model(kKind, models_folder(), progress_, silent).kind, Kind::NetworkFailed);
        EXPECT_EQ(on_disk().size, std::nullopt);

        const DownloadEvent event = attempt(c.flags);
        EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
        EXPECT_EQ(progress_.total.load(), 0u);
        EXPECT_EQ(on_disk(), kComplete);
    }
    EXPECT_EQ(ranges(), (std::vector<std::string>{resume_from(1'000'000), resume_from(1'000'000), "-", "-"}));
}

TEST_F(Downloader, ABodyOneByteShortKeepsThePartialFileForTheNextAttempt) {
    const struct {
        const char *flags;
        std::uint64_t have; // partial bytes before the attempt
    } cases[] = {
        {"short/", 0},                   // a content-length the body does not reach
        {"short/no-length/", 1'000'000}, // a range total the body does not reach
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        write_part(model_body(c.have));
        const DownloadEvent event = run_thread(c.flags);
        EXPECT_EQ(event.kind, Kind::NetworkFailed);
        EXPECT_EQ(on_disk(), (OnDisk{false, kSmall - 1, "189792256"}));
    }
    // The second case's total was checked by the downloader itself: no length told it the end.
    EXPECT_EQ(run_thread("short/no-length/").detail, "the connection closed early");
    EXPECT_EQ(ranges().back(), resume_from(kSmall - 1));
}

TEST_F(Downloader, AWrongSignatureDeletesBothFiles) {
    const DownloadEvent event = run_thread("bad-magic/");
    EXPECT_EQ(event.kind, Kind::Damaged);
    EXPECT_EQ(on_disk(), kNothing);
    EXPECT_FALSE(fs::exists(model_file(kKind)));
}

TEST_F(Downloader, ALengthOutsideTheToleranceIsDamaged) {
    const std::uint64_t tolerance = model_info(kKind).tolerance;
    EXPECT_EQ(attempt("size-" + std::to_string(kSmall - tolerance) + "/").kind, Kind::Downloaded);
    EXPECT_EQ(attempt("size-" + std::to_string(kSmall - tolerance - 1) + "/").kind, Kind::Damaged);
    EXPECT_EQ(on_disk().part, std::nullopt);
}

TEST_F(Downloader, StopDuringTheTransferKeepsTheFilesAndTheNextAttemptResumes) {
    std::optional<DownloadEvent> event;
    std::thread thread([&] { event = attempt("trickle/"); });
    wait_until([&] { return progress_.downloaded.load() >= 1'000'000; }, 30s, 5ms);
    progress_.stop = true;
    thread.join();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::Stopped);
    const std::uint64_t kept = progress_.downloaded.load();
    EXPECT_GE(kept, 1'000'000u);
    EXPECT_LT(kept, kSmall);
    EXPECT_EQ(on_disk(), (OnDisk{false, kept, "189792256"}));
    EXPECT_TRUE(holds_model_body(part_file(kKind), kept));

    progress_.stop = false;
    EXPECT_EQ(attempt("").kind, Kind::Downloaded);
    EXPECT_EQ(ranges().back(), resume_from(kept));
    EXPECT_EQ(on_disk(), kComplete);
}

// A server that stops sending with the connection open, before its head or within the body: Stop
// ends the download within a second, and a silence as long as the limit ends it as a network
// failure. Either way the bytes received so far stay for the next attempt.
TEST_F(Downloader, AStalledTransferEndsOnStopWithinASecondOrAfterTheSilenceLimit) {
    const struct {
        const char *name;
        const char *flags;
        std::uint64_t arrives; // bytes of the body before the server falls silent
        bool stop;             // else the silence limit
        Kind kind;
        OnDisk after;
    } cases[] = {
        {"no head yet, stopped", "silent/", 0, true, Kind::Stopped, kNothing},
        {"one byte, stopped", "stall-1/", 1, true, Kind::Stopped, {false, 1, "189792256"}},
        {"a megabyte, stopped",
         "stall-1048576/",
         1'048'576,
         true,
         Kind::Stopped,
         {false, 1'048'576, "189792256"}},
        {"a megabyte, then silence",
         "stall-1048576/",
         1'048'576,
         false,
         Kind::NetworkFailed,
         {false, 1'048'576, "189792256"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(part_file(kKind));
        fs::remove(size_file(kKind));
        progress_.stop = false;
        progress_.downloaded = 0;
        const std::size_t requests = server_.log().size();
        DownloadOptions o = options(c.flags);
        if (!c.stop)
            o.http.silence_timeout = std::chrono::milliseconds(500);
        std::atomic<bool> ended{false};
        DownloadEvent event;
        std::thread thread([&] {
            event = download_model(kKind, models_folder(), progress_, o);
            ended = true;
        });
        // Wait until the server has what it sends before it falls silent: the request, and the bytes.
        wait_until(
            [&] {
                return (server_.log().size() > requests && progress_.downloaded.load() >= c.arrives) || ended;
            },
            30s, 5ms);
        const auto stopped_at = std::chrono::steady_clock::now();
        if (c.stop)
            progress_.stop = true;
        thread.join();
        if (c.stop) {
            EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(1));
        }
        EXPECT_EQ(event.kind, c.kind) << event.detail;
        EXPECT_EQ(on_disk(), c.after);
        if (c.after.part) {
            EXPECT_TRUE(holds_model_body(part_file(kKind), *c.after.part));
        }
    }
}

// Two downloads of one model, as from two windows on one data folder: the second is refused while
// the first holds the partial file, and touches neither it nor the server.
TEST_F(Downloader, OneDownloadOfAModelAtATime) {
    write_part(model_body(2'000'000));
    std::optional<DownloadEvent> first;
    std::thread thread([&] { first = attempt("trickle/"); });
    wait_until([&] { return progress_.downloaded.load() >= 3'000'000; }, 30s, 5ms);

    DownloadProgress second;
    const DownloadEvent refused = download_model(kKind, models_folder(), second, options(""));
    EXPECT_EQ(refused.kind, Kind::InUse);
    EXPECT_EQ(download_message(refused),
              "Another Parlowen window is downloading this model. Try again once it has finished.");
    EXPECT_EQ(server_.log().size(), 1u);

    progress_.stop = true;
    thread.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, Kind::Stopped);
    EXPECT_TRUE(holds_model_body(part_file(kKind), progress_.downloaded.load()));

    // Once the first has ended, the model is the second's to fetch.
    EXPECT_EQ(download_model(kKind, models_folder(), second, options("")).kind, Kind::Downloaded);
    EXPECT_EQ(on_disk(), kComplete);
}

// A body that would run past the expected length plus the tolerance is cut off there, whether it
// announces that length or just keeps coming, and deleted with the size record.
TEST_F(Downloader, ABodyLongerThanAnySoundModelIsCutOffAndDeleted) {
    const std::uint64_t limit = kSmall + model_info(kKind).tolerance;
    for (const std::string &flags :
         {std::string("endless/no-length/"), "size-" + std::to_string(limit + 1) + "/"}) {
        SCOPED_TRACE(flags);
        write_part(model_body(1'000'000));
        progress_.downloaded = 0;
        const DownloadEvent event = run_thread(flags);
        EXPECT_EQ(event.kind, Kind::Damaged);
        EXPECT_LE(progress_.downloaded.load(), limit);
        EXPECT_EQ(on_disk(), kNothing);
    }
}

TEST_F(Downloader, AKnownChecksumMustMatch) {
    const std::string digest = sha1_hex(model_body(kSmall));
    std::string wrong = digest;
    wrong[7] = wrong[7] == '0' ? '1' : '0';
    DownloadOptions checked = options("");
    checked.sha1 = wrong;
    EXPECT_EQ(download_model(kKind, models_folder(), progress_, checked).kind, Kind::Damaged);
    EXPECT_EQ(on_disk(), kNothing);
    checked.sha1 = digest;
    const DownloadEvent event = download_model(kKind, models_folder(), progress_, checked);
    EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
    EXPECT_EQ(on_disk(), kComplete);
}

TEST_F(Downloader, AServerIgnoringTheRangeCostsARestartNotAFailure) {
    write_part(std::string(3'000'000, 'x'));
    const DownloadEvent event = run_thread("ignore-range/");
    EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
    EXPECT_EQ(ranges(), std::vector<std::string>{resume_from(3'000'000)});
    EXPECT_EQ(on_disk(), kComplete);
}

TEST_F(Downloader, NetworkFailuresLeaveTheFilesAsTheyWere) {
    write_part(model_body(5'000));
    write_file(size_file(kKind), "189792256");
    const OnDisk before = on_disk();
    DownloadOptions quick = options("silent/");
    quick.http.head_timeout = std::chrono::milliseconds(500);
    const struct {
        DownloadOptions options;
        const char *detail; // a part of the detail
    } cases[] = {{quick, "did not answer"}, {options("status-500/"), "500"}, {options("status-404/"), "404"}};
    for (const auto &c : cases) {
        const DownloadEvent event = download_model(kKind, models_folder(), progress_, c.options);
        EXPECT_EQ(event.kind, Kind::NetworkFailed);
        EXPECT_NE(event.detail.find(c.detail), std::string::npos) << event.detail;
        EXPECT_EQ(on_disk(), before);
    }
}

TEST_F(Downloader, DiskFailuresCarryTheSystemsText) {
    // A partial file that takes no bytes.
    fs::create_symlink("/dev/full", part_file(kKind));
    DownloadEvent event = run_thread("");
    EXPECT_EQ(event.kind, Kind::DiskFailed);
    EXPECT_EQ(event.detail, "No space left on device");
    EXPECT_EQ(download_message(event),
              "Couldn't save the model to this computer: No space left on device. Free "
              "some disk space and try again.");
    EXPECT_EQ(read_file(size_file(kKind)), "189792256"); // what was written so far remains
    EXPECT_TRUE(fs::is_symlink(part_file(kKind)));       // and the partial file is left as it was
    EXPECT_FALSE(fs::exists(model_file(kKind)));

    // A models folder that cannot be made: nothing is asked of the server.
    const fs::path blocked = data_.root() / "blocked";
    write_file(blocked, "a file where a folder should be");
    event = run_thread("", blocked / "models");
    EXPECT_EQ(event.kind, Kind::DiskFailed);
    EXPECT_EQ(event.detail, "Not a directory");
    EXPECT_EQ(server_.log().size(), 1u);
}

TEST_F(Downloader, WhatStandsInAFilesPlaceIsReplacedOrRefusedNeverWrittenThrough) {
    const fs::path outside = data_.root() / "outside";
    fs::create_directory(outside);
    const fs::path elsewhere = outside / "elsewhere.bin";
    const fs::path fifo = outside / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto link_to = [](fs::path target) {
        return [=](const fs::path &p) { fs::create_symlink(target, p); };
    };

    // In the model file's place: the finished download takes the name, the thing there goes.
    const struct {
        const char *name;
        std::function<void(const fs::path &)> make;
    } in_model_place[] = {
        {"a link to a file elsewhere", link_to(elsewhere)},
        {"a link to /dev/null", link_to("/dev/null")},
        {"a link to nothing", link_to(outside / "gone.bin")},
        {"a FIFO", [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const auto &c : in_model_place) {
        SCOPED_TRACE(c.name);
        fs::remove_all(models_folder());
        fs::create_directories(models_folder());
        write_file(elsewhere, "not a model");
        c.make(model_file(kKind));
        EXPECT_EQ(attempt("").kind, Kind::Downloaded);
        EXPECT_FALSE(fs::is_symlink(model_file(kKind)));
        EXPECT_EQ(on_disk(), kComplete);
        EXPECT_EQ(read_file(elsewhere), "not a model");
        EXPECT_FALSE(fs::exists(outside / "gone.bin"));
    }

    // A folder there cannot be replaced: the download fails with the system's words and keeps
    // what it fetched for the next attempt.
    fs::remove_all(models_folder());
    fs::create_directories(model_file(kKind) / "inside");
    DownloadEvent event = attempt("");
    EXPECT_EQ(event.kind, Kind::DiskFailed);
    EXPECT_FALSE(event.detail.empty());
    EXPECT_TRUE(fs::is_directory(model_file(kKind) / "inside"));
    EXPECT_EQ(on_disk().part, kSmall);

    // In the models folder's place: nothing is made through it and nothing is asked of the server.
    const std::size_t requests = server_.log().size();
    const struct {
        const char *name;
        std::function<void(const fs::path &)> make;
    } in_folder_place[] = {
        {"a FIFO", [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/null", link_to("/dev/null")},
        {"a link to nothing", link_to(outside / "gone")},
        {"a link to a FIFO", link_to(fifo)},
    };
    for (const auto &c : in_folder_place) {
        SCOPED_TRACE(c.name);
        fs::remove_all(models_folder());
        c.make(models_folder());
        event = run_thread("");
        EXPECT_EQ(event.kind, Kind::DiskFailed);
        EXPECT_FALSE(event.detail.empty());
        EXPECT_FALSE(fs::exists(outside / "gone"));
    }
    EXPECT_EQ(server_.log().size(), requests);
}

TEST_F(Downloader, AStartedThreadShowsThePartialFileAndEndsWithOneEvent) {
    write_part(model_body(5'000));
    std::atomic<int> repaints{0};
    auto slot = start_download_thread(
        kKind, models_folder(), [&] { ++repaints; }, options("status-500/"));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->progress->downloaded.load(), 5'000u); // an error answer leaves it as started
    const auto event = slot->events.receive();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::NetworkFailed);
    // The repaint comes right after the event.
    EXPECT_TRUE(wait_until([&] { return slot->events.disconnected(); }, 60s, 1ms));
    EXPECT_EQ(repaints.load(), 1);
    EXPECT_EQ(on_disk(), (OnDisk{false, 5'000, std::nullopt}));
}

TEST(DownloaderHttps, ATrustedCertificateServesTheModel) {
    ScopedDataFolder data;
    TestHttpServer server(TestHttpServer::Scheme::Https);
    DownloadOptions options;
    options.base_address = server.url();
    options.http.test.trusted_certificate = server.certificate();
    DownloadProgress progress;
    const DownloadEvent event = download_model(kKind, data.root(), progress, options);
    EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
    EXPECT_TRUE(holds_model_body(data.root() / "ggml-small-q5_1.bin", kSmall));
}

} // namespace
