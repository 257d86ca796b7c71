#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "foundation/ascii.h"
#include "web/cancel.h"
#include "web/http_transfer.h"
#include "web/site_address.h"
#include "web/url.h"

namespace kl8 {

namespace {

using Clock = std::chrono::steady_clock;

// The response header buffer of the first query; a longer block is queried again at the size
// WinInet asks for, so it comes back whole.
constexpr DWORD HEADER_QUERY_BYTES = 5000;
// Body reads: a draw-list page is about half a megabyte, and each InternetReadFile call costs
// far more than its copy (1 KiB reads make a page cost some 50 ms; 64 KiB ones about 6 ms).
constexpr DWORD READ_BYTES = 64 * 1024;

struct HandleCloser {
    void operator()(void* handle) const { InternetCloseHandle(static_cast<HINTERNET>(handle)); }
};
using InternetHandle = std::unique_ptr<void, HandleCloser>;

// The lines that go on the wire after WinInet's own request line, Host and User-Agent: the
// caller's lines joined by CR LF, without a CR LF after the last. Lines without a name are
// never sent. For the program's own request this is exactly its four-line block.
std::string header_block(const HttpRequest& request) {
    std::string block;
    for (const std::string& line : request.header_lines) {
        if (header_name(line).empty()) continue;
        if (!block.empty()) block += "\r\n";
        block += line;
    }
    return block;
}

std::string system_message(DWORD code) {
    char* text = nullptr;
    DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    HMODULE wininet = GetModuleHandleA("wininet.dll");
    if (code >= INTERNET_ERROR_BASE && code <= INTERNET_ERROR_LAST && wininet != nullptr) {
        flags |= FORMAT_MESSAGE_FROM_HMODULE;
    }
    const DWORD n =
        FormatMessageA(flags, wininet, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    std::string out = "WinInet error " + std::to_string(code);
    if (!message.empty()) out += " (" + message + ")";
    return out;
}

FetchOutcome outcome_of_error(DWORD code, bool waited_out) {
    switch (code) {
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
        case ERROR_INTERNET_CANNOT_CONNECT:
        case WSAECONNREFUSED:
            return FetchOutcome::could_not_connect;
        case ERROR_INTERNET_TIMEOUT:
        case WSAETIMEDOUT:
            return FetchOutcome::timed_out;
        case ERROR_HTTP_REDIRECT_FAILED:
            return FetchOutcome::failed;
        default:
            // Some WinInet versions end a wait for the response with "connection aborted"
            // (12030) rather than a time-out: a call that lasted the whole time-out is taken
            // for one.
            return waited_out ? FetchOutcome::timed_out : FetchOutcome::failed;
    }
}

// A failed WinInet call: a time-out says so, as the libcurl layer does ("no data for N ms"),
// with WinInet's own code after it; system texts such as "connection aborted" would hide it.
TransferFailure failure_of_error(const HttpRequest& request, DWORD code, bool waited_out) {
    const FetchOutcome outcome = outcome_of_error(code, waited_out);
    if (outcome != FetchOutcome::timed_out) return TransferFailure{outcome, system_message(code)};
    TransferFailure failure = idle_timeout_failure(request);
    failure.message += " (WinInet error " + std::to_string(code) + ")";
    return failure;
}

void set_timeout(HINTERNET handle, DWORD option, std::chrono::milliseconds value) {
    DWORD ms = static_cast<DWORD>(std::clamp<std::int64_t>(value.count(), 1, 0x7fffffff));
    InternetSetOptionA(handle, option, &ms, sizeof ms);
}

// A DWORD header value, or nothing when the response has none.
std::optional<std::uint64_t> number_header(HINTERNET request, DWORD query) {
    char text[32] = {};
    DWORD size = sizeof text - 1;
    if (!HttpQueryInfoA(request, query, text, &size, nullptr)) return std::nullopt;
    std::uint64_t value = 0;
    bool any = false;
    for (DWORD i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        any = true;
        if (value > (std::uint64_t{1} << 62)) return std::nullopt;
    }
    return any ? std::optional(value) : std::nullopt;
}

// The raw header block as HTTP_QUERY_RAW_HEADERS_CRLF gives it, asked first into a 5000-byte
// buffer and again at the size WinInet names when that is too small; lines normalised to
// end in CR LF, zero bytes dropped, one empty line at the end. Empty when there is none.
std::string raw_headers(HINTERNET request) {
    std::string buffer(HEADER_QUERY_BYTES, '\0');
    DWORD size = HEADER_QUERY_BYTES;
    if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        buffer.assign(size + 2, '\0');
        size = static_cast<DWORD>(buffer.size());
        if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr)) {
            return {};
        }
    }
    buffer.resize(std::min<std::size_t>(size, buffer.size()));
    std::string block;
    std::string line;
    auto end_line = [&] {
        if (!line.empty()) block += line + "\r\n";
        line.clear();
    };
    for (char c : buffer) {
        if (c == '\r' || c == '\n') {
            end_line();
        } else if (c != '\0') {
            line += c;
        }
    }
    end_line();
    if (!block.empty()) block += "\r\n";
    return block;
}

