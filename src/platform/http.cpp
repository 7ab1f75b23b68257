// HTTP over libcurl. Sections: the library, resources, common settings, streaming GET, POST.
//
// libcurl is loaded when the first request is made, not with the program: it and the libraries it
// brings (TLS, HTTP/2, SSH, LDAP, ...) take milliseconds of every start, whose first frame never
// uses the network. Only its headers are used at build time.
//
// The GET runs on curl's multi interface so that the caller pulls the body: each read drives the
// transfer until some bytes have arrived. Body bytes go straight into the caller's buffer; what does
// not fit waits in a small holding buffer, and when that is taken too the transfer is paused, so
// memory stays bounded however slowly the caller reads.
//
// Every wait is a poll of at most a tenth of a second, after which the caller's stop flag and the
// time limits are looked at again: neither a silent server nor a stalled body keeps a stop waiting.

#include "platform/http.h"

#include "platform/http_common.h"
#include "platform/late_library.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace parlowen {

// --- the library ----------------------------------------------------------------------------

namespace {

// The libcurl functions the client uses, looked up in the library once it is loaded.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_pause) easy_pause = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// libcurl, loaded, with its global state set up; null when it cannot be (then every request fails).
// Whichever thread makes the first request loads it while any others wait; the library stays
// loaded for the rest of the run.
const Curl *load_curl() {
    static const Curl *const loaded = []() -> const Curl * {
        LateLibrary library("libcurl.so.4");
        static Curl curl;
        library.bind(curl.global_init, "curl_global_init");
        library.bind(curl.easy_init, "curl_easy_init");
        library.bind(curl.easy_setopt, "curl_easy_setopt");
        library.bind(curl.easy_getinfo, "curl_easy_getinfo");
        library.bind(curl.easy_perform, "curl_easy_perform");
        library.bind(curl.easy_pause, "curl_easy_pause");
        library.bind(curl.easy_strerror, "curl_easy_strerror");
        library.bind(curl.easy_cleanup, "curl_easy_cleanup");
        library.bind(curl.multi_init, "curl_multi_init");
        library.bind(curl.multi_add_handle, "curl_multi_add_handle");
        library.bind(curl.multi_remove_handle, "curl_multi_remove_handle");
        library.bind(curl.multi_perform, "curl_multi_perform");
        library.bind(curl.multi_info_read, "curl_multi_info_read");
        library.bind(curl.multi_poll, "curl_multi_poll");
        library.bind(curl.multi_cleanup, "curl_multi_cleanup");
        library.bind(curl.slist_append, "curl_slist_append");
        library.bind(curl.slist_free_all, "curl_slist_free_all");
        // Global set-up comes before the first handle and is not safe beside other threads' calls
        // into the library: here it runs once, before any other thread gets the functions.
        if (!library.usable() || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        return &curl;
    }();
    return loaded;
}

HttpError library_missing_error() {
    return HttpError{"the network library could not be loaded"};
}

// --- resources ------------------------------------------------------------------------------

// A handle exists only once the library has loaded, so its deleter finds the functions there.
struct EasyCleanup {
    void operator()(CURL *easy) const { load_curl()->easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM *multi) const { load_curl()->multi_cleanup(multi); }
};
struct SlistFree {
    void operator()(curl_slist *list) const { load_curl()->slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;
using MultiPtr = std::unique_ptr<CURLM, MultiCleanup>;
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

using Clock = std::chrono::steady_clock;

// How long one wait for the network lasts before the transfer is driven again (and the stop flag
// and the limits checked); a read returns as soon as bytes arrive, so this only bounds idle waiting.
constexpr std::chrono::milliseconds kPoll{100};
// The library's receive buffer: large reads keep the per-byte cost of a fast transfer low.
constexpr long kReceiveBuffer = 256 * 1024;

// --- common settings ------------------------------------------------------------------------

// Settings every request shares: verified TLS, https only unless a test allows its loopback
// server, no signals (the library runs on many threads of ours), and the library's own words in
// `error_buffer`. Proxies come from the environment, as the library reads them by default.
CURLcode apply_common(const Curl &curl, CURL *easy, const std::string &url, const HttpTestAccess &test,
                      char *error_buffer) {
    const char *protocols = test.allow_plain_http ? "http,https" : "https";
    CURLcode rc = CURLE_OK;
    auto set = [&](auto option, auto value) {
        if (rc == CURLE_OK)
            rc = curl.easy_setopt(easy, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, protocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!test.trusted_certificate.empty())
        set(CURLOPT_CAINFO, test.trusted_certificate.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FAILONERROR, 1L);
    return rc;
}

// The detail of a failed transfer: the status for an error status, else the library's words.
std::string failure_detail(const Curl &curl, CURL *easy, CURLcode code, const char *error_buffer) {
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return http_common::status_error(status).detail;
    }
    if (error_buffer && error_buffer[0] != '\0')
        return error_buffer;
    return curl.easy_strerror(code);
}

} // namespace

// --- streaming GET --------------------------------------------------------------------------

struct HttpStream {
    const Curl *curl = nullptr;
    MultiPtr multi;
    SlistPtr request_headers; // outlives the easy handle that points at it
    EasyPtr easy;
    char error_buffer[CURL_ERROR_SIZE] = {};
    std::chrono::milliseconds head_timeout{};
    std::chrono::milliseconds silence_timeout{};
    const std::atomic<bool> *stop = nullptr; // the caller's, when given

    // The head of the response being received; a new status line starts a new one.
    http_common::HeaderFields headers;
    bool head_has_location = false;
    bool head_final = false; // the head of the response whose body we read has ended
    int status = 0;

    // The head limit: the clock starts when the library reports a new request on its way (its
    // pre-transfer time changes) and stops at the end of the final head.
    curl_off_t pretransfer_seen = 0;
    std::optional<Clock::time_point> sent_at;
    bool head_timed_out = false;

    // The body: the reader's buffer while a read runs, and bytes held back for the next read.
    char *target = nullptr;
    std::size_t target_size = 0;
    std::size_t filled = 0;
    std::vector<char> held;
    std::size_t held_start = 0;
    bool paused = false;

    bool done = false;
    CURLcode result = CURLE_OK;

    ~HttpStream() {
        if (multi && easy)
            curl->multi_remove_handle(multi.get(), easy.get());
    }

    std::size_t held_size() const { return held.size() - held_start; }
};

void HttpStreamDeleter::operator()(HttpStream *stream) const {
    delete stream;
}

namespace {

std::size_t on_get_header(char *data, std::size_t size, std::size_t count, void *user) {
    auto &s = *static_cast<HttpStream *>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);

    if (line.starts_with("HTTP/")) {
        s.headers.clear();
        s.head_has_location = false;
        return n;
    }
    if (line.empty()) { // the end of a head
        long code = 0;
        s.curl->easy_getinfo(s.easy.get(), CURLINFO_RESPONSE_CODE, &code);
        const bool redirect = code >= 300 && code < 400 && s.head_has_location;
        if (code >= 200 && !redirect) {
            s.head_final = true;
            s.status = static_cast<int>(code);
        } else if (redirect) {
            // The library follows it with a new request, which gets a full wait of its own.
            s.sent_at.reset();
            s.curl->easy_getinfo(s.easy.get(), CURLINFO_PRETRANSFER_TIME_T, &s.pretransfer_seen);
        }
        // An interim (1xx) head leaves the clock running: the real head is still owed.
        return n;
    }
    auto field = http_common::header_field(line);
    if (!field)
        return n;
    if (field->first == "location")
        s.head_has_location = true;
    s.headers.push_back(std::move(*field));
    return n;
}

std::size_t on_get_body(char *data, std::size_t size, std::size_t count, void *user) {
    auto &s = *static_cast<HttpStream *>(user);
    const std::size_t n = size * count;
    std::size_t taken = 0;
    if (s.target) {
        taken = std::min(n, s.target_size - s.filled);
        std::memcpy(s.target + s.filled, data, taken);
        s.filled += taken;
    }
    if (taken == n)
        return n;
    // Nothing of it fits and bytes are already held: let the library keep it and stop reading.
    if (taken == 0 && s.held_size() > 0) {
        s.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (s.held_start == s.held.size()) {
        s.held.clear();
        s.held_start = 0;
    }
    s.held.insert(s.held.end(), data + taken, data + n);
    return n;
}

int on_get_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto &s = *static_cast<HttpStream *>(user);
    if (s.head_final)
        return 0;
    const auto now = Clock::now();
    if (!s.sent_at) {
        curl_off_t pretransfer = 0;
        s.curl->easy_getinfo(s.easy.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer != s.pretransfer_seen)
            s.sent_at = now;
        return 0;
    }
    if (now - *s.sent_at > s.head_timeout) {
        s.head_timed_out = true;
        return 1; // aborts the transfer
    }
    return 0;
}

// Drives the transfer once and notes its end.
void drive(HttpStream &s) {
    int running = 0;
    s.curl->multi_perform(s.multi.get(), &running);
    int left = 0;
    while (CURLMsg *message = s.curl->multi_info_read(s.multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) {
            s.done = true;
            s.result = message->data.result;
        }
    }
}

// Waits up to `limit` for the network; gives whether anything is ready.
bool wait_for_network(HttpStream &s, std::chrono::milliseconds limit) {
    int ready = 0;
    s.curl->multi_poll(s.multi.get(), nullptr, 0, static_cast<int>(limit.count()), &ready);
    return ready > 0;
}

bool stop_requested(const HttpStream &s) {
    return s.stop && s.stop->load();
}

HttpError stream_error(const HttpStream &s) {
    if (s.head_timed_out)
        return http_common::head_timeout_error(s.head_timeout);
    return {failure_detail(*s.curl, s.easy.get(), s.result, s.error_buffer)};
}

} // namespace

std::variant<HttpStreamPtr, HttpError> http_get(const std::string &url,
                                                const std::optional<HttpHeader> &header,
                                                const HttpGetOptions &options,
                                                const std::atomic<bool> *stop) {
    const Curl *curl = load_curl();
    if (!curl)
        return library_missing_error();
    HttpStreamPtr stream(new HttpStream);
    HttpStream &s = *stream;
    s.curl = curl;
    s.head_timeout = options.head_timeout;
    s.silence_timeout = options.silence_timeout;
    s.stop = stop;
    s.multi.reset(curl->multi_init());
    s.easy.reset(curl->easy_init());
    if (!s.multi || !s.easy)
        return HttpError{"the HTTP client could not be set up"};
    if (header) {
        const std::string line = header->name + ": " + header->value;
        s.request_headers.reset(curl->slist_append(nullptr, line.c_str()));
        if (!s.request_headers)
            return HttpError{"the HTTP client could not be set up"};
    }

    CURL *easy = s.easy.get();
    CURLcode rc = apply_common(*curl, easy, url, options.test, s.error_buffer);
    auto set = [&](auto option, auto value) {
        if (rc == CURLE_OK)
            rc = curl->easy_setopt(easy, option, value);
    };
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, options.max_redirects);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    // No overall limit: the body may take as long as it takes. Keep-alive probes still notice a
    // peer that vanished without closing the connection.
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_BUFFERSIZE, kReceiveBuffer);
    if (s.request_headers)
        set(CURLOPT_HTTPHEADER, s.request_headers.get());
    set(CURLOPT_HEADERFUNCTION, on_get_header);
    set(CURLOPT_HEADERDATA, &s);
    set(CURLOPT_WRITEFUNCTION, on_get_body);
    set(CURLOPT_WRITEDATA, &s);
    set(CURLOPT_XFERINFOFUNCTION, on_get_progress);
    set(CURLOPT_XFERINFODATA, &s);
    set(CURLOPT_NOPROGRESS, 0L);
    if (rc != CURLE_OK)
        return HttpError{curl->easy_strerror(rc)};
    if (curl->multi_add_handle(s.multi.get(), easy) != CURLM_OK)
        return HttpError{"the HTTP client could not be set up"};

