// fetch_page on WinInet against RawHttpServer on loopback: what arrives on the wire, and what
// comes back. The lines that WinInet adds on its own are its business; these tests judge the
// lines the program asks for (Wine's WinInet adds none, so the requests here are exact).

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/raw_http_server.h"
#include "web/fetch.h"

namespace kl8 {
namespace {

using std::chrono::milliseconds;
using test::http_reply;
using test::ok_reply;
using test::RawHttpServer;
using test::ReceivedRequest;
using test::Reply;

const std::string DEFAULT_AGENT_LINE =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";
const std::string DEFAULTS_AFTER_REFERER =
    "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n";

class FetchPageWinInet : public ::testing::Test {
   protected:
    void SetUp() override { clear_cookie_store(); }

    static std::string host_line(const RawHttpServer& server) {
        return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    }
};

TEST_F(FetchPageWinInet, ProgramsOwnRequest) {
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply("the page"); });
    const std::string url = server.base_url() + "/lottery/draw/list/543?d=2014/9/9";
    FetchOptions options;

    const Bytes body = fetch_page(Text(url), options);

    const std::string block = "Accept: */*\r\nReferer: " + url + "\r\n" + DEFAULTS_AFTER_REFERER;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].raw, "GET /lottery/draw/list/543?d=2014/9/9 HTTP/1.1\r\n" +
                                            host_line(server) + DEFAULT_AGENT_LINE + block +
                                            "\r\n");
    EXPECT_EQ(options.request_headers, Text(block.substr(0, block.size() - 2)));
    EXPECT_EQ(body.str(), "the page");
    EXPECT_EQ(options.outcome, FetchOutcome::ok);
    EXPECT_EQ(options.http_status, 200);
    EXPECT_EQ(options.error_message, "");
    EXPECT_EQ(options.response_headers, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
    EXPECT_EQ(options.cookies_received, "");
}

TEST_F(FetchPageWinInet, TheProgramsOwnBlockOf146BytesThroughAProxy) {
    RawHttpServer proxy([](const ReceivedRequest&) { return ok_reply("via proxy"); });
    const std::string url = "http://example.com/lottery/draw/list/543?d=2014/9/9";
    FetchOptions options;
    options.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));

    const Bytes body = fetch_page(Text(url), options);

    const std::string block = "Accept: */*\r\nReferer: " + url + "\r\n" + DEFAULTS_AFTER_REFERER;
    EXPECT_EQ(options.request_headers.length(), 146);
    ASSERT_EQ(proxy.requests().size(), 1u);
    const std::string head = proxy.requests()[0].head;
    // WinInet names the default port in the target: "http://example.com:80/lottery/...".
    EXPECT_TRUE(head.starts_with("GET http://example.com")) << head;
    EXPECT_NE(head.find("/lottery/draw/list/543?d=2014/9/9 HTTP/1.1\r\n"), std::string::npos)
        << head;
    EXPECT_NE(head.find("\r\nHost: example.com\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\n" + DEFAULT_AGENT_LINE), std::string::npos) << head;
    EXPECT_TRUE(head.ends_with("\r\n" + block + "\r\n")) << "the block comes last, whole";
    EXPECT_EQ(body.str(), "via proxy");
    EXPECT_EQ(options.outcome, FetchOutcome::ok);
}

TEST_F(FetchPageWinInet, HeaderBlockRulesOnTheWire) {
    struct Case {
        std::string request_headers;
        std::string expected_lines;  // after the Host line, up to the empty line
        const char* why;
    };
    const std::string referer_and_rest = "Referer: {url}\r\n" + DEFAULTS_AFTER_REFERER;
    const Case cases[] = {
        {"accept: text/html", DEFAULT_AGENT_LINE + "Accept: */*\r\n" + referer_and_rest,
         "a lower-case accept line gets the default Accept after it, and WinInet keeps one "
         "line of a name, the last"},
        {"X-A: 1\r\n", DEFAULT_AGENT_LINE + "X-A: 1\r\nAccept: */*\r\n" + referer_and_rest,
         "the empty line of a block ending in CR LF is not sent"},
        {"X-Empty:", DEFAULT_AGENT_LINE + "X-Empty: \r\nAccept: */*\r\n" + referer_and_rest,
         "a header with an empty value is sent (WinInet puts a space after the colon)"},
        {"Accept: x\r\nReferer: r\r\nAccept-Language: en\r\nContent-Type: t",
         DEFAULT_AGENT_LINE +
             "Accept: x\r\nReferer: r\r\nAccept-Language: en\r\nContent-Type: t\r\n",
         "no defaults added when the block has them"},
        {"X-A: 1\nX-B: 2\rX-C: 3",
         DEFAULT_AGENT_LINE + "X-A: 1\r\nX-B: 2\r\nX-C: 3\r\nAccept: */*\r\n" + referer_and_rest,
         "a lone LF or CR ends a line instead of going out inside one"},
    };
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply(""); });
    const std::string url = server.base_url() + "/p";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::size_t before = server.requests().size();
        FetchOptions options;
        options.request_headers = Text(c.request_headers);
        (void)fetch_page(Text(url), options);
        ASSERT_EQ(server.requests().size(), before + 1);
        std::string expected = c.expected_lines;
        if (const auto at = expected.find("{url}"); at != std::string::npos) {
            expected.replace(at, 5, url);
        }
        EXPECT_EQ(server.requests().back().raw,
                  "GET /p HTTP/1.1\r\n" + host_line(server) + expected + "\r\n");
    }
}