// A header block over the limits that the libcurl layer keeps to, as the failure it is. WinInet
// reads the whole block inside HttpSendRequest, so it is judged once that returns.
std::optional<TransferFailure> oversized_headers(std::string_view block) {
    if (static_cast<std::int64_t>(block.size()) > MAX_HEADER_BLOCK_BYTES) {
        return header_too_large_failure(false);
    }
    for (std::size_t start = 0; start < block.size();) {
        const std::size_t end = std::min(block.find("\r\n", start), block.size());
        if (static_cast<std::int64_t>(end - start) > MAX_HEADER_LINE_BYTES) {
            return header_too_large_failure(true);
        }
        start = end + 2;
    }
    return std::nullopt;
}

// True when the response names chunked among its Transfer-Encoding codings.
bool is_chunked(HINTERNET request) {
    char text[256] = {};
    DWORD size = sizeof text - 1;
    if (!HttpQueryInfoA(request, HTTP_QUERY_TRANSFER_ENCODING, text, &size, nullptr)) return false;
    return ascii_lower(std::string_view(text, std::min<DWORD>(size, sizeof text - 1)))
               .find("chunked") != std::string::npos;
}

// A status line "HTTP/" digits "." digits, a space and a three-digit status, and at least one
// header line. WinInet takes any other answer for an HTTP/0.9 one and makes up a status line
// "HTTP/1.0 200 OK" without header lines for it; a real server sends at least one.
bool is_http_response(std::string_view block) {
    if (!block.starts_with("HTTP/")) return false;
    const std::size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 4 > line.size()) return false;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
    }
    if (space + 4 != line.size() && line[space + 4] != ' ') return false;
    return block.size() > end + 4;  // more than the status line and the empty line
}

}  // namespace

void http_global_init() {}

void clear_http_cookie_store() {
    // Ends WinInet's browser session in this process, which forgets its session cookies.
    InternetSetOptionA(nullptr, INTERNET_OPTION_END_BROWSER_SESSION, nullptr, 0);
}

namespace {

// The request handle that a cancel, or the whole-request deadline running out, closes: closing
// a handle from another thread is how WinInet ends a call in progress on it (on Windows; Wine
// lets the call run on to its end). Each request of an exchange (redirects make more than one)
// is adopted in turn; the owner closes it when done with it, unless a stop already has. The
// owner takes the handle for each call (get, null once stopped) and looks at stop() after each
// call: once a stop has closed the handle, nothing more is called on it.
class CancellableRequest {
   public:
    CancellableRequest() = default;
    CancellableRequest(const CancellableRequest&) = delete;
    CancellableRequest& operator=(const CancellableRequest&) = delete;
    ~CancellableRequest() { close(); }