    for (;;) {
        drive(s);
        if (s.done && s.result != CURLE_OK)
            return stream_error(s);
        if (s.head_final || s.done)
            break;
        if (stop_requested(s))
            return http_common::stopped_error();
        wait_for_network(s, kPoll);
    }
    if (s.status == 0) { // a response without a head we saw (the library still knows its status)
        long code = 0;
        curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        s.status = static_cast<int>(code);
    }
    return stream;
}

int http_status(const HttpStream &stream) {
    return stream.status;
}

std::optional<std::string> http_header(const HttpStream &stream, std::string_view name) {
    return http_common::find_header(stream.headers, name);
}

std::variant<std::size_t, HttpError> http_read(HttpStream &s, std::span<char> buffer) {
    if (buffer.empty())
        return std::size_t{0};
    s.target = buffer.data();
    s.target_size = buffer.size();
    s.filled = 0;

    // Bytes held back by an earlier read come first.
    const std::size_t from_held = std::min(s.held_size(), buffer.size());
    if (from_held > 0) {
        std::memcpy(buffer.data(), s.held.data() + s.held_start, from_held);
        s.held_start += from_held;
        s.filled = from_held;
    }

    // A paused transfer resumes once there is room; the library may deliver its kept bytes at once.
    if (s.paused && s.held_size() == 0 && s.filled < s.target_size) {
        s.paused = false;
        s.curl->easy_pause(s.easy.get(), CURLPAUSE_CONT);
    }

    // Nothing arriving for the silence limit gives the transfer up, however long it has run.
    const auto give_up = Clock::now() + s.silence_timeout;
    std::optional<HttpError> waited_out;
    while (s.filled < s.target_size && !s.done && !s.paused) {
        drive(s);
        if (s.filled == s.target_size || s.done || s.paused)
            break;
        if (s.filled > 0) {
            // With bytes in hand, wait no longer than it takes to see whether more are ready.
            if (!wait_for_network(s, std::chrono::milliseconds(0)))
                break;
            continue;
        }
        const auto now = Clock::now();
        if (stop_requested(s)) {
            waited_out = http_common::stopped_error();
            break;
        }
        if (now >= give_up) {
            waited_out = http_common::silence_error(s.silence_timeout);
            break;
        }
        wait_for_network(s, std::min(kPoll, std::chrono::ceil<std::chrono::milliseconds>(give_up - now)));
    }

    const std::size_t count = s.filled;
    s.target = nullptr;
    s.target_size = 0;
    s.filled = 0;
    if (waited_out)
        return std::move(*waited_out);
    if (count > 0)
        return count;
    if (s.done && s.result != CURLE_OK)
        return stream_error(s);
    return std::size_t{0};
}