TEST_F(FetchPageWinInet, TheCallersUserAgentIsTheOneSent) {
    struct Case {
        std::string request_headers;
        std::string agent;
        const char* why;
    };
    const Case cases[] = {
        {"user-agent: X", "X", "a lower-case line"},
        {"Accept: a\r\nuser-agent: X", "X", "the colon fallback never puts a line break in"},
        {"X-Note: User-Agent: z\r\nX-B: 1", "z", "an agent found inside another line"},
    };
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply(""); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FetchOptions options;
        options.request_headers = Text(c.request_headers);
        (void)fetch_page(Text(server.base_url() + "/"), options);
        const auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(),
                           [](char ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; });
            return s;
        };
        const std::string head = lower(server.requests().back().head);
        const std::string line = lower("\r\nuser-agent: " + c.agent + "\r\n");
        ASSERT_NE(head.find(line), std::string::npos) << head;
        EXPECT_EQ(head.find("mozilla"), std::string::npos) << "no default agent besides";
    }
}

TEST_F(FetchPageWinInet, RequestBodies) {
    struct Case {
        int method;
        std::string post_text;
        std::string post_bytes;
        std::string verb;
        std::string body;
        const char* why;
    };
    const std::string two_mib(2 << 20, 'z');
    const Case cases[] = {
        {1, "a=1", "", "POST", "a=1", "POST of post_text"},
        {1, "ignored", std::string("a\0b\xff", 4), "POST", std::string("a\0b\xff", 4),
         "post_bytes win, zero bytes included"},
        {2, "q=1", "", "GET", "q=1", "method 2 sends GET with a body"},
        {0, "x=1", "", "GET", "", "method 0 ignores post_text"},
        {1, two_mib, "", "POST", two_mib, "a large body"},
    };
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply("done"); });
    const std::string url = server.base_url() + "/f";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FetchOptions options;
        options.method = c.method;
        options.post_text = Text(c.post_text);
        options.post_bytes = Bytes(c.post_bytes);
        EXPECT_EQ(fetch_page(Text(url), options).str(), "done");
        const ReceivedRequest got = server.requests().back();
        EXPECT_TRUE(got.head.starts_with(c.verb + " /f HTTP/1.1\r\n")) << got.head;
        EXPECT_EQ(got.body, c.body);
        const bool has_length = got.head.find("\r\nContent-Length: ") != std::string::npos;
        EXPECT_EQ(has_length, !c.body.empty());
        EXPECT_EQ(got.head.find("Expect:"), std::string::npos);
        if (c.method != 0) {
            EXPECT_EQ(options.post_bytes.str(), c.post_bytes.empty() ? c.post_text : c.post_bytes)
                << "post_bytes holds the body sent";
        }
    }
}

// The idle time-out against a server that goes silent: long enough that the server's thread
// has sent what it sends before the silence even under Wine on a loaded machine, short enough
// for a quick test.
constexpr milliseconds STALLED_IDLE_TIMEOUT{5000};

