// The model download against a real server on the loopback address. After every outcome the
// files on disk are checked: the model file, the partial download and the size record.

#include "model/downloader.h"

#include "../support/http_server.h"
#include "../support/test_env.h"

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
    // Stopped before the first read: what the progress shows then was set from the answer alone.
    progress_.stop = true;
    EXPECT_EQ(attempt("").kind, Kind::Stopped);
    EXPECT_EQ(progress_.total.load(), kSmall);
    EXPECT_EQ(progress_.downloaded.load(), kHave);
    EXPECT_EQ(on_disk(), (OnDisk{false, kHave, "189792256"}));

    progress_.stop = false;
    const DownloadEvent event = attempt("");
    EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=104857600-", "bytes=104857600-"}));
    EXPECT_EQ(on_disk(), kComplete);
}

TEST_F(Downloader, AWholePartialFileIsRefusedWith416ThenFetchedAfresh) {
    write_part("lmgg");
    fs::resize_file(part_file(kKind), kSmall);
    const DownloadEvent event = run_thread("");
    EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=189792256-", "-"}));
    EXPECT_EQ(on_disk(), kComplete);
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
        progress_.stop = true;
        EXPECT_EQ(attempt(c.flags).kind, Kind::Stopped);
        EXPECT_EQ(on_disk().size, std::nullopt);

        progress_.stop = false;
        const DownloadEvent event = attempt(c.flags);
        EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
        EXPECT_EQ(progress_.total.load(), 0u);
        EXPECT_EQ(on_disk(), kComplete);
    }
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=1000000-", "bytes=1000000-", "-", "-"}));
}

TEST_F(Downloader, ABodyOneByteShortKeepsThePartialFileForTheNextAttempt) {
    const struct {
        const char *flags;
        std::uint64_t have; // partial bytes before the attempt
    } cases[] = {
        {"short/", 0},               // a content-length the body does not reach
        {"short/no-length/", 5'000}, // a range total the body does not reach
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
    EXPECT_EQ(ranges().back(), "bytes=189792255-");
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
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (progress_.downloaded.load() < 1'000'000 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    EXPECT_EQ(ranges().back(), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(on_disk(), kComplete);
}

TEST_F(Downloader, AServerIgnoringTheRangeCostsARestartNotAFailure) {
    write_part(std::string(3'000'000, 'x'));
    const DownloadEvent event = run_thread("ignore-range/");
    EXPECT_EQ(event.kind, Kind::Downloaded) << event.detail;
    EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=3000000-"});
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
    while (!slot->events.disconnected()) // the repaint comes right after the event
        std::this_thread::yield();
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
