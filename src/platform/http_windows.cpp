// HTTP over WinHTTP. Sections: resources, error texts, requests, GET, POST.
//
// The GET runs in WinHTTP's asynchronous mode: each step (sending, the head, every read) is started
// and then waited for here in polls of at most a tenth of a second, after which the caller's stop
// flag and the silence limit are looked at again, as the libcurl client does. The POST, which has
// no stop and one overall limit, runs in the synchronous mode: each call blocks its own thread.

#include "platform/http.h"

#include "platform/http_common.h"
#include "windows/text.h"

// The standard library first: the WinHTTP headers leave macros behind that its headers trip over.
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

namespace parlowen {

// --- resources ------------------------------------------------------------------------------

namespace {

struct InternetCloser {
    void operator()(void *handle) const {
        if (handle)
            ::WinHttpCloseHandle(handle);
    }
};
using InternetPtr = std::unique_ptr<void, InternetCloser>;

struct CertificateFree {
    void operator()(const CERT_CONTEXT *certificate) const { ::CertFreeCertificateContext(certificate); }
};
using CertificatePtr = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

using Clock = std::chrono::steady_clock;

// How long one wait for a step lasts before the stop flag and the limits are checked again.
constexpr std::chrono::milliseconds kPoll{100};
// The most one read asks of the library: the downloader's chunk.
constexpr std::size_t kReadPiece = 256 * 1024;

int milliseconds(std::chrono::milliseconds limit) {
    return static_cast<int>(std::min<long long>(limit.count(), 0x7FFFFFFF));
}

// --- error texts ----------------------------------------------------------------------------

// WinHTTP's own codes have their messages in winhttp.dll, not in the system's table.
std::string error_text(DWORD code) {
    std::wstring text;
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
        wchar_t *buffer = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
            ::GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
        if (length && buffer)
            text.assign(buffer, length);
        if (buffer)
            ::LocalFree(buffer);
    } else {
        text = system_message(code);
    }
    std::string out = trim_end(utf8_from_wide(text));
    return out.empty() ? "the request failed (error " + std::to_string(code) + ")" : out;
}

HttpError last_error() {
    return HttpError{error_text(::GetLastError())};
}

// The failure of a step that waits for the server: its own limit in this client's words.
HttpError step_error(DWORD code, std::chrono::milliseconds answer_timeout) {
    if (code == ERROR_WINHTTP_TIMEOUT)
        return http_common::head_timeout_error(answer_timeout);
    return HttpError{error_text(code)};
}

// --- requests -------------------------------------------------------------------------------

// A connection and a request made from a URL, with the certificate a test trusts, if any.
struct Request {
    InternetPtr session;
    InternetPtr connection;
    InternetPtr request;
    std::string trusted_der; // the test certificate the server must present, in DER form
};

// The DER bytes of the first certificate of a PEM file; empty when it holds none.
std::string read_pem_certificate(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DWORD size = 0;
    if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                nullptr, &size, nullptr, nullptr))
        return {};
    std::string der(size, '\0');
    if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                reinterpret_cast<BYTE *>(der.data()), &size, nullptr, nullptr))
        return {};
    der.resize(size);
    return der;
}