TEST_F(FetchPageWinInet, ServerFailures) {
    struct Case {
        Reply reply;
        FetchOutcome outcome;
        std::optional<std::string> body;  // nothing: not judged
        int status;
        const char* why;
    };
    const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
    // "the page" in a gzip member, a zlib stream (HTTP's deflate) and a bare deflate stream.
    const std::string gzip(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\xc9\x48\x55\x28\x48\x4c\x4f\x05\x00\x50\x9a"
        "\xd7\x59\x08\x00\x00\x00",
        28);
    const std::string zlib("\x78\x9c\x2b\xc9\x48\x55\x28\x48\x4c\x4f\x05\x00\x0d\x94\x02\xff", 16);
    const std::string bare("\x2b\xc9\x48\x55\x28\x48\x4c\x4f\x05\x00", 10);
    const auto coded = [](const char* coding, const std::string& body) {
        return Reply{http_reply("200 OK", {std::string("Content-Encoding: ") + coding}, body)};
    };
    const Case cases[] = {
        {Reply{"", true}, FetchOutcome::failed, "", 0,
         "closed without answering, which WinInet takes for an empty success"},
        {Reply{"", false, true}, FetchOutcome::timed_out, "", 0, "silent after the request"},
        {Reply{partial, false, true}, FetchOutcome::timed_out, std::nullopt, 200,
         "silent in the middle of the body (Wine drops the bytes it had)"},
        {Reply{partial, true}, FetchOutcome::failed, "abc", 200,
         "closed in the middle of the body, which WinInet takes for the end"},
        {Reply{http_reply("500 Internal Server Error", {}, "oops")}, FetchOutcome::http_error,
         "oops", 500, "an error status keeps its body"},
        {Reply{http_reply("404 Not Found", {}, "")}, FetchOutcome::http_error, "", 404,
         "not found"},
        {Reply{http_reply("200 OK", {}, "")}, FetchOutcome::ok, "", 200, "an empty page is ok"},
        {Reply{"garbage\r\n\r\n", true}, FetchOutcome::failed, "", 0,
         "not HTTP, which WinInet takes for an HTTP/0.9 answer"},
        {Reply{"ICY 200 OK\r\nContent-Length: 2\r\n\r\nhi", true}, FetchOutcome::failed, "", 0,
         "another protocol's status line"},
        {coded("gzip", gzip), FetchOutcome::ok, "the page", 200, "a gzip body, decoded"},
        {coded("deflate", zlib), FetchOutcome::ok, "the page", 200,
         "a deflate body in the zlib format, decoded (Wine's WinInet fails on it)"},
        {coded("deflate", bare), FetchOutcome::ok, "the page", 200, "a bare deflate body, decoded"},
        {coded("br", "the page"), FetchOutcome::failed, std::nullopt, 200,
         "a coding that is not decoded"},
        {Reply{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 28\r\n\r\n" +
                   gzip.substr(0, 14),
               true},
         FetchOutcome::failed, std::nullopt, 200, "a gzip body cut short of its Content-Length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RawHttpServer server([&](const ReceivedRequest&) { return c.reply; });
        FetchOptions options;
        // A silent server is left by the idle time-out, after the bytes the server sends at once;
        // every other case ends by the server's own doing, and its time-out is never reached.
        options.idle_timeout = c.reply.stall ? STALLED_IDLE_TIMEOUT : std::chrono::minutes(1);
        const Bytes body = fetch_page(Text(server.base_url() + "/"), options);
        EXPECT_EQ(options.outcome, c.outcome)
            << fetch_outcome_name(options.outcome) << ": " << options.error_message;
        if (c.body) {
            EXPECT_EQ(body.str(), *c.body);
        }
        EXPECT_EQ(options.http_status, c.status);
        if (c.outcome != FetchOutcome::ok) {
            EXPECT_NE(options.error_message, "");
        }
        // A time-out says so, whatever WinInet's own code for it.
        if (c.outcome == FetchOutcome::timed_out) {
            EXPECT_TRUE(options.error_message.starts_with("no data for 5000 ms"))
                << options.error_message;
        }
    }
}

TEST_F(FetchPageWinInet, ARefusedConnection) {
    FetchOptions options;
    options.cookies = Text("a=1 ; b=2");

    const Bytes body =
        fetch_page(Text("http://127.0.0.1:" + std::to_string(test::closed_port()) + "/"), options);

    EXPECT_TRUE(body.empty());
    EXPECT_EQ(options.outcome, FetchOutcome::could_not_connect) << options.error_message;
    EXPECT_EQ(options.http_status, 0);
    EXPECT_NE(options.error_message, "");
    EXPECT_EQ(options.response_headers, blank_text(HEADER_BUFFER_SIZE));
    EXPECT_EQ(options.cookies_received, "");
    EXPECT_EQ(options.cookies, Text("a=1; b=2")) << "merged with nothing";
}

TEST_F(FetchPageWinInet, ABodyOverTheLimitIsAFailureKeepingThePartRead) {
    const std::string big(300000, 'b');
    RawHttpServer server([&](const ReceivedRequest&) { return ok_reply(big); });
    struct Case {
        std::int64_t limit;
        FetchOutcome outcome;
        std::size_t kept;
        const char* why;
    };
    const Case cases[] = {
        {1000, FetchOutcome::body_too_large, 1000, "far below the body, inside the first read"},
        {200000, FetchOutcome::body_too_large, 200000, "after several reads"},
        {300000, FetchOutcome::ok, 300000, "a body of exactly the limit is fine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FetchOptions options;
        options.max_body_bytes = c.limit;
        const Bytes body = fetch_page(Text(server.base_url() + "/"), options);
        EXPECT_EQ(options.outcome, c.outcome) << options.error_message;
        EXPECT_EQ(body.str(), big.substr(0, c.kept));
    }
}

TEST_F(FetchPageWinInet, AHeaderBlockOver5000BytesComesBackWhole) {
    std::vector<std::string> headers;
    for (int i = 0; i < 80; ++i)
        headers.push_back("X-Filler-" + std::to_string(i) + ": " + std::string(90, 'f'));
    headers.push_back("Set-Cookie: late=1; path=/");
    const std::string reply = http_reply("200 OK", headers, "body");
    RawHttpServer server([&](const ReceivedRequest&) { return Reply{reply}; });
    FetchOptions options;

    const Bytes body = fetch_page(Text(server.base_url() + "/"), options);

    EXPECT_EQ(body.str(), "body");
    EXPECT_EQ(options.response_headers, Text(reply.substr(0, reply.size() - 4)));
    EXPECT_GT(options.response_headers.length(), HEADER_BUFFER_SIZE);
    EXPECT_EQ(options.cookies_received, "late=1");
}

TEST_F(FetchPageWinInet, CookiesReceivedWithoutACookieList) {
    RawHttpServer server([](const ReceivedRequest&) {
        return Reply{http_reply(
            "200 OK", {"set-cookie: a=1; path=/", "Set-Cookie2: x=1; path=/", "Set-Cookie: b=2"},
            "")};
    });
    FetchOptions options;

    (void)fetch_page(Text(server.base_url() + "/"), options);

    EXPECT_EQ(options.cookies_received, "a=1; ; b=2");
    EXPECT_EQ(options.response_headers,
              "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie2: x=1; path=/\r\n"
              "Set-Cookie: b=2\r\nContent-Length: 0\r\n\r\n")
        << "every set-cookie spelt Set-Cookie";
}

TEST_F(FetchPageWinInet, AGivenCookieListIsSentAndMergedAndTheStoreStaysOut) {
    RawHttpServer server([](const ReceivedRequest&) {
        return Reply{http_reply("200 OK", {"set-cookie: a=1; path=/", "Set-Cookie: b=2"}, "")};
    });
    const Text url(server.base_url() + "/");
    FetchOptions options;
    options.cookies = Text("c=3; a=0");

    (void)fetch_page(url, options);

    EXPECT_NE(server.requests()[0].head.find("\r\nCookie: c=3; a=0\r\n"), std::string::npos);
    EXPECT_EQ(options.cookies, Text("a=1; b=2; c=3"));

    FetchOptions left_out;
    (void)fetch_page(url, left_out);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].head.find("Cookie:"), std::string::npos)
        << "no cookie was kept from a request that had its own list";
}

