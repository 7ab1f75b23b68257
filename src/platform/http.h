#pragma once
// HTTP over TLS: a streaming GET whose body the caller pulls in pieces, and a POST of a small body.
//
// Certificates are always verified, and the program speaks only https (redirects included). The
// standard proxy variables (https_proxy, no_proxy, ...) apply as the library reads them. Any thread
// may use these functions; a stream belongs to one thread at a time.
//
// The option records below carry the program's fixed limits as their defaults. Only tests change
// them: to reach a server on the loopback address over plain http, to trust a certificate made for
// the test, and to shorten the limits so that a silent server fails quickly.
//
// A GET can be stopped from another thread through a flag that it watches: every wait of the
// request and of its body's reads, from connecting to the last byte, ends within a fraction of a
// second of the flag being set.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace parlowen {

// Test-only access. The program always uses the defaults: https only, the system's trust store.
struct HttpTestAccess {
    bool allow_plain_http = false;
    std::filesystem::path trusted_certificate; // a PEM file trusted instead of the system's store
};

struct HttpGetOptions {
    std::chrono::milliseconds connect_timeout{20'000}; // each connection, TLS handshake included
    std::chrono::milliseconds head_timeout{30'000};    // from a request sent to its response head
    // The body has no overall limit (a model takes as long as the line needs), but a body that
    // stops coming is given up: this is the longest wait for its next bytes.
    std::chrono::milliseconds silence_timeout{30'000};
    long max_redirects = 10;
    HttpTestAccess test;
};

struct HttpPostOptions {
    // Everything from connecting to the response head; the response body is never read.
    std::chrono::milliseconds request_timeout{15'000};
    HttpTestAccess test;
};

// A failed request or transfer. A response status of 400 or more fails with a detail that
// contains the status number; other details are the library's own words.
struct HttpError {
    std::string detail;
    bool stopped = false; // the caller's stop flag ended the wait, not the network
};

// One request header, written "name: value".
struct HttpHeader {
    std::string name;
    std::string value;
};

// A GET whose response head has arrived and whose body has not been read yet.
struct HttpStream;
struct HttpStreamDeleter {
    void operator()(HttpStream *stream) const;
};
using HttpStreamPtr = std::unique_ptr<HttpStream, HttpStreamDeleter>;

// Sends the GET (with `header` when given), follows redirects and waits for the head of the final
// response. Fails on a status of 400 or more, on a head that does not come within the head limit,
// and on any connection or TLS failure. The body stays unread.
// `stop`, when given, must outlive the stream: once it is set, this call and every read of the
// stream give up their wait within a fraction of a second with an error marked `stopped`.
std::variant<HttpStreamPtr, HttpError> http_get(const std::string &url,
                                                const std::optional<HttpHeader> &header,
                                                const HttpGetOptions &options = {},
                                                const std::atomic<bool> *stop = nullptr);

// The final response's status (after redirects).
int http_status(const HttpStream &stream);

// The final response's header `name` (matched without regard to case), its first occurrence, with
// the white space around the value removed; absent when the response has none.
std::optional<std::string> http_header(const HttpStream &stream, std::string_view name);

// Reads the next bytes of the body into `buffer`, waiting until some arrive: gives how many (at
// most buffer.size()), 0 once the body has ended, or the error that cut the transfer short. Bytes
// that arrived before an error are given first; the error comes with the next read. A wait longer
// than the silence limit, or a stop, is an error too; after any error the stream is of no more use.
std::variant<std::size_t, HttpError> http_read(HttpStream &stream, std::span<char> buffer);

// Sends a POST of `body` with one header and waits for the response head. Gives the status, which
// is always below 400; a higher status is an error. Redirects are not followed (a redirect's status
// is below 400 and is given as it is).
std::variant<int, HttpError> http_post(const std::string &url, const HttpHeader &header,
                                       std::string_view body, const HttpPostOptions &options = {});

} // namespace parlowen
