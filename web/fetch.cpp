/*
 * Turns a FetchOptions into one HttpRequest, runs it through perform_http, and writes the outcome
 * back into the same options, so FetchOptions is both the input and the result. On the way out,
 * the caller's extra header lines gain the missing defaults, become wire lines, and replace
 * request_headers with the block actually sent. On the way back, every spelling of Set-Cookie is
 * normalised before the cookies are read, because received_cookies matches the name in exact case.
 * A successful page that can't prove it came whole is then downgraded to failed.
 */
#include "web/fetch.h"

#include <string_view>
#include <vector>

#include "foundation/ascii.h"
#include "web/cookies.h"
#include "web/http_transfer.h"
#include "web/url.h"

namespace kl8 {

const Text DEFAULT_USER_AGENT = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

namespace {

// find_text gives -1 when sought is absent; the search starts at position 1, in exact case unless
// ignore_case.
bool contains(const Text& t, const Text& sought, bool ignore_case = false) {
    return find_text(t, sought, 1, ignore_case) != -1;
}

// The lines of the header block as they go on the wire. A CR or LF on its own also ends a
// line, and empty lines are left out: either would otherwise end the header block early and
// turn the rest into a body.
std::vector<std::string> wire_lines(const Text& block) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : block.view()) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line with no break after it is still kept; for example "A\r\n\r\nB" gives {"A", "B"},
    // with no empty line for the doubled break.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// The agent as a header value: cut at its first line break, which the fallback of
// request_agent can bring in.
std::string wire_agent(const Text& agent) {
    const std::string_view v = agent.view();
    // Without a break, find_first_of gives npos and substr keeps the whole value.
    return std::string(v.substr(0, v.find_first_of("\r\n")));
}

// The entry of a proxy setting for one scheme. The setting lists entries separated by spaces
// or ";"; an entry is "scheme=server" or a bare server that serves every scheme.
std::string proxy_server(const Text& setting, bool secure) {
    const std::string_view scheme = secure ? "https" : "http";
    std::string fallback;
    std::string_view rest = setting.view();
    while (!rest.empty()) {
        const auto end = rest.find_first_of(" ;");
        const std::string_view entry = rest.substr(0, end);
        // A missing separator means this was the last entry, so rest empties and the loop ends
        // after it.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (entry.empty()) continue;
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // Only the first bare server is kept, and a matching "scheme=" entry anywhere in the
            // setting wins over it; no match and no bare entry gives empty, which means a direct
            // connection.
            if (fallback.empty()) fallback = entry;
        } else if (entry.substr(0, equals) == scheme) {
            return std::string(entry.substr(equals + 1));
        }
    }
    return fallback;
}

std::string libcurl_url(const Text& url, bool secure) {
    const int default_port = secure ? 443 : 80;
    std::string out = secure ? "https://" : "http://";
    // keep_port keeps any ":port" on the host, which the IPv6 branch needs to find the port past
    // the "]".
    const Text host_port = url_host(url, false, /*keep_port=*/true);
    if (text_left(host_port, 1) == "[") {
        // An IPv6 literal: its colons are no port separators, so the host runs to the "]".
        const std::string_view v = host_port.view();
        const std::size_t close = v.find(']');
        if (close != std::string_view::npos) {
            out += v.substr(0, close + 1);
            const std::string_view after = v.substr(close + 1);
            const int port =
                after.starts_with(":") ? text_to_int(Text(after.substr(1))) : default_port;
            if (port != default_port) out += ":" + std::to_string(port);
            out += url_path(url).str();
            return out;
        }
    }
    const int port = url_port(url);
    out += url_host(url).str();
    if (port != default_port) out += ":" + std::to_string(port);
    out += url_path(url).str();
    return out;
}

}  // namespace

const char* fetch_outcome_name(FetchOutcome outcome) {
    switch (outcome) {
        case FetchOutcome::ok:
            return "ok";
        case FetchOutcome::could_not_connect:
            return "could_not_connect";
        case FetchOutcome::timed_out:
            return "timed_out";
        case FetchOutcome::http_error:
            return "http_error";
        case FetchOutcome::body_too_large:
            return "body_too_large";
        case FetchOutcome::cancelled:
            return "cancelled";
        case FetchOutcome::failed:
            return "failed";
    }
    // Reached only for a value outside the listed enumerators.
    return "failed";
}

void web_global_init() { http_global_init(); }

void clear_cookie_store() { clear_http_cookie_store(); }

Text value_after_colon(const Text& text) {
    const int colon = find_text(text, ":");
    if (colon == -1) return Text();
    // text_right keeps the characters past the colon; a missing colon (-1) returns empty before
    // this.
    return trim_spaces(text_right(text, text_length(text) - colon));
}

Text request_agent(const Text& request_headers) {
    // The presence check ignores case, but the lookup below needs "User-Agent:" in exact case.
    if (!contains(request_headers, "User-Agent:", /*ignore_case=*/true)) return DEFAULT_USER_AGENT;
    const Text agent = trim_spaces(text_between(request_headers, "User-Agent:", "\r\n"));
    // When the exact-case lookup yields nothing, the value after the first colon of the whole text
    // is used instead; it can span several lines, and wire_agent later cuts it at the first break.
    return agent.empty() ? value_after_colon(request_headers) : agent;
}