// `session_flags`: WINHTTP_FLAG_ASYNC for a request whose steps are waited for here, else 0.
std::variant<Request, HttpError> open_request(const std::string &url, const wchar_t *verb,
                                              const HttpTestAccess &test,
                                              std::chrono::milliseconds connect_timeout,
                                              std::chrono::milliseconds answer_timeout, DWORD session_flags) {
    const std::wstring wide_url = wide_from_utf8(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts))
        return last_error();
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if (!secure && !test.allow_plain_http)
        return HttpError{"only https addresses are allowed"};
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    Request r;
    // The system's proxy set-up applies, as it does for every program of the user.
    r.session.reset(::WinHttpOpen(L"Parlowen", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, session_flags));
    if (!r.session) // systems before 8.1 know only the default proxy setting
        r.session.reset(::WinHttpOpen(L"Parlowen", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, session_flags));
    if (!r.session)
        return last_error();
    // Name resolution and connecting within the connect limit; sending and the response head
    // within the answer limit.
    if (!::WinHttpSetTimeouts(r.session.get(), milliseconds(connect_timeout), milliseconds(connect_timeout),
                              milliseconds(answer_timeout), milliseconds(answer_timeout)))
        return last_error();
    // Redirects may never lead from https to http (WinHTTP's default policy); a test that allows
    // plain http lets them go either way, as it asked.
    DWORD policy = test.allow_plain_http ? WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS
                                         : WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    ::WinHttpSetOption(r.session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    r.connection.reset(::WinHttpConnect(r.session.get(), host.c_str(), parts.nPort, 0));
    if (!r.connection)
        return last_error();
    r.request.reset(::WinHttpOpenRequest(r.connection.get(), verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!r.request)
        return last_error();
    if (!test.trusted_certificate.empty()) {
        // A test's own certificate instead of the system's store: the usual chain check is set
        // aside for an unknown authority only, and the server's certificate must then be exactly
        // that one (checked once the head has come).
        r.trusted_der = read_pem_certificate(test.trusted_certificate);
        if (r.trusted_der.empty())
            return HttpError{"the trusted certificate could not be read"};
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        if (!::WinHttpSetOption(r.request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags))
            return last_error();
    }
    return r;
}

// After the head of a request with a test certificate: the server showed exactly that one.
std::optional<HttpError> check_trusted_certificate(const Request &r) {
    if (r.trusted_der.empty())
        return std::nullopt;
    const CERT_CONTEXT *raw = nullptr;
    DWORD size = sizeof raw;
    if (!::WinHttpQueryOption(r.request.get(), WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) || !raw)
        return HttpError{"the server's certificate could not be read"};
    CertificatePtr certificate(raw);
    const std::string_view shown(reinterpret_cast<const char *>(raw->pbCertEncoded), raw->cbCertEncoded);
    if (shown != r.trusted_der)
        return HttpError{"the server's certificate is not the trusted one"};
    return std::nullopt;
}

int response_status(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    return static_cast<int>(status);
}

// Starts sending the request with its one header and body; in the synchronous mode, sends it.
bool send_request(const Request &r, const std::wstring &header, std::string_view body, DWORD_PTR context) {
    return ::WinHttpSendRequest(r.request.get(),
                                header.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header.c_str(),
                                header.empty() ? 0 : static_cast<DWORD>(-1L),
                                body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char *>(body.data()),
                                static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), context);
}

std::wstring header_line(const HttpHeader &header) {
    return wide_from_utf8(header.name + ": " + header.value);
}

} // namespace

// --- GET ------------------------------------------------------------------------------------

namespace {

// The step in flight as WinHTTP's callback reports it, from the system's threads. It also holds the
// buffer a read fills, which must live as long as a read that was given up may still complete.
struct Pending {
    std::mutex mutex;
    std::condition_variable changed;
    bool completed = false; // the step in flight has ended
    DWORD error = 0;        // how it failed; 0 when it did not
    DWORD bytes = 0;        // what a read brought
    bool closed = false;    // the request handle is gone: no callback comes after this
    std::vector<char> buffer = std::vector<char>(kReadPiece);
};

void CALLBACK on_request_status(HINTERNET, DWORD_PTR context, DWORD status, void *info, DWORD length) {
    auto *pending = reinterpret_cast<Pending *>(context);
    if (!pending)
        return;
    std::lock_guard lock(pending->mutex);
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: pending->completed = true; break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        pending->completed = true;
        pending->bytes = length;
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        pending->completed = true;
        pending->error = static_cast<const WINHTTP_ASYNC_RESULT *>(info)->dwError;
        if (pending->error == 0)
            pending->error = ERROR_WINHTTP_INTERNAL_ERROR;
        break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: pending->closed = true; break;
    default: return;
    }
    pending->changed.notify_all();
}

} // namespace