TEST_F(FetchPageWinInet, ThePlatformsCookieStoreSendsCookiesBackWhenNoListIsGiven) {
    RawHttpServer server([](const ReceivedRequest& r) {
        if (r.head.starts_with("GET /login ")) {
            return Reply{http_reply("200 OK", {"Set-Cookie: sid=abc; path=/"}, "")};
        }
        return ok_reply("");
    });
    const std::string base = server.base_url();
    FetchOptions login;
    (void)fetch_page(Text(base + "/login"), login);
    EXPECT_EQ(login.cookies_received, "sid=abc");

    FetchOptions next;
    (void)fetch_page(Text(base + "/next"), next);

    FetchOptions own_list;
    own_list.cookies = Text("mine=1");
    (void)fetch_page(Text(base + "/own"), own_list);

    clear_cookie_store();
    FetchOptions after_clear;
    (void)fetch_page(Text(base + "/cleared"), after_clear);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[1].head.find("\r\nCookie: sid=abc\r\n"), std::string::npos)
        << requests[1].head;
    EXPECT_EQ(requests[2].head.find("sid=abc"), std::string::npos)
        << "a given list keeps the store out";
    EXPECT_NE(requests[2].head.find("\r\nCookie: mine=1\r\n"), std::string::npos);
    EXPECT_EQ(requests[3].head.find("sid=abc"), std::string::npos) << "the session cookie is gone";
}

