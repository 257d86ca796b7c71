/*
 * Cuts a URL into host, port and path with plain text searches, and cuts the text between two
 * markers. url_host lower-cases the URL, picks one of two host rules and then drops the port
 * unless asked to keep it. url_port and url_path both start from url_host's result, so a change to
 * its rules moves their answers too.
 */
#include "web/url.h"

#include "foundation/gbk_literals.h"

namespace kl8 {

namespace {

Text unquote_marker(const Text& marker) {
    return replace_text(marker, gbk::QUOTE_MARKER, "\"", /*case_sensitive=*/true);
}

bool contains(const Text& t, const Text& sought) { return find_text(t, sought) != -1; }

// The length of an IPv6 literal in brackets at the start of host, up to and including its
// "]"; 0 when host does not start with one.
int bracketed_length(const Text& host) {
    if (text_left(host, 1) != "[") return 0;
    const int close = find_text(host, "]");
    // With "]" at byte 5 of "[::1]:8080", the length is 5, so text_left keeps "[::1]".
    return close == -1 ? 0 : close;
}

Text drop_port(const Text& host) {
    if (const int n = bracketed_length(host); n > 0) return text_left(host, n);
    const int colon = find_text(host, ":");
    // Keeps the bytes before the first colon: "example.com:8080" has it at byte 12, so 11 bytes
    // stay.
    return colon == -1 ? host : text_left(host, colon - 1);
}

Text host_by_scheme_marker(Text v, bool reduce_to_domain) {
    // The appended "/" gives text_between an end marker when the URL has no path.
    if (text_right(v, 1) != "/") v += "/";
    Text scheme = "http://";
    if (text_left(v, 8) == "https://") {
        scheme = "https://";
    } else if (!contains(v, "http://")) {
        v = "http://" + v;
    }
    v = text_between(v, scheme, "/");
    if (reduce_to_domain) {
        const TextList parts = split_text(v, ".");
        if (parts.count() > 1) {
            v = concat_text(parts.at(parts.count() - 1), Text("."), parts.at(parts.count()));
        }
    }
    return v;
}

// The position of the k-th "." from the right (k >= 1), ignoring a dot in the last byte; -1
// once one is missing.
int dot_from_right(const Text& v, int k) {
    int d = find_text_reverse(v, ".", text_length(v));
    for (int i = 1; i < k && d != -1; ++i) d = find_text_reverse(v, ".", d);
    return d;
}

Text host_by_dot_count(Text v, bool reduce_to_domain, int n) {
    v = replace_text(v, "http://", "", /*case_sensitive=*/true);
    v = replace_text(v, "https://", "", /*case_sensitive=*/true);
    if (const int slash = find_text(v, "/"); slash != -1) v = text_left(v, slash - 1);
    // A negative count acts as 0.
    if (n < 0) n = 0;
    const int length = text_length(v);
    // For "a.b.example.com" (15 bytes) and n = 0, c is 12, the last dot, so reduce_to_domain keeps
    // "com"; otherwise e is 4 and the result is "example.com".
    const int c = dot_from_right(v, n + 1);
    if (reduce_to_domain) return c == -1 ? v : text_right(v, length - c);
    const int e = dot_from_right(v, n + 2);
    return (c != -1 && e != -1) ? text_right(v, length - e) : v;
}

}  // namespace

Text text_between(const Text& source, const Text& start_marker, const Text& end_marker,
                  int start_position, bool ignore_case) {
    const Text start = unquote_marker(start_marker);
    const Text end = unquote_marker(end_marker);
    int s = find_text(source, start, start_position, ignore_case);
    // s moves past the start marker, so the end marker is looked for only after it: with "key:
    // value\r\n", "key: " and "\r\n", s is 6, e is 11 and the result is "value".
    if (s != -1) s += text_length(start);
    const int e = find_text(source, end, s, ignore_case);
    if (s == -1 || e == -1) return Text();
    return text_mid(source, s, e - s);
}

Text url_host(const Text& url, bool reduce_to_domain, bool keep_port,
              std::optional<int> suffix_dot_count) {
    const Text v = suffix_dot_count
                       ? host_by_dot_count(to_lower(url), reduce_to_domain, *suffix_dot_count)
                       : host_by_scheme_marker(to_lower(url), reduce_to_domain);
    return keep_port ? v : drop_port(v);
}

int url_port(const Text& url) {
    Text host = url_host(url, false, /*keep_port=*/true);
    // The colons of an IPv6 literal are not the port's.
    if (const int n = bracketed_length(host); n > 0) host = text_right(host, text_length(host) - n);
    if (const int colon = find_text_reverse(host, ":"); colon != -1) {
        // The digits after the last colon: host "[::1]:8080" leaves ":8080" once its 5 bracketed
        // bytes are cut, which gives 8080.
        return text_to_int(text_right(host, text_length(host) - colon));
    }
    return to_lower(text_left(url, 5)) == "https" ? 443 : 80;
}

Text url_path(const Text& url) {
    const int host_at = find_text(url, url_host(url), 1, /*ignore_case=*/true);
    const int slash = find_text(url, "/", host_at, /*ignore_case=*/true);
    if (slash <= 0) return "/";
    return text_right(url, text_length(url) - slash + 1);
}

}  // namespace kl8