// --- POST -----------------------------------------------------------------------------------

namespace {

struct PostState {
    bool body_started = false;
};

// The response body is not wanted: its first byte ends the transfer, which then counts as done.
std::size_t on_post_body(char *, std::size_t, std::size_t, void *user) {
    static_cast<PostState *>(user)->body_started = true;
    return 0;
}

} // namespace

std::variant<int, HttpError> http_post(const std::string &url, const HttpHeader &header,
                                       std::string_view body, const HttpPostOptions &options) {
    const Curl *curl = load_curl();
    if (!curl)
        return library_missing_error();
    EasyPtr easy(curl->easy_init());
    if (!easy)
        return HttpError{"the HTTP client could not be set up"};
    const std::string line = header.name + ": " + header.value;
    SlistPtr headers(curl->slist_append(nullptr, line.c_str()));
    // The library would otherwise hold back a larger body for up to a second waiting for the
    // server's go-ahead; an empty "Expect:" only removes that header.
    if (headers)
        headers.reset(curl->slist_append(headers.release(), "Expect:"));
    if (!headers)
        return HttpError{"the HTTP client could not be set up"};

    char error_buffer[CURL_ERROR_SIZE] = {};
    PostState state;
    CURLcode rc = apply_common(*curl, easy.get(), url, options.test, error_buffer);
    auto set = [&](auto option, auto value) {
        if (rc == CURLE_OK)
            rc = curl->easy_setopt(easy.get(), option, value);
    };
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, body.data());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.request_timeout.count()));
    set(CURLOPT_WRITEFUNCTION, on_post_body);
    set(CURLOPT_WRITEDATA, &state);
    if (rc != CURLE_OK)
        return HttpError{curl->easy_strerror(rc)};

    const CURLcode result = curl->easy_perform(easy.get());
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && state.body_started))
        return HttpError{failure_detail(*curl, easy.get(), result, error_buffer)};
    long status = 0;
    curl->easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
}

} // namespace parlowen
