// A model download in the real program, seen from outside: the test build of the window fetches
// the model from the test's own HTTPS server on 127.0.0.1. The program is killed in the middle of
// a download, started again, and the next Transcribe picks up from the partial file, shows the
// progress, puts the model in place and transcribes the file.

#include "../support/http_server.h"
#include "fixtures.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) clash with its templates.
#include "running_app.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace parlowen {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A resume asks again for this many bytes before the end of the partial file (the downloader's
// overlap, which this test of the whole program sees only in the request).
constexpr std::uint64_t kResumeOverlap = 65'536;
using test::count_pixels;
using test::kAccent;
using test::kSuccessSoft;
using test::RunningApp;
using test::wait_until;

const std::string kTestProgram = PARLOWEN_BINARY_DIR "/parlowen_test_window";

constexpr unsigned long kControlFill = 0xE9EBF0;

// Below the options card at the bottom of the side panel: the Transcribe button at rest (filled
// with the accent), or the download card, whose bar fills with the accent over a track in
// control_fill.
int accent_below_options(const RunningApp &r) {
    return count_pixels(r.d, r.w, 16, 531, 300, 120, kAccent);
}
int download_bar_fill(const RunningApp &r) {
    return count_pixels(r.d, r.w, 16, 576, 300, 16, kAccent);
}
bool download_card_shown(const RunningApp &r) {
    return count_pixels(r.d, r.w, 16, 576, 300, 16, kControlFill) > 1000 && accent_below_options(r) < 2000;
}

std::uintmax_t size_of(const fs::path &file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

bool same_bytes(const fs::path &a, const fs::path &b) {
    std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
    return size_of(a) == size_of(b) &&
           std::equal(std::istreambuf_iterator<char>(in_a), {}, std::istreambuf_iterator<char>(in_b));
}

TEST(DownloadWindow, AKilledDownloadResumesAtTheNextTranscribeAndTheFileIsTranscribed) {
    // The scripted model at the small model's length, served as the small model.
    const fs::path model = fixtures::tiny_model_full_length();
    test::TestHttpServer server(test::TestHttpServer::Scheme::Https, model);
    const std::vector<std::string> files = {fixtures::stereo_mp3().string()};
    ScopedDataFolder data;
    const fs::path models = data.root() / "Parlowen" / "models";
    const fs::path part = models / "ggml-small-q5_1.bin.part";
    auto options = [&](const std::string &path) {
        return test::RunOptions{kTestProgram,
                                {{"PARLOWEN_TEST_MODEL_ADDRESS", server.url(path)},
                                 {"PARLOWEN_TEST_CERTIFICATE", server.certificate().string()}},
                                data.root()};
    };

    std::uintmax_t kept = 0;
    {
        // First run: the first MiB comes at once, then the rest slowly; the program is killed
        // once the partial file holds more than the first MiB and the card is on screen.
        RunningApp r(files, {}, options("trickle/"));
        ASSERT_NE(r.w, 0u) << r.app->stderr_text();
        // "Download model and transcribe" across the bottom.
        ASSERT_TRUE(wait_until([&] { return accent_below_options(r) > 8000; }, 30s));
        ASSERT_EQ(r.press("ctrl+Return"), 0);
        ASSERT_TRUE(wait_until([&] { return size_of(part) > (3u << 19); }, 60s)) << r.app->stderr_text();
        EXPECT_TRUE(wait_until([&] { return download_card_shown(r); }, 20s));
        kill(r.app->pid(), SIGKILL);
        ASSERT_TRUE(r.app->wait_exit(20s).has_value());
        kept = size_of(part);
        EXPECT_FALSE(fs::exists(models / "ggml-small-q5_1.bin"));
        EXPECT_EQ(read_file(models / "ggml-small-q5_1.bin.size"), std::to_string(size_of(model)));
    }

    // Second run on the same files: the rest at a pace that leaves the card on screen for seconds.
    RunningApp r(files, {}, options("rate-24/"));
    ASSERT_NE(r.w, 0u) << r.app->stderr_text();
    ASSERT_TRUE(wait_until([&] { return accent_below_options(r) > 8000; }, 30s));
    ASSERT_EQ(r.press("ctrl+Return"), 0);
    const std::string resumed =
        "GET /rate-24/ggml-small-q5_1.bin bytes=" + std::to_string(kept - kResumeOverlap) + "-";
    EXPECT_TRUE(wait_until([&] { return !server.log().empty() && server.log().back() == resumed; }, 30s))
        << (server.log().empty() ? "" : server.log().back());

    // The card's bar fills as the bytes come in.
    int bar = 0;
    ASSERT_TRUE(wait_until([&] { return download_card_shown(r) && (bar = download_bar_fill(r)) > 0; }, 60s));
    EXPECT_TRUE(wait_until([&] { return download_bar_fill(r) > bar + 90; }, 60s));

    // The model lands whole, and the file is transcribed: its row's badge turns to done.
    const fs::path placed = models / "ggml-small-q5_1.bin";
    ASSERT_TRUE(wait_until([&] { return !fs::exists(part) && fs::exists(placed); }, 120s))
        << r.app->stderr_text();
    EXPECT_TRUE(same_bytes(placed, model));
    EXPECT_EQ(read_file(models / "ggml-small-q5_1.bin.size"), std::to_string(size_of(model)));
    EXPECT_TRUE(wait_until([&] { return count_pixels(r.d, r.w, 40, 40, 36, 72, kSuccessSoft) > 300; }, 120s))
        << r.app->stderr_text();
}

} // namespace
} // namespace parlowen