Text request_header_block(const Text& request_headers, const Text& url, const Text& cookies) {
    Text block = request_headers;
    if (block.empty()) {
        // An empty block starts without "\r\n", so the sent block never begins with an empty line.
        block = "Accept: */*";
    } else if (!contains(block, "Accept:")) {
        block += "\r\nAccept: */*";
    }
    if (!contains(block, "Referer:")) block += "\r\nReferer: " + url;
    if (!contains(block, "Accept-Language:")) block += "\r\nAccept-Language: zh-cn";
    if (!contains(block, "Content-Type:")) {
        block += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    if (!cookies.empty()) block += "\r\nCookie: " + cookies;
    return block;
}

Text proxy_setting(const Text& proxy, bool secure) {
    if (proxy.empty()) return Text();
    // Plain http gets "http=p:8080", which proxy_server matches by scheme; a secure request gets
    // the bare "p:8080", which proxy_server keeps as the entry for every scheme.
    return secure ? proxy : "http=" + proxy;
}

Text received_cookies(const Text& response_headers) {
    Text list;
    const TextList lines = split_text(response_headers, "\r\n");
    for (const Text& line : lines.items()) {
        // Exact case, which is why fetch_page first rewrites every spelling to "Set-Cookie".
        if (!contains(line, "Set-Cookie")) continue;
        const Text value =
            contains(line, ";")
                ? trim_spaces(text_between(line, "Set-Cookie:", ";"))
                : trim_spaces(replace_text(line, "Set-Cookie:", "", /*case_sensitive=*/false));
        list += value + "; ";
    }
    // For example, "Set-Cookie: a=1; Path=/" and "Set-Cookie: b=2" give "a=1; b=2"; dropping two
    // characters removes the trailing "; ".
    return text_left(list, text_length(list) - 2);
}

bool cut_before_closing_markup(const Text& response_headers, const Bytes& body) {
    std::string_view rest = response_headers.view();
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string line = ascii_lower(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The name is what precedes the colon, lower-cased and with trailing spaces and tabs cut,
        // so "Content-Length : 5" still counts as a length.
        const std::string name = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        if (name == "content-length") return false;
        // "chunked" is searched anywhere after the colon, so "gzip, chunked" counts as chunked
        // framing.
        if (name == "transfer-encoding" && line.find("chunked", colon) != std::string::npos) {
            return false;
        }
    }
    return lacks_closing_markup(body);
}

bool lacks_closing_markup(const Bytes& body) {
    std::string_view b = body.str();
    const auto last = b.find_last_not_of(" \t\r\n");
    // A body that is empty or all white space trims to empty and so lacks the markup;
    // "...</HTML>\r\n" does not lack it.
    b = last == std::string_view::npos ? std::string_view() : b.substr(0, last + 1);
    return b.size() < 7 || ascii_lower(b.substr(b.size() - 7)) != "</html>";
}

Bytes fetch_page(const Text& url, FetchOptions& options) {
    HttpRequest request;
    request.verb = options.method == 1 ? "POST" : "GET";
    // Any case of "https" in the first five characters selects TLS, default port 443 and the
    // "https" proxy entry.
    const bool secure = to_lower(text_left(url, 5)) == "https";
    request.user_agent = wire_agent(request_agent(options.request_headers));
    const Text proxy = proxy_setting(options.proxy, secure);
    request.proxy = proxy_server(proxy, secure);
    request.url = libcurl_url(url, secure);
    // A caller's cookie list, even an empty one, keeps the process-wide store out of this request.
    request.use_cookie_store = !options.cookies.has_value();
    request.follow_redirects = !options.no_redirect;

    options.request_headers =
        request_header_block(options.request_headers, url, options.cookies.value_or(Text()));
    request.header_lines = wire_lines(options.request_headers);

    if (options.method != 0) {
        // post_bytes keeps the converted text afterwards, so a repeated call with the same options
        // sends the same bytes.
        if (options.post_bytes.empty()) options.post_bytes = text_to_bytes(options.post_text);
        // A POST always carries its (possibly empty) body and Content-Length; another verb
        // only a body that has bytes.
        request.has_body = options.method == 1 || !options.post_bytes.empty();
        request.body = options.post_bytes.str();
    }
    request.connect_timeout = options.connect_timeout;
    request.idle_timeout = options.idle_timeout;
    request.deadline = options.deadline;
    request.max_body_bytes = options.max_body_bytes;
    request.cancel = options.cancel;

    HttpResponse response = perform_http(request);
    options.outcome = response.outcome;
    options.http_status = response.status;
    options.error_message = std::move(response.error_message);

    // No response at all leaves HEADER_BUFFER_SIZE spaces, as FetchOptions documents.
    options.response_headers = response.header_block.empty()
                                   ? blank_text(HEADER_BUFFER_SIZE)
                                   : Text(std::move(response.header_block));
    options.response_headers = replace_text(options.response_headers, "Set-Cookie", "Set-Cookie",
                                            /*case_sensitive=*/false);
    options.cookies_received = received_cookies(options.response_headers);
    // Only a caller-given list absorbs the new cookies; otherwise the store already kept them.
    if (options.cookies) merge_cookies(*options.cookies, options.cookies_received);
    Bytes body(std::move(response.body));
    // Error outcomes keep their own message, and 204 and 304 carry no body to check.
    if (options.outcome != FetchOutcome::ok || options.http_status == 204 ||
        options.http_status == 304) {
        return body;
    }
    if (cut_before_closing_markup(options.response_headers, body)) {
        options.outcome = FetchOutcome::failed;
        options.error_message =
            "the connection closed before the page's closing </html> (no Content-Length, not "
            "chunked)";
    } else if (response.end_unconfirmed && lacks_closing_markup(body)) {
        options.outcome = FetchOutcome::failed;
        options.error_message =
            "a chunked page without its closing </html> (its last chunk may not have come)";
    }
    return body;
}

}  // namespace kl8