    // False when a stop came first; the handle is closed then.
    bool adopt(HINTERNET handle) {
        std::lock_guard lock(mutex_);
        handle_ = handle;
        if (cancelled_ || expired_) {
            InternetCloseHandle(handle_);
            handle_ = nullptr;
            return false;
        }
        return true;
    }
    // The open request handle; null once closed or cancelled.
    HINTERNET get() const {
        std::lock_guard lock(mutex_);
        return handle_;
    }
    void close() {
        std::lock_guard lock(mutex_);
        if (handle_ != nullptr) InternetCloseHandle(handle_);
        handle_ = nullptr;
    }
    // From the cancelling thread.
    void cancel() { close_for(cancelled_); }
    // From the deadline's watch (DeadlineWatch).
    void expire() { close_for(expired_); }
    bool cancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // Why the exchange was stopped from outside, when it was: a cancel before the deadline.
    std::optional<TransferFailure> stop(const HttpRequest& request) const {
        std::lock_guard lock(mutex_);
        if (cancelled_) return cancelled_failure();
        if (expired_) return deadline_failure(request);
        return std::nullopt;
    }

    // stop(), for a handle found closed: there was a stop.
    TransferFailure stop_failure(const HttpRequest& request) const {
        return stop(request).value_or(cancelled_failure());
    }

   private:
    void close_for(bool& flag) {
        std::lock_guard lock(mutex_);
        flag = true;
        if (handle_ != nullptr) InternetCloseHandle(handle_);
        handle_ = nullptr;
    }

    mutable std::mutex mutex_;
    HINTERNET handle_ = nullptr;  // under the lock
    bool cancelled_ = false;
    bool expired_ = false;
};

// Closes the request handle when the whole-request deadline runs out, so that a call that the
// idle time-out does not end (headers that never end, each byte inside the time-out) ends
// there too, as on libcurl. Between reads the owner also checks the deadline itself.
class DeadlineWatch {
   public:
    DeadlineWatch(CancellableRequest& request, Clock::time_point at) {
        // Without a thread to spare the exchange goes on unwatched: the deadline is still
        // checked between reads.
        try {
            thread_ = std::thread([this, &request, at] {
                std::unique_lock lock(mutex_);
                if (!done_changed_.wait_until(lock, at, [this] { return done_; })) {
                    request.expire();
                }
            });
        } catch (const std::system_error&) {
        }
    }
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;
    ~DeadlineWatch() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

   private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;
};

// Closes the request handle when it goes out of scope: declared after the connection and
// Internet handles, it closes the request before them, in the order WinInet documents.
class RequestCloser {
   public:
    explicit RequestCloser(CancellableRequest& request) : request_(request) {}
    RequestCloser(const RequestCloser&) = delete;
    RequestCloser& operator=(const RequestCloser&) = delete;
    ~RequestCloser() { request_.close(); }

