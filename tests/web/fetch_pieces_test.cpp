/*
 * Table-driven checks of the pure helpers that fetch_page builds on. They cover how the agent is
 * chosen from the caller's header lines and how the outgoing header block gains its defaults and
 * cookies. They also cover the proxy setting string, how cookie values are pulled from a response
 * head, two outcome names, and when a body framed only by the closing of the connection counts as
 * cut short. Each loop runs its cases under SCOPED_TRACE, so a failure names the case's why.
 */
#include <gtest/gtest.h>

#include "web/fetch.h"

namespace kl8 {
namespace {

TEST(FetchPieces, UserAgentOfTheHeaderLines) {
    struct Case {
        Text request_headers, agent;
        const char* why;
    };
    // The cases pin down two searches. An exact-case "User-Agent:" anywhere gives its value up to
    // the next CR LF, trimmed, or up to the end. Otherwise the value after the first colon of the
    // whole block is used. For "Accept: a\r\nuser-agent: X" that first colon belongs to Accept, so
    // the agent is "a\r\nuser-agent: X".
    const Case cases[] = {
        {"", DEFAULT_USER_AGENT, "no extra lines"},
        {"Accept: text/html", DEFAULT_USER_AGENT, "no User-Agent line"},
        {"User-Agent:  Foo 1.0 \r\nX: y", "Foo 1.0", "the line's value, spaces trimmed"},
        {"user-agent: X", "X", "other case: value after the first colon"},
        {"Accept: a\r\nuser-agent: X", "a\r\nuser-agent: X",
         "other case: after the first colon of the whole block"},
        {"User-Agent: Last", "Last", "a last line without CR LF falls back to the colon"},
        {"X-Note: User-Agent: z\r\nX-B: 1", "z", "found anywhere in a line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(request_agent(c.request_headers), c.agent);
    }
    // value_after_colon drops the spaces after the colon; a text with no colon, or nothing after
    // it, gives an empty value.
    EXPECT_EQ(value_after_colon("user-agent: X"), "X");
    EXPECT_EQ(value_after_colon("no colon"), "");
    EXPECT_EQ(value_after_colon("a:"), "");
}

TEST(FetchPieces, HeaderBlock) {
    // The URL is passed as the page's own address, and the expected tail shows it coming back as
    // the Referer default.
    const Text url = "http://example.com/lottery/draw/list/543?d=2014/9/9";
    const Text tail =
        "\r\nReferer: http://example.com/lottery/draw/list/543?d=2014/9/9"
        "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
    struct Case {
        Text request_headers, cookies, block;
        const char* why;
    };
    // Defaults go in the order Accept, Referer, Accept-Language, Content-Type. Each is added only
    // when its exact-case name appears nowhere in the caller's block, even inside another name
    // such as X-Referer. A non-empty cookie list is appended last as a Cookie line.
    const Case cases[] = {
        {"", "", "Accept: */*" + tail, "the program's own request"},
        {"accept: text/html", "", "accept: text/html\r\nAccept: */*" + tail,
         "a lower-case accept does not count"},
        {"X-A: 1\r\n", "", "X-A: 1\r\n\r\nAccept: */*" + tail,
         "a trailing CR LF leaves an empty line"},
        {"", "a=1; b=2", "Accept: */*" + tail + "\r\nCookie: a=1; b=2", "cookies appended"},
        {"Accept: x\r\nReferer: r\r\nAccept-Language: en\r\nContent-Type: t", "",
         "Accept: x\r\nReferer: r\r\nAccept-Language: en\r\nContent-Type: t",
         "nothing appended when every default is present"},
        {"X-Referer: r", "",
         "X-Referer: r\r\nAccept: */*\r\nAccept-Language: zh-cn"
         "\r\nContent-Type: application/x-www-form-urlencoded",
         "presence is a substring test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(request_header_block(c.request_headers, url, c.cookies), c.block);
    }
    EXPECT_EQ(text_length(request_header_block("", url, "")), 146);
}

TEST(FetchPieces, ProxySetting) {
    // Without the second flag the address gets an "http=" prefix; with it the address passes
    // unchanged, and an empty address stays empty.
    EXPECT_EQ(proxy_setting("127.0.0.1:8080", false), "http=127.0.0.1:8080");
    EXPECT_EQ(proxy_setting("127.0.0.1:8080", true), "127.0.0.1:8080");
    EXPECT_EQ(proxy_setting("", false), "");
}

TEST(FetchPieces, ReceivedCookies) {
    struct Case {
        Text headers, cookies;
        const char* why;
    };
    // Each exact-case Set-Cookie value runs up to its first semicolon and is trimmed, and the
    // values are joined with "; ". A Set-Cookie2 line still adds an entry, but an empty one.
    // Lower-case set-cookie is skipped, so "s=1 ;x" alone gives "s=1".
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n", "a=1; b=2",
         "value up to the first semicolon, or the whole rest"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie2: x=1; path=/\r\n"
         "Set-Cookie: b=2\r\n\r\n",
         "a=1; ; b=2", "Set-Cookie2 gives an empty value"},
        {"HTTP/1.1 200 OK\r\nX: 1\r\n\r\n", "", "no cookies"},
        {"", "", "empty block"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie:   \r\n\r\n", "", "one empty value: an empty list"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: s=1 ;x\r\nset-cookie: t=2\r\n\r\n", "s=1",
         "the name is matched in exact case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(received_cookies(c.headers), c.cookies);
    }
}

TEST(FetchPieces, OutcomeNames) {
    EXPECT_STREQ(fetch_outcome_name(FetchOutcome::ok), "ok");
    EXPECT_STREQ(fetch_outcome_name(FetchOutcome::body_too_large), "body_too_large");
}

TEST(FetchPieces, CutBeforeClosingMarkup) {
    struct Case {
        std::string headers;
        std::string body;
        bool cut;
        const char* why;
    };
    const std::string close = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    // A body counts as cut when neither Content-Length nor chunked encoding frames it and it does
    // not end in </html>, in any case, followed only by white space. The header name is matched in
    // any case, even with a space before its colon. "chunked" is found anywhere in the
    // Transfer-Encoding list.
    const Case cases[] = {
        {close, "<html><body>x</body></html>", false, "whole"},
        {close, "<html><body>x</body></HTML>\r\n \t\n", false, "any case, white space after"},
        {close, "<html><body>x</bo", true, "cut in the markup"},
        {close, "<html><body>x</body></html><!-- -->", true, "something after </html>"},
        {close, "", true, "no body at all"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "<html", false,
         "Content-Length frames it"},
        {"HTTP/1.1 200 OK\r\ncontent-length : 5\r\n\r\n", "<html", false, "the name in any case"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n", "<html", false,
         "chunked frames it"},
        {"HTTP/1.0 200 OK\r\n\r\n", "<html", true, "HTTP/1.0 without Content-Length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(cut_before_closing_markup(Text(c.headers), Bytes(c.body)), c.cut);
    }
}

}  // namespace
}  // namespace kl8
