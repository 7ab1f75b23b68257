// The HTTP client against a real server on the loopback address: redirects, status failures, the
// head limit, body reads of any size, and the https-only and certificate rules.

#include "platform/http.h"

#include "../support/http_server.h"
#include "../support/process.h"
#include "../support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace parlowen;
using parlowen::test::TestHttpServer;

namespace {

// Options for the plain-http test server, whose URLs http_get refuses under its default options.
// Each call returns a fresh copy, so a test can change a field, such as head_timeout, without
// touching the others.
HttpGetOptions loopback_get() {
    HttpGetOptions options;
    options.test.allow_plain_http = true;
    return options;
}

// The whole body, read `piece` bytes at a time; the error's detail instead when one comes.
std::string read_all(HttpStream &stream, std::size_t piece) {
    std::string body;
    // The buffer's size is what limits one read. It is reused between reads, so only its first n
    // bytes belong to the current one.
    std::string buffer(piece, '\0');
    for (;;) {
        auto read = http_read(stream, buffer);
        // An error discards what was read so far, so a body that breaks off midway cannot compare
        // equal to the expected one.
        if (auto *error = std::get_if<HttpError>(&read))
            return "error: " + error->detail;
        const std::size_t n = std::get<std::size_t>(read);
        // Zero bytes marks the end of the body, so `piece` has to be above zero.
        if (n == 0)
            return body;
        EXPECT_LE(n, piece);
        body.append(buffer, 0, n);
    }
}

// Also accepts a result that succeeded: "no error" then fails a comparison with an expected
// message instead of throwing on the wrong alternative.
std::string detail_of(const std::variant<HttpStreamPtr, HttpError> &result) {
    const auto *error = std::get_if<HttpError>(&result);
    return error ? error->detail : "no error";
}

TEST(Http, BodyArrivesWholeWhateverTheReadSize) {
    TestHttpServer server;
    constexpr std::uint64_t kLength = 3'000'000;
    // If reads come back full, 1000 divides the body evenly into 3000 reads, 262,144 leaves a last
    // read of 116,416 bytes after eleven full ones, and 4,000,000 is more than the whole body.
    for (std::size_t piece : {std::size_t{1000}, std::size_t{262'144}, std::size_t{4'000'000}}) {
        auto opened = http_get(server.url("size-3000000/model.bin"), std::nullopt, loopback_get());
        ASSERT_TRUE(std::holds_alternative<HttpStreamPtr>(opened)) << detail_of(opened);
        HttpStream &stream = *std::get<HttpStreamPtr>(opened);
        EXPECT_EQ(http_status(stream), 200);
        // Header names are case-insensitive in HTTP, so asking in capitals must still find the
        // length; a header that was not sent gives nullopt.
        EXPECT_EQ(http_header(stream, "CONTENT-LENGTH"), "3000000");
        EXPECT_EQ(http_header(stream, "content-range"), std::nullopt);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both three-megabyte strings on
        // a failure.
        EXPECT_TRUE(read_all(stream, piece) == parlowen::test::model_body(kLength)) << "pieces of " << piece;
    }
}

TEST(Http, SendsTheOneHeaderAndFollowsTenRedirectsButNotEleven) {
    TestHttpServer server;
    auto opened = http_get(server.url("redirect-10/size-100/model.bin"), HttpHeader{"Range", "bytes=40-"},
                           loopback_get());
    ASSERT_TRUE(std::holds_alternative<HttpStreamPtr>(opened)) << detail_of(opened);
    HttpStream &stream = *std::get<HttpStreamPtr>(opened);
    EXPECT_EQ(http_status(stream), 206);
    // Offsets are inclusive and count from zero: from 40 to 99 is 60 bytes, the same part that
    // substr(40) takes from the full body.
    EXPECT_EQ(http_header(stream, "Content-Range"), "bytes 40-99/100");
    EXPECT_EQ(read_all(stream, 1000), parlowen::test::model_body(100).substr(40));
    const auto log = server.log();
    // Ten redirects and the final request make eleven entries. The check is fatal because back()
    // on an empty log is undefined.
    ASSERT_EQ(log.size(), 11u);
    // The Range header must still be there at the last hop, not just on the first request.
    EXPECT_EQ(log.back(), "GET /size-100/model.bin bytes=40-");

    auto refused = http_get(server.url("redirect-11/size-100/model.bin"), std::nullopt, loopback_get());
    EXPECT_TRUE(std::holds_alternative<HttpError>(refused));
}

TEST(Http, ErrorStatusFailsWithItsNumber) {
    TestHttpServer server;
    for (int status : {400, 404, 416, 500, 503}) {
        const std::string path = "status-" + std::to_string(status) + "/model.bin";
        auto result = http_get(server.url(path), std::nullopt, loopback_get());
        ASSERT_TRUE(std::holds_alternative<HttpError>(result)) << status;
        EXPECT_NE(detail_of(result).find(std::to_string(status)), std::string::npos) << detail_of(result);
    }
}

TEST(Http, AHeadThatNeverComesFailsAfterTheHeadLimit) {
    TestHttpServer server;
    HttpGetOptions options = loopback_get();
    options.head_timeout = std::chrono::milliseconds(700);
    const auto start = std::chrono::steady_clock::now();
    auto result = http_get(server.url("silent/model.bin"), std::nullopt, options);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(detail_of(result), "the server did not answer within 700 milliseconds");
    // The lower bound catches a client that reports the timeout without having waited for it.
    EXPECT_GE(waited, std::chrono::milliseconds(700));
    EXPECT_LT(waited, std::chrono::seconds(15)); // the limit, not a hang
}

TEST(Http, OnlyHttpsWithAVerifiedCertificate) {
    TestHttpServer plain;
    // The program's own settings refuse plain http, even on this machine.
    EXPECT_TRUE(std::holds_alternative<HttpError>(http_get(plain.url("size-10/m.bin"), std::nullopt)));
    // An empty log shows that the refusal comes before any request is sent, not after an answer.
    EXPECT_TRUE(plain.log().empty());

    TestHttpServer secure(TestHttpServer::Scheme::Https);
    auto untrusted = http_get(secure.url("size-10/m.bin"), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<HttpError>(untrusted));

    HttpGetOptions trusting;
    // Only the certificate is set; plain http stays disallowed, which the redirect check below
    // depends on.
    trusting.test.trusted_certificate = secure.certificate();
    auto opened = http_get(secure.url("size-10/m.bin"), std::nullopt, trusting);
    ASSERT_TRUE(std::holds_alternative<HttpStreamPtr>(opened)) << detail_of(opened);
    EXPECT_EQ(read_all(*std::get<HttpStreamPtr>(opened), 4), parlowen::test::model_body(10));

    // A redirect may not step down to plain http.
    auto downgraded = http_get(secure.url("redirect-to-http/m.bin"), std::nullopt, trusting);
    EXPECT_TRUE(std::holds_alternative<HttpError>(downgraded));
}

// The network library is loaded at the first request, not with the program: where it cannot be
// loaded, each request says so and nothing crashes. Shown by this test program run again with a
// library folder whose "libcurl.so.4" is no library, which the loader takes before the system's.
TEST(HttpWithoutTheLibrary, EveryRequestSaysTheNetworkLibraryCouldNotBeLoaded) {
    // The test plays two parts: the child, marked by this variable, makes the requests, while the
    // parent starts it. Without the early return the child would start another copy of itself in
    // turn.
    if (std::getenv("PARLOWEN_TEST_NO_NETWORK_LIBRARY")) {
        const auto got = http_get("http://127.0.0.1:9/m.bin", std::nullopt);
        ASSERT_TRUE(std::holds_alternative<HttpError>(got));
        // The default options refuse this plain http URL anyway, so only the exact text proves
        // that the missing library is what was reported.
        EXPECT_EQ(std::get<HttpError>(got).detail, "the network library could not be loaded");
        const auto posted =
            http_post("http://127.0.0.1:9/v1/feedback", {"Content-Type", "application/json"}, "{}");
        ASSERT_TRUE(std::holds_alternative<HttpError>(posted));
        EXPECT_EQ(std::get<HttpError>(posted).detail, "the network library could not be loaded");
        return;
    }
    const std::filesystem::path folder = make_temp_folder("parlowen-no-curl-");
    write_file(folder / "libcurl.so.4", "not a library");
    // The loader reads LD_LIBRARY_PATH when a process starts, so setting it in the running test
    // would come too late.
    test::ChildProcess again(
        {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=HttpWithoutTheLibrary.*"},
        {{"PARLOWEN_TEST_NO_NETWORK_LIBRARY", "1"}, {"LD_LIBRARY_PATH", folder.string()}},
        test::Streams{.capture_stdout = true});
    // Output is read before waiting, since a child blocked on a full pipe would never exit.
    const std::string said = again.read_all();
    EXPECT_EQ(again.wait_exit(std::chrono::seconds(60)), 0) << said << again.stderr_text();
    // The exit code alone could be zero even if the filter matched no test; this line shows that
    // one ran.
    EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
    std::filesystem::remove_all(folder);
}

} // namespace