   private:
    CancellableRequest& request_;
};

// Where the next request of the exchange goes, and how.
struct Target {
    std::string url;
    std::string verb;
    bool with_body = false;
};

bool is_secure(std::string_view url) { return ascii_istarts_with(url, "https"); }

// A proxy as the transfer layer gets it, "USER:PASSWORD@HOST:PORT" or "HOST:PORT": WinInet takes
// the server in the proxy list and the credentials as options of the request.
struct ProxyParts {
    std::string server;
    std::string user;
    std::string password;
};

ProxyParts split_proxy(const std::string& proxy) {
    ProxyParts parts;
    const auto at = proxy.rfind('@');
    if (at == std::string::npos) {
        parts.server = proxy;
        return parts;
    }
    parts.server = proxy.substr(at + 1);
    const std::string info = proxy.substr(0, at);
    const auto colon = info.find(':');
    parts.user = info.substr(0, colon);
    if (colon != std::string::npos) parts.password = info.substr(colon + 1);
    return parts;
}

InternetHandle open_internet(const HttpRequest& request) {
    // An empty agent is passed as null: WinInet then sends no User-Agent line.
    const char* agent = request.user_agent.empty() ? nullptr : request.user_agent.c_str();
    // A bare proxy server serves every scheme; an empty bypass list sends everything to it.
    const std::string server = split_proxy(request.proxy).server;
    return InternetHandle(
        request.proxy.empty()
            ? InternetOpenA(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)
            : InternetOpenA(agent, INTERNET_OPEN_TYPE_PROXY, server.c_str(), "", 0));
}

// Sends one request of the exchange and waits for its response's headers. The request handle
// is left in `current` for the caller to read the body from.
std::optional<TransferFailure> send_one(HINTERNET internet, const HttpRequest& request,
                                        const Target& target, const std::string& block,
                                        InternetHandle& connection, CancellableRequest& current) {
    const Text url(target.url);
    const bool secure = is_secure(target.url);
    // An IPv6 literal goes to InternetConnect without its brackets; WinInet (Wine's at least)
    // then names it without them, as written, in the Host line too, where HTTP wants them, so
    // that line is given here as libcurl sends it: the address in inet_ntop's form in brackets,
    // and ":PORT" unless the scheme's default.
    std::string host = url_host(url).str();
    const int port = url_port(url);
    std::string host_line;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host.erase(host.size() - 1);
        host.erase(0, 1);
        const std::string canonical = canonical_ipv6(host);
        host_line = "Host: [";
        host_line += canonical.empty() ? host : canonical;
        host_line += ']';
        if (port != (secure ? 443 : 80)) {
            host_line += ':';
            host_line += std::to_string(port);
        }
    }
    connection.reset(InternetConnectA(internet, host.c_str(), static_cast<INTERNET_PORT>(port),
                                      nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return TransferFailure{FetchOutcome::failed, system_message(GetLastError())};

    // Always from the server and never into the user's disk cache (INTERNET_FLAG_NEED_FILE
    // would write every page there). Redirects are followed here, not by WinInet, which
    // follows a redirect loop for ever.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                  INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (!request.use_cookie_store) flags |= INTERNET_FLAG_NO_COOKIES;
    flags |= secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    HINTERNET opened =
        HttpOpenRequestA(connection.get(), target.verb.c_str(), url_path(url).c_str(), "HTTP/1.1",
                         nullptr, nullptr, flags, 0);
    if (opened == nullptr)
        return TransferFailure{FetchOutcome::failed, system_message(GetLastError())};
    // Set up before a cancel can see it; from adopt on, the handle is taken from `current`.
    // WinInet heeds the time-outs only when they are set on the request handle.
    set_timeout(opened, INTERNET_OPTION_CONNECT_TIMEOUT, request.connect_timeout);
    set_timeout(opened, INTERNET_OPTION_SEND_TIMEOUT, request.idle_timeout);
    set_timeout(opened, INTERNET_OPTION_RECEIVE_TIMEOUT, request.idle_timeout);
    // Bodies come as sent and are decoded here (decode_body), as on libcurl: WinInet does not
    // ask for gzip or deflate (no Accept-Encoding line), but a compressing proxy sends them
    // unasked, and Wine's WinInet fails on a deflate body in the zlib format that HTTP names.
    BOOL decoding = FALSE;
    InternetSetOptionA(opened, INTERNET_OPTION_HTTP_DECODING, &decoding, sizeof decoding);
    if (const ProxyParts proxy = split_proxy(request.proxy); !proxy.user.empty()) {
        InternetSetOptionA(opened, INTERNET_OPTION_PROXY_USERNAME,
                           const_cast<char*>(proxy.user.c_str()),
                           static_cast<DWORD>(proxy.user.size() + 1));
        InternetSetOptionA(opened, INTERNET_OPTION_PROXY_PASSWORD,
                           const_cast<char*>(proxy.password.c_str()),
                           static_cast<DWORD>(proxy.password.size() + 1));
    }

    if (!host_line.empty()) {
        HttpAddRequestHeadersA(opened, host_line.c_str(), static_cast<DWORD>(host_line.size()),
                               HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    }
    if (!current.adopt(opened)) return current.stop_failure(request);

    const bool with_body = target.with_body && !request.body.empty();
    const auto started = Clock::now();
    const HINTERNET handle = current.get();
    if (handle == nullptr) return current.stop_failure(request);
    const BOOL sent = HttpSendRequestA(handle, block.empty() ? nullptr : block.c_str(),
                                       static_cast<DWORD>(block.size()),
                                       with_body ? const_cast<char*>(request.body.data()) : nullptr,
                                       with_body ? static_cast<DWORD>(request.body.size()) : 0);
    if (!sent) {
        const DWORD error = GetLastError();
        if (auto stopped = current.stop(request)) return stopped;
        // A block that grew past the limits before the server stopped sending is failed as
        // such rather than by how the wait for its end ended.
        if (auto oversized = oversized_headers(raw_headers(handle))) return oversized;
        const bool waited_out = Clock::now() - started >= request.idle_timeout;
        return failure_of_error(request, error, waited_out);
    }
    return std::nullopt;
}

int status_of(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr)) {
        return 0;
    }
    return static_cast<int>(status);
}

// The next target when the response is a redirect to be followed, else nothing.
std::optional<Target> redirect_target(HINTERNET request, int status, const Target& from) {
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
        return std::nullopt;
    }
    std::string location(2048, '\0');
    DWORD size = static_cast<DWORD>(location.size());
    if (!HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location.data(), &size, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
        location.assign(size + 1, '\0');
        size = static_cast<DWORD>(location.size());
        if (!HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location.data(), &size, nullptr)) {
            return std::nullopt;
        }
    }
    location.resize(size);
    std::string combined(location.size() + from.url.size() + 16, '\0');
    DWORD combined_size = static_cast<DWORD>(combined.size());
    if (!InternetCombineUrlA(from.url.c_str(), location.c_str(), combined.data(), &combined_size,
                             ICU_NO_ENCODE)) {
        return std::nullopt;
    }
    combined.resize(combined_size);
    Target next{combined, from.verb, from.with_body};
    // As browsers do: 303 always, and 301 and 302 after a POST, go on with a GET without a
    // body; 307 and 308 repeat the request as it was.
    if (status == 303 || ((status == 301 || status == 302) && from.verb == "POST")) {
        next.verb = "GET";
        next.with_body = false;
    }
    return next;
}

