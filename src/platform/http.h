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
    long max_redirects = 10;
    HttpTestAccess test;
    // There is no limit on the body: a model takes as long as the line needs.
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
std::variant<HttpStreamPtr, HttpError>
http_get(const std::string &url, const std::optional<HttpHeader> &header, const HttpGetOptions &options = {});

// The final response's status (after redirects).
int http_status(const HttpStream &stream);

// The final response's header `name` (matched without regard to case), its first occurrence, with
// the white space around the value removed; absent when the response has none.
std::optional<std::string> http_header(const HttpStream &stream, std::string_view name);

// Reads the next bytes of the body into `buffer`, waiting until some arrive: gives how many (at
// most buffer.size()), 0 once the body has ended, or the error that cut the transfer short. Bytes
// that arrived before an error are given first; the error comes with the next read.
std::variant<std::size_t, HttpError> http_read(HttpStream &stream, std::span<char> buffer);

// Sends a POST of `body` with one header and waits for the response head. Gives the status, which
// is always below 400; a higher status is an error. Redirects are not followed (a redirect's status
// is below 400 and is given as it is).
std::variant<int, HttpError> http_post(const std::string &url, const HttpHeader &header,
                                       std::string_view body, const HttpPostOptions &options = {});

} // namespace parlowen