struct HttpStream {
    std::unique_ptr<Pending> pending = std::make_unique<Pending>();
    Request request;
    bool reporting = false; // the request handle reports to `pending`
    std::wstring header;    // the request's one header, kept while the request is sent
    const std::atomic<bool> *stop = nullptr;
    std::chrono::milliseconds silence_timeout{};
    bool failed = false; // a step failed or was given up: nothing more may be started
    int status = 0;
    http_common::HeaderFields headers;

    ~HttpStream();
};

HttpStream::~HttpStream() {
    if (!reporting)
        return;
    // Closing the request ends a step in flight; its callbacks may come until the handle's last
    // one, which is waited for so that none of them finds `pending` gone.
    request.request.reset();
    std::unique_lock lock(pending->mutex);
    if (!pending->changed.wait_for(lock, std::chrono::seconds(10), [&] { return pending->closed; })) {
        lock.unlock();
        (void)pending.release(); // a callback may still come: its record stays, unowned
    }
}

void HttpStreamDeleter::operator()(HttpStream *stream) const {
    delete stream;
}

namespace {

bool stop_requested(const HttpStream &s) {
    return s.stop && s.stop->load();
}

// Called before a step is started: its report has not come yet.
void expect_report(HttpStream &s) {
    std::lock_guard lock(s.pending->mutex);
    s.pending->completed = false;
    s.pending->error = 0;
    s.pending->bytes = 0;
}

struct Report {
    enum class Kind { Completed, Stopped, WaitedOut } kind;
    DWORD error = 0;
    DWORD bytes = 0;
};

// Waits for the step in flight to end, no longer than `limit` when one is given.
Report await_report(HttpStream &s, std::optional<std::chrono::milliseconds> limit) {
    const auto give_up = limit ? Clock::now() + *limit : Clock::time_point::max();
    std::unique_lock lock(s.pending->mutex);
    for (;;) {
        if (s.pending->completed) {
            s.failed = s.pending->error != 0;
            return {Report::Kind::Completed, s.pending->error, s.pending->bytes};
        }
        // A step given up is still in flight: nothing more may be started on the request.
        if (stop_requested(s)) {
            s.failed = true;
            return {Report::Kind::Stopped};
        }
        const auto now = Clock::now();
        if (now >= give_up) {
            s.failed = true;
            return {Report::Kind::WaitedOut};
        }
        s.pending->changed.wait_for(lock, std::min<Clock::duration>(kPoll, give_up - now));
    }
}

// The final response's head as name/value pairs, in order.
http_common::HeaderFields response_headers(HINTERNET request) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                          &size, WINHTTP_NO_HEADER_INDEX);
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                               raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return {};
    raw.resize(size / sizeof(wchar_t));
    const std::string text = utf8_from_wide(raw);
    http_common::HeaderFields out;
    std::string_view rest = text;
    bool status_line = true;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find("\r\n"), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 2, rest.size()));
        if (status_line) {
            status_line = false;
            continue;
        }
        if (auto field = http_common::header_field(line))
            out.push_back(std::move(*field));
    }
    return out;
}

} // namespace