TEST_F(FetchPageWinInet, RedirectsAreFollowedUnlessForbidden) {
    RawHttpServer other([](const ReceivedRequest&) { return ok_reply("other port"); });
    const std::string other_url = other.base_url() + "/there";
    RawHttpServer server([&](const ReceivedRequest& r) {
        if (r.head.starts_with("GET /moved ")) {
            return Reply{http_reply("302 Found", {"Location: /here"}, "moved")};
        }
        if (r.head.starts_with("GET /away ")) {
            return Reply{http_reply("301 Moved Permanently", {"Location: " + other_url}, "")};
        }
        if (r.head.starts_with("GET /loop ")) {
            return Reply{http_reply("302 Found", {"Location: /loop"}, "")};
        }
        if (r.head.starts_with("POST /post ")) {
            return Reply{http_reply("303 See Other", {"Location: /here"}, "")};
        }
        return ok_reply("here");
    });
    const std::string base = server.base_url();

    FetchOptions same_host;
    EXPECT_EQ(fetch_page(Text(base + "/moved"), same_host).str(), "here");
    EXPECT_EQ(same_host.http_status, 200);
    EXPECT_TRUE(same_host.response_headers.str().starts_with("HTTP/1.1 200 OK\r\n"));

    FetchOptions other_port;
    EXPECT_EQ(fetch_page(Text(base + "/away"), other_port).str(), "other port");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(other.requests()[0].head.starts_with("GET /there HTTP/1.1\r\n"));

    FetchOptions not_followed;
    not_followed.no_redirect = true;
    EXPECT_EQ(fetch_page(Text(base + "/moved"), not_followed).str(), "moved");
    EXPECT_EQ(not_followed.http_status, 302);
    EXPECT_EQ(not_followed.outcome, FetchOutcome::ok);

    FetchOptions post;
    post.method = 1;
    post.post_text = Text("a=1");
    EXPECT_EQ(fetch_page(Text(base + "/post"), post).str(), "here");

    FetchOptions endless;
    (void)fetch_page(Text(base + "/loop"), endless);
    EXPECT_EQ(endless.outcome, FetchOutcome::failed);

    const auto requests = server.requests();
    const auto count = [&](const std::string& line) {
        return std::count_if(requests.begin(), requests.end(),
                             [&](const ReceivedRequest& r) { return r.head.starts_with(line); });
    };
    EXPECT_EQ(count("GET /here "), 2) << "the followed 302 and the 303 after the POST";
    EXPECT_EQ(count("GET /moved "), 2);
    EXPECT_EQ(count("GET /loop "), 21) << "the first request and 20 redirects";
}

// Windows ends the blocked call as soon as the cancel closes its handle; Wine does not, and
// the call ends at the idle time-out instead. Either way the outcome is the cancel. The server
// cancels as it takes the request, well inside the idle time-out on any machine.
TEST_F(FetchPageWinInet, CancelEndsARequestWaitingOnASilentServer) {
    CancelToken token;
    RawHttpServer server([&token](const ReceivedRequest&) {
        token.cancel();
        return Reply{"", false, true};
    });
    FetchOptions options;
    options.cancel = &token;
    options.idle_timeout = STALLED_IDLE_TIMEOUT;

    const Bytes body = fetch_page(Text(server.base_url() + "/"), options);

    EXPECT_EQ(options.outcome, FetchOutcome::cancelled) << options.error_message;
    EXPECT_TRUE(body.empty());
}

TEST_F(FetchPageWinInet, AnAlreadyCancelledTokenSendsNothing) {
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply("x"); });
    CancelToken token;
    token.cancel();
    FetchOptions options;
    options.cancel = &token;

    (void)fetch_page(Text(server.base_url() + "/"), options);

    EXPECT_EQ(options.outcome, FetchOutcome::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FetchPageWinInet, ConnectionsAreReusedAcrossThreads) {
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply("page"); });
    const Text url(server.base_url() + "/day");
    for (int i = 0; i < 3; ++i) {
        std::thread worker([&] {
            FetchOptions options;
            EXPECT_EQ(fetch_page(url, options).str(), "page");
        });
        worker.join();
    }
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.connection_count(), 1);
}

}  // namespace
}  // namespace kl8