// Reads the body of the response in `current` into response.body, up to max_body_bytes and
// until deadline_at (checked between reads, each of which the idle time-out bounds).
std::optional<TransferFailure> read_body(const HttpRequest& request, CancellableRequest& current,
                                         HttpResponse& response, Clock::time_point deadline_at) {
    HINTERNET handle = current.get();
    if (handle == nullptr) return current.stop_failure(request);
    const std::optional<std::uint64_t> announced = number_header(handle, HTTP_QUERY_CONTENT_LENGTH);
    const auto limit =
        static_cast<std::uint64_t>(std::max<std::int64_t>(request.max_body_bytes, 0));
    // One allocation for a body of announced size instead of a copy at every doubling.
    if (announced) response.body.reserve(static_cast<std::size_t>(std::min(*announced, limit)));
    std::string buffer(READ_BYTES, '\0');
    for (;;) {
        handle = current.get();
        if (handle == nullptr) return current.stop_failure(request);
        // Each read asks only for what has arrived: InternetReadFile waits to fill the whole
        // buffer, so a peer that sends a byte now and then, each inside the idle time-out,
        // would hold one read, and the deadline checked between reads, for ever. The wait for
        // the first byte is the idle time-out's.
        const auto started = Clock::now();
        DWORD available = 0;
        DWORD n = 0;
        if (!InternetQueryDataAvailable(handle, &available, 0, 0) ||
            !InternetReadFile(handle, buffer.data(), std::clamp<DWORD>(available, 1, READ_BYTES),
                              &n)) {
            const DWORD error = GetLastError();
            if (auto stopped = current.stop(request)) return stopped;
            const bool waited_out = Clock::now() - started >= request.idle_timeout;
            return failure_of_error(request, error, waited_out);
        }
        if (n == 0) break;
        const std::uint64_t room = limit - std::min<std::uint64_t>(limit, response.body.size());
        if (n > room) {
            response.body.append(buffer.data(), static_cast<std::size_t>(room));
            return body_too_large_failure(request);
        }
        response.body.append(buffer.data(), n);
        if (Clock::now() >= deadline_at) return deadline_failure(request);
    }
    if (auto stopped = current.stop(request)) return stopped;
    // WinInet de-chunks a chunked body and ends the reads the same way whether the last chunk
    // came or the connection closed before it: the caller judges the page by its end instead.
    response.end_unconfirmed = is_chunked(handle);
    // WinInet ends the reads as if the body were complete when the server closes early.
    if (announced && response.body.size() < *announced) {
        return TransferFailure{FetchOutcome::failed,
                               "body ended after " + std::to_string(response.body.size()) + " of " +
                                   std::to_string(*announced) + " bytes"};
    }
    return std::nullopt;
}