std::variant<HttpStreamPtr, HttpError> http_get(const std::string &url,
                                                const std::optional<HttpHeader> &header,
                                                const HttpGetOptions &options,
                                                const std::atomic<bool> *stop) {
    auto opened = open_request(url, L"GET", options.test, options.connect_timeout, options.head_timeout,
                               WINHTTP_FLAG_ASYNC);
    if (auto *error = std::get_if<HttpError>(&opened))
        return std::move(*error);
    HttpStreamPtr stream(new HttpStream);
    HttpStream &s = *stream;
    s.request = std::move(std::get<Request>(opened));
    s.stop = stop;
    s.silence_timeout = options.silence_timeout;
    HINTERNET request = s.request.request.get();
    const auto context = reinterpret_cast<DWORD_PTR>(s.pending.get());
    if (::WinHttpSetStatusCallback(request, on_request_status,
                                   WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                   0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return last_error();
    DWORD_PTR context_value = context;
    if (!::WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context_value, sizeof context_value))
        return last_error();
    s.reporting = true;
    DWORD redirects = static_cast<DWORD>(std::max(0L, options.max_redirects));
    ::WinHttpSetOption(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
    if (header)
        s.header = header_line(*header);

    // Sending, then the head: WinHTTP's own limits (connect, send, answer) bound each; the waits
    // here only watch the stop flag.
    expect_report(s);
    if (!send_request(s.request, s.header, {}, context))
        return last_error();
    for (int step = 0; step < 2; ++step) {
        const Report report = await_report(s, std::nullopt);
        if (report.kind == Report::Kind::Stopped)
            return http_common::stopped_error();
        if (report.error != 0)
            return step_error(report.error, options.head_timeout);
        if (step == 0) {
            expect_report(s);
            if (!::WinHttpReceiveResponse(request, nullptr))
                return step_error(::GetLastError(), options.head_timeout);
        }
    }
    if (auto error = check_trusted_certificate(s.request))
        return std::move(*error);
    s.status = response_status(request);
    if (s.status >= 400)
        return http_common::status_error(s.status);
    s.headers = response_headers(request);
    // The body has no overall limit: a model takes as long as the line needs. Its silence limit is
    // kept by the reads.
    const int no_limit = 0;
    ::WinHttpSetTimeouts(request, milliseconds(options.connect_timeout),
                         milliseconds(options.connect_timeout), no_limit, no_limit);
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
    if (s.failed)
        return HttpError{"the transfer has already failed"};
    const DWORD ask = static_cast<DWORD>(std::min(buffer.size(), s.pending->buffer.size()));
    expect_report(s);
    // Asynchronous: the count comes with the report, never through the last argument.
    if (!::WinHttpReadData(s.request.request.get(), s.pending->buffer.data(), ask, nullptr)) {
        s.failed = true;
        return last_error();
    }
    const Report report = await_report(s, s.silence_timeout);
    switch (report.kind) {
    case Report::Kind::Stopped: return http_common::stopped_error();
    case Report::Kind::WaitedOut: return http_common::silence_error(s.silence_timeout);
    case Report::Kind::Completed: break;
    }
    if (report.error != 0)
        return HttpError{error_text(report.error)};
    const std::size_t got = std::min<std::size_t>(report.bytes, buffer.size());
    std::copy_n(s.pending->buffer.data(), got, buffer.data());
    return got;
}

// --- POST -----------------------------------------------------------------------------------

std::variant<int, HttpError> http_post(const std::string &url, const HttpHeader &header,
                                       std::string_view body, const HttpPostOptions &options) {
    // WinHTTP limits each step (connecting, sending, the head) rather than the whole: each gets the
    // request's limit.
    auto opened =
        open_request(url, L"POST", options.test, options.request_timeout, options.request_timeout, 0);
    if (auto *error = std::get_if<HttpError>(&opened))
        return std::move(*error);
    const Request &r = std::get<Request>(opened);
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    if (!::WinHttpSetOption(r.request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects,
                            sizeof no_redirects))
        return last_error();
    if (!send_request(r, header_line(header), body, 0) || !::WinHttpReceiveResponse(r.request.get(), nullptr))
        return step_error(::GetLastError(), options.request_timeout);
    if (auto error = check_trusted_certificate(r))
        return std::move(*error);
    const int status = response_status(r.request.get());
    if (status >= 400)
        return http_common::status_error(status);
    return status;
}

} // namespace parlowen
