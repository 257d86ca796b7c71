#pragma once
// One HTTP(S) exchange, with nothing added to the request beyond what is asked. One
// implementation per platform, http_transfer_posix.cpp on libcurl and http_transfer_win32.cpp
// on WinInet, each in the same steps (open, send, read, finish), beside http_transfer.cpp for
// what both share.
//
// The request carries the request line, a Host line, a User-Agent line unless header_lines
// has one, the cookie store's Cookie line when it is used, header_lines in their order, and
// Content-Length with a body. libcurl's own Accept line and "Expect: 100-continue" are
// suppressed; what WinInet adds of its own is WinInet's (Wine's adds nothing). Never answered
// from a cache (libcurl has none; WinInet is told to reload and to write nothing into it).
//
// Kept for the life of the process: connections (kept open and reused between calls on any
// thread) and one cookie store used by the requests that ask for it (libcurl: in memory, with
// the DNS cache and TLS sessions; WinInet: the platform's own store, persistent cookies on the
// user's disk). Certificates are checked against the system's store.
//
// Redirects are followed by this layer on both platforms, at most MAX_REDIRECTS times: a 303,
// and a 301 or 302 after a POST, go on as a GET without a body.
//
// Differences that stay between the two:
// - a wait that runs out in the middle of the body keeps the bytes read so far on libcurl;
//   WinInet drops what it had buffered;
// - a cancel ends a blocked call at once on libcurl and on Windows (which closes the request
//   handle under it); under Wine the blocked read ends at the idle time-out;
// - a response header block over MAX_HEADER_BLOCK_BYTES, or one header line over
//   MAX_HEADER_LINE_BYTES, fails the exchange on both (header_block_too_large_failure);
// - a body with Content-Encoding gzip or deflate (x-gzip too) comes back decoded on both:
//   libcurl decodes only when it may ask for encodings, which would add an Accept-Encoding
//   line, so the body is decoded here after the transfer; WinInet decodes itself
//   (INTERNET_OPTION_HTTP_DECODING). Another encoding (br, compress, ...) is a failure naming it;
// - an answer that is not HTTP (no status line, or one without a single header line, which is
//   how WinInet presents an HTTP/0.9 answer) is a failure on both.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/fetch_outcome.h"
#include "web/transfer_limits.h"

namespace kl8 {

class CancelToken;

struct HttpRequest {
    std::string verb = "GET";  // "GET" or "POST"
    std::string url;           // absolute http:// or https:// URL
    // Each sent as one line, in this order. A line of a name and a colon with nothing after it
    // is sent as it stands; a line without a colon is not sent.
    std::vector<std::string> header_lines;
    std::string user_agent;  // sent unless header_lines has a User-Agent line; no CR or LF
    bool has_body = false;
    std::string_view body;  // must stay alive during the call
    bool use_cookie_store = false;
    bool follow_redirects = true;
    // host:port of an HTTP proxy, or empty for a direct connection. Nothing else decides:
    // libcurl is kept from reading http_proxy, no_proxy and the like, and WinInet from the
    // system's proxy settings (web/proxy_choice.h states the program's rule).
    std::string proxy;
    std::chrono::milliseconds connect_timeout = DEFAULT_TIMEOUT;
    std::chrono::milliseconds idle_timeout = DEFAULT_TIMEOUT;
    // The longest the whole exchange may take, connections and redirects included; zero:
    // DEADLINE_IDLE_TIMEOUTS times idle_timeout. Running out is timed_out.
    std::chrono::milliseconds deadline{0};
    std::int64_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;
    CancelToken* cancel = nullptr;
};

// The deadline of the request: its own, or DEADLINE_IDLE_TIMEOUTS times its idle time-out.
inline std::chrono::milliseconds request_deadline(const HttpRequest& request) {
    return request.deadline.count() > 0 ? request.deadline
                                        : request.idle_timeout * DEADLINE_IDLE_TIMEOUTS;
}

struct HttpResponse {
    FetchOutcome outcome = FetchOutcome::failed;
    int status = 0;  // of the final response, 0 when none came
    std::string error_message;
    // The final response's status line and header lines, each ended by "\r\n", then "\r\n";
    // empty when no response came. Line ends are normalised to CR LF and zero bytes dropped.
    std::string header_block;
    std::string body;  // as read, also on failure; at most max_body_bytes
    // The body's framing says it came whole, but the layer cannot check that it did: a
    // chunked body on WinInet, which reads a connection closed before the last chunk as the
    // body's end.
    bool end_unconfirmed = false;
};

// Redirects followed at most this many times; one more is a failure.
inline constexpr long MAX_REDIRECTS = 20;

// Initialises the HTTP library once per process (libcurl; nothing for WinInet); later calls do
// nothing. Thread-safe, but meant for main() before any other thread starts.
void http_global_init();

[[nodiscard]] HttpResponse perform_http(const HttpRequest& request);

// The Content-Encoding codings of a header block in the order the sender applied them, lower
// case, "identity" left out; every Content-Encoding line counts, values split at commas.
std::vector<std::string> content_codings(std::string_view header_block);
// The first of those codings that neither platform decodes (anything but gzip, x-gzip and
// deflate), or empty.
std::string undecodable_coding(std::string_view header_block);
// Decodes the body of an answer that came whole by its Content-Encoding, last coding first
// (gzip and x-gzip a gzip member, deflate a zlib stream or a bare deflate one): the outcome
// becomes failed, naming the coding, when one is not decoded or the body is broken, and
// body_too_large when the decoded body would pass limit bytes.
void decode_body(HttpResponse& response, std::int64_t limit);

// What the two platform files share (http_transfer.cpp): the texts of their failures, the
// header lines a request names, and the last step of an exchange.

// What ended an exchange early, as both layers word it.
struct TransferFailure {
    FetchOutcome outcome;
    std::string message;
};
TransferFailure cancelled_failure();                               // "cancelled"
TransferFailure idle_timeout_failure(const HttpRequest& request);  // "no data for N ms"
// "not done within the request's deadline of N ms"
TransferFailure deadline_failure(const HttpRequest& request);
TransferFailure body_too_large_failure(const HttpRequest& request);  // "body larger than N bytes"
// Failed: "response header block larger than N bytes" (N: MAX_HEADER_BLOCK_BYTES), or with
// one_line "response header line longer than N bytes" (N: MAX_HEADER_LINE_BYTES).
TransferFailure header_too_large_failure(bool one_line);

// The name of a header line: what comes before its first colon, empty without a colon.
std::string_view header_name(std::string_view line);
// One of lines is named name, but for ASCII case.
bool has_header(const std::vector<std::string>& lines, std::string_view name);

// The last step of an exchange whose response (status, header block, body) has been read:
// the failure when there was one, else http_error for a status of 400 or more ("HTTP status
// N"), else ok with the body decoded (decode_body).
void finish_response(HttpResponse& response, const HttpRequest& request,
                     std::optional<TransferFailure> failure);

// Forgets every cookie of the process-wide store (WinInet: the session cookies; it ends the
// process's browser session).
void clear_http_cookie_store();

}  // namespace kl8