// One request after another until a response that is not a redirect to follow.
std::optional<TransferFailure> exchange(const HttpRequest& request, CancellableRequest& current,
                                        HttpResponse& response, Clock::time_point deadline_at) {
    const InternetHandle internet = open_internet(request);
    if (!internet) return TransferFailure{FetchOutcome::failed, system_message(GetLastError())};
    InternetHandle connection;
    // Declared last, so on every way out the request handle closes first, then the connection,
    // then the Internet handle.
    const RequestCloser closer(current);
    const std::string block = header_block(request);
    Target target{request.url, request.verb, request.has_body};
    for (long redirects = 0;; ++redirects) {
        if (auto failure = send_one(internet.get(), request, target, block, connection, current)) {
            return failure;
        }
        if (auto stopped = current.stop(request)) return stopped;
        response.header_block = raw_headers(current.get());
        response.status = status_of(current.get());
        if (response.header_block.empty()) {
            // WinInet takes a connection closed without any answer for a success.
            response.status = 0;
            return TransferFailure{FetchOutcome::failed,
                                   "the server closed the connection without a response"};
        }
        if (!is_http_response(response.header_block)) {
            response.status = 0;
            return TransferFailure{FetchOutcome::failed, "not an HTTP response"};
        }
        if (auto oversized = oversized_headers(response.header_block)) {
            response.header_block.clear();
            response.status = 0;
            return oversized;
        }
        const std::optional<Target> next =
            request.follow_redirects ? redirect_target(current.get(), response.status, target)
                                     : std::nullopt;
        if (auto stopped = current.stop(request)) return stopped;
        if (!next) return read_body(request, current, response, deadline_at);
        if (redirects == MAX_REDIRECTS) {
            return TransferFailure{FetchOutcome::failed,
                                   "more than " + std::to_string(MAX_REDIRECTS) + " redirects"};
        }
        if (!is_secure(next->url) && !ascii_istarts_with(next->url, "http://")) {
            return TransferFailure{FetchOutcome::failed, "a redirect to " + next->url};
        }
        // The request's handle before its connection's, which the next request replaces.
        current.close();
        connection.reset();
        target = *next;
    }
}

}  // namespace

HttpResponse perform_http(const HttpRequest& request) {
    HttpResponse response;
    CancellableRequest current;
    CancelToken::Hook hook;
    if (request.cancel != nullptr) {
        hook = request.cancel->on_cancel([&current] { current.cancel(); });
        if (request.cancel->is_cancelled()) current.cancel();
    }
    const Clock::time_point deadline_at = Clock::now() + request_deadline(request);
    std::optional<TransferFailure> failure;
    if (current.cancelled()) {
        failure = cancelled_failure();
    } else {
        const DeadlineWatch watch(current, deadline_at);
        failure = exchange(request, current, response, deadline_at);
    }
    finish_response(response, request, std::move(failure));
    return response;
}

}  // namespace kl8
