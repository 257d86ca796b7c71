// The contract both HTTP layers keep (web/http_transfer.h), through fetch_page against
// RawHttpServer on loopback: what arrives on the wire, and what comes back. Built on every
// platform; the rows where a layer differs, or that only one layer is judged on, come from
// tests/web/http_layer_under_test.h.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "tests/web/http_layer_under_test.h"
#include "web/fetch.h"

namespace kl8 {
namespace {

using std::chrono::milliseconds;
using test::DEFAULT_AGENT_LINE;
using test::DEFAULTS_AFTER_REFERER;
using test::host_line;
using test::http_layer_under_test;
using test::http_reply;
using test::ok_reply;
using test::RawHttpServer;
using test::ReceivedRequest;
using test::REFERER_AND_REST;
using test::Reply;

// Each test starts with an empty cookie store, so cookies stored in one test are never sent in the
// next.
class FetchContract : public ::testing::Test {
   protected:
    void SetUp() override { clear_cookie_store(); }
};

// The shared rows come first and the layer's own rows are appended, so a single loop checks both;
// the template serves each row type.
template <typename Row>
std::vector<Row> with_layers_rows(std::vector<Row> rows, const std::vector<Row>& layers) {
    rows.insert(rows.end(), layers.begin(), layers.end());
    return rows;
}

TEST_F(FetchContract, ProgramsOwnRequest) {
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply("the page"); });
    const std::string url = server.base_url() + "/lottery/draw/list/543?d=2014/9/9";
    FetchOptions options;

    const Bytes body = fetch_page(Text(url), options);

    // The headers the layer adds after the agent line; on return, options.request_headers holds
    // this block.
    const std::string block = "Accept: */*\r\nReferer: " + url + "\r\n" + DEFAULTS_AFTER_REFERER;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].raw, "GET /lottery/draw/list/543?d=2014/9/9 HTTP/1.1\r\n" +
                                            host_line(server) + DEFAULT_AGENT_LINE + block +
                                            "\r\n");
    // Dropping the last two bytes removes the CR LF of the block's last line.
    EXPECT_EQ(options.request_headers, Text(block.substr(0, block.size() - 2)));
    EXPECT_EQ(body.str(), "the page");
    EXPECT_EQ(options.outcome, FetchOutcome::ok);
    EXPECT_EQ(options.http_status, 200);
    EXPECT_EQ(options.error_message, "");
    // The headers come back with their blank line; Content-Length 8 is the length of "the page".
    EXPECT_EQ(options.response_headers, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
    EXPECT_EQ(options.cookies_received, "");
}

TEST_F(FetchContract, HeaderBlockRulesOnTheWire) {
    const auto rows = with_layers_rows<test::HeaderBlockRow>(
        {
            {"X-A: 1\r\n", DEFAULT_AGENT_LINE + "X-A: 1\r\nAccept: */*\r\n" + REFERER_AND_REST,
             "the empty line of a block ending in CR LF is not sent"},
            {"Accept: x\r\nReferer: r\r\nAccept-Language: en\r\nContent-Type: t",
             DEFAULT_AGENT_LINE +
                 "Accept: x\r\nReferer: r\r\nAccept-Language: en\r\nContent-Type: t\r\n",
             "no defaults added when the block has them"},
            {"X-A: 1\nX-B: 2\rX-C: 3",
             DEFAULT_AGENT_LINE + "X-A: 1\r\nX-B: 2\r\nX-C: 3\r\nAccept: */*\r\n" +
                 REFERER_AND_REST,
             "a lone LF or CR ends a line instead of going out inside one"},
        },
        http_layer_under_test().header_block_rows);
    // One server serves every row; each row's request is the newest one recorded.
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply(""); });
    const std::string url = server.base_url() + "/p";
    for (const test::HeaderBlockRow& c : rows) {
        SCOPED_TRACE(c.why);
        // The count before each row proves that the row sent exactly one request.
        const std::size_t before = server.requests().size();
        FetchOptions options;
        options.request_headers = Text(c.request_headers);
        (void)fetch_page(Text(url), options);
        ASSERT_EQ(server.requests().size(), before + 1);
        std::string expected = c.expected_lines;
        // An expected line may hold "{url}", because the server's port, and so the URL, is known
        // only at run time.
        if (const auto at = expected.find("{url}"); at != std::string::npos) {
            // 5 is the length of "{url}"; only its first occurrence is replaced.
            expected.replace(at, 5, url);
        }
        EXPECT_EQ(server.requests().back().raw,
                  "GET /p HTTP/1.1\r\n" + host_line(server) + expected + "\r\n");
    }
}

TEST_F(FetchContract, RequestBodies) {
    // 2 << 20 is 2097152 bytes, the Content-Length the large-body row expects.
    const std::string two_mib(2 << 20, 'z');
    const auto rows = with_layers_rows<test::RequestBodyRow>(
        {
            {1, "a=1", "", "POST", "Content-Length: 3\r\n", "a=1", "POST of post_text"},
            {1, "ignored", std::string("a\0b\xff", 4), "POST", "Content-Length: 4\r\n",
             std::string("a\0b\xff", 4), "post_bytes win, zero bytes included"},
            {2, "q=1", "", "GET", "Content-Length: 3\r\n", "q=1", "method 2 sends GET with a body"},
            {0, "x=1", "", "GET", "", "", "method 0 ignores post_text"},
            {1, two_mib, "", "POST", "Content-Length: 2097152\r\n", two_mib,
             "a large body goes without Expect: 100-continue"},
        },
        http_layer_under_test().request_body_rows);
    // When exact is true, the whole request is compared byte for byte. Otherwise only the request
    // line, the body, whether Content-Length is present and the absence of Expect are checked.
    const bool exact = http_layer_under_test().exact_request_lines;
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply("done"); });
    const std::string url = server.base_url() + "/f";
    for (const test::RequestBodyRow& c : rows) {
        SCOPED_TRACE(c.why);
        FetchOptions options;
        options.method = c.method;
        options.post_text = Text(c.post_text);
        options.post_bytes = Bytes(c.post_bytes);
        EXPECT_EQ(fetch_page(Text(url), options).str(), "done");
        const ReceivedRequest got = server.requests().back();
        const std::string request_line = c.verb + " /f HTTP/1.1\r\n";
        if (exact) {
            EXPECT_EQ(got.raw, request_line + host_line(server) + DEFAULT_AGENT_LINE +
                                   "Accept: */*\r\nReferer: " + url + "\r\n" +
                                   DEFAULTS_AFTER_REFERER + c.body_lines + "\r\n" + c.body);
        } else {
            // This is the layer whose own request lines are not compared exactly.
            EXPECT_TRUE(got.head.starts_with(request_line)) << got.head;
            EXPECT_EQ(got.body, c.body);
            const bool has_length = got.head.find("\r\nContent-Length: ") != std::string::npos;
            // Content-Length is present exactly when a body is expected; in the method 0 row the
            // body is empty, so none may be sent.
            EXPECT_EQ(has_length, !c.body.empty());
            EXPECT_EQ(got.head.find("Expect:"), std::string::npos);
        }
        // After the call, post_bytes holds the bytes actually sent: post_bytes when they were
        // given, otherwise post_text.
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

TEST_F(FetchContract, ServerFailures) {
    // "the page" in a gzip member, a zlib stream (HTTP's deflate) and a bare deflate stream.
    const std::string gzip(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\xc9\x48\x55\x28\x48\x4c\x4f\x05\x00\x50\x9a"
        "\xd7\x59\x08\x00\x00\x00",
        28);
    const std::string zlib("\x78\x9c\x2b\xc9\x48\x55\x28\x48\x4c\x4f\x05\x00\x0d\x94\x02\xff", 16);
    const std::string bare("\x2b\xc9\x48\x55\x28\x48\x4c\x4f\x05\x00", 10);
    // Wraps an already-coded body in a 200 reply that carries the given Content-Encoding header.
    const auto coded = [](const char* coding, const std::string& body) {
        return Reply{http_reply("200 OK", {std::string("Content-Encoding: ") + coding}, body)};
    };
    // The headers promise 10 bytes, but only 3 come before the close; that row expects failed,
    // with "abc" kept and status 200.
    const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
    // In the chunk sizes that follow, "a" is 10 in hex, and "f" is 15, the length of
    // "<html>ok</html>".
    const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const auto rows = with_layers_rows<test::ServerFailureRow>(
        {
            {Reply{"", true}, FetchOutcome::failed, "", 0,
             "closed without answering (WinInet takes it for an empty success)"},
            {Reply{"", false, true}, FetchOutcome::timed_out, "", 0, "silent after the request"},
            {Reply{partial, true}, FetchOutcome::failed, "abc", 200,
             "closed in the middle of the body (WinInet takes it for the end)"},
            {Reply{chunked_head + "5\r\nhello\r\n", true}, FetchOutcome::failed, "hello", 200,
             "chunked, closed after a whole chunk without the last one"},
            {Reply{chunked_head + "a\r\nhel", true}, FetchOutcome::failed, std::nullopt, 200,
             "chunked, closed in the middle of a chunk"},
            {Reply{chunked_head + "f\r\n<html>ok</html>\r\n0\r\n\r\n", true}, FetchOutcome::ok,
             "<html>ok</html>", 200, "a chunked page, whole, then closed"},
            {Reply{http_reply("500 Internal Server Error", {}, "oops")}, FetchOutcome::http_error,
             "oops", 500, "an error status keeps its body"},
            {Reply{http_reply("404 Not Found", {}, "")}, FetchOutcome::http_error, "", 404,
             "not found"},
            {Reply{http_reply("200 OK", {}, "")}, FetchOutcome::ok, "", 200, "an empty page is ok"},
            {Reply{"garbage\r\n\r\n", true}, FetchOutcome::failed, "", 0,
             "not HTTP (WinInet takes it for an HTTP/0.9 answer)"},
            {coded("gzip", gzip), FetchOutcome::ok, "the page", 200, "a gzip body, decoded"},
            {coded("deflate", zlib), FetchOutcome::ok, "the page", 200,
             "a deflate body in the zlib format, decoded (Wine's WinInet fails on it)"},
            {coded("deflate", bare), FetchOutcome::ok, "the page", 200,
             "a bare deflate body, decoded"},
            {coded("br", "the page"), FetchOutcome::failed, std::nullopt, 200,
             "a coding that is not decoded"},
            {Reply{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 28\r\n\r\n" +
                       gzip.substr(0, 14),
                   true},
             FetchOutcome::failed, std::nullopt, 200,
             "a gzip body cut short of its Content-Length"},
        },
        http_layer_under_test().server_failure_rows);
    // Each row gets a fresh server, so a connection held open or closed in one row cannot carry
    // over into the next.
    for (const test::ServerFailureRow& c : rows) {
        SCOPED_TRACE(c.why);
        // c is captured by reference, and the handler returns the row's reply to every request.
        RawHttpServer server([&](const ReceivedRequest&) { return c.reply; });
        FetchOptions options;
        // A silent server is left by the idle time-out, after the bytes the server sends at once;
        // every other case ends by the server's own doing, and its time-out is never reached.
        options.idle_timeout = c.reply.stall ? STALLED_IDLE_TIMEOUT : std::chrono::minutes(1);
        const Bytes body = fetch_page(Text(server.base_url() + "/"), options);
        EXPECT_EQ(options.outcome, c.outcome)
            << fetch_outcome_name(options.outcome) << ": " << options.error_message;
        // A row with no body value leaves the body unchecked.
        if (c.body) {
            EXPECT_EQ(body.str(), *c.body);
        }
        EXPECT_EQ(options.http_status, c.status);
        // Every outcome other than ok must come with a message.
        if (c.outcome != FetchOutcome::ok) {
            EXPECT_NE(options.error_message, "");
        }
        // A time-out says so, whatever the library's own code for it.
        if (c.outcome == FetchOutcome::timed_out) {
            // 5000 ms is STALLED_IDLE_TIMEOUT, the idle time-out set above for the stalled rows.
            EXPECT_TRUE(options.error_message.starts_with("no data for 5000 ms"))
                << options.error_message;
        }
    }
}

TEST_F(FetchContract, ARefusedConnection) {
    FetchOptions options;
    options.cookies = Text("a=1 ; b=2");

    // The test expects no server to be listening on test::closed_port(), so the connection is
    // refused.
    const Bytes body =
        fetch_page(Text("http://127.0.0.1:" + std::to_string(test::closed_port()) + "/"), options);

    EXPECT_TRUE(body.empty());
    EXPECT_EQ(options.outcome, FetchOutcome::could_not_connect) << options.error_message;
    EXPECT_EQ(options.http_status, 0);
    EXPECT_NE(options.error_message, "");
    // With no response at all, response_headers is expected to be blank_text(HEADER_BUFFER_SIZE),
    // not an empty text.
    EXPECT_EQ(options.response_headers, blank_text(HEADER_BUFFER_SIZE));
    EXPECT_EQ(options.cookies_received, "");
    EXPECT_EQ(options.cookies, Text("a=1; b=2")) << "merged with nothing";
}

TEST_F(FetchContract, ABodyOverTheLimitIsAFailureKeepingThePartRead) {
    struct Case {
        std::size_t size;
        std::int64_t limit;
        FetchOutcome outcome;
        std::size_t kept;
        const char* why;
    };
    // What is kept is the first min(size, limit) bytes: 300000 bytes with a limit of 200000 gives
    // body_too_large and 200000 bytes, while a limit equal to the size is ok.
    const Case cases[] = {
        {5000, 1000, FetchOutcome::body_too_large, 1000, "a small body over the limit"},
        {5000, 5000, FetchOutcome::ok, 5000, "a small body of exactly the limit is fine"},
        {300000, 1000, FetchOutcome::body_too_large, 1000,
         "far below the body, inside the first read"},
        {300000, 200000, FetchOutcome::body_too_large, 200000, "after several reads"},
        {300000, 300000, FetchOutcome::ok, 300000, "a body of exactly the limit is fine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string big(c.size, 'b');
        RawHttpServer server([&](const ReceivedRequest&) { return ok_reply(big); });
        FetchOptions options;
        options.max_body_bytes = c.limit;
        const Bytes body = fetch_page(Text(server.base_url() + "/"), options);
        EXPECT_EQ(options.outcome, c.outcome) << options.error_message;
        // The bytes kept must be a prefix of what was sent.
        EXPECT_EQ(body.str(), big.substr(0, c.kept));
    }
}

TEST_F(FetchContract, AHeaderBlockOver5000BytesComesBackWhole) {
    std::vector<std::string> headers;
    for (int i = 0; i < 80; ++i)
        headers.push_back("X-Filler-" + std::to_string(i) + ": " + std::string(90, 'f'));
    // The only cookie comes last, after all the filler, so cookies_received shows that the whole
    // block was read for cookies.
    headers.push_back("Set-Cookie: late=1; path=/");
    const std::string reply = http_reply("200 OK", headers, "body");
    RawHttpServer server([&](const ReceivedRequest&) { return Reply{reply}; });
    FetchOptions options;

    const Bytes body = fetch_page(Text(server.base_url() + "/"), options);

    EXPECT_EQ(body.str(), "body");
    // The reply minus its 4-byte body "body" is the header block with its blank line.
    EXPECT_EQ(options.response_headers, Text(reply.substr(0, reply.size() - 4)));
    EXPECT_GT(options.response_headers.length(), HEADER_BUFFER_SIZE);
    EXPECT_EQ(options.cookies_received, "late=1");
}

// A header block that does not end, as many lines or as one line: the exchange ends at the
// cap on the header block (web/transfer_limits.h), naming it, and keeps no more of it than
// the cap. The server sends 1 MiB and then holds the connection open and silent, so a layer
// without the cap would run into its idle time-out instead, with at most that much read.
TEST_F(FetchContract, AHeaderBlockThatDoesNotEndIsCut) {
    // 1 MiB, that is 1048576 bytes.
    constexpr std::size_t SENT = 1u << 20;
    std::string many_lines = "HTTP/1.1 200 OK\r\n";
    // Whole lines are added until at least SENT bytes are reached; the blank line that would end
    // the block never comes.
    for (int i = 0; many_lines.size() < SENT; ++i) {
        many_lines += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'f') + "\r\n";
    }
    // A single header line of 1 MiB with no CR LF at all.
    const std::string one_line = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(SENT, 'f');
    struct Case {
        const std::string* bytes;
        std::string message;
        const char* why;
    };
    const Case cases[] = {
        {&many_lines,
         "response header block larger than " + std::to_string(MAX_HEADER_BLOCK_BYTES) + " bytes",
         "header lines without end"},
        {&one_line,
         http_layer_under_test().endless_header_line_message.empty()
             ? "response header line longer than " + std::to_string(MAX_HEADER_LINE_BYTES) +
                   " bytes"
             : http_layer_under_test().endless_header_line_message,
         "one header line without end"},
    };
    for (const auto& [bytes, message, why] : cases) {
        SCOPED_TRACE(why);
        // The bytes are sent, and then the connection is held open without a word.
        RawHttpServer server([&](const ReceivedRequest&) { return Reply{*bytes, false, true}; });
        FetchOptions options;
        // Without the cap, this 5 s idle time-out would end the exchange instead, with a time-out
        // outcome and message.
        options.idle_timeout = STALLED_IDLE_TIMEOUT;
        const Bytes body = fetch_page(Text(server.base_url() + "/"), options);
        EXPECT_EQ(options.outcome, FetchOutcome::failed)
            << fetch_outcome_name(options.outcome) << ": " << options.error_message;
        EXPECT_EQ(options.error_message, message);
        EXPECT_TRUE(body.empty());
        // At most the cap's worth of the header block is kept, not the whole 1 MiB.
        EXPECT_LE(options.response_headers.length(), MAX_HEADER_BLOCK_BYTES);
    }
}

TEST_F(FetchContract, CookiesReceivedWithoutACookieList) {
    RawHttpServer server([](const ReceivedRequest&) {
        return Reply{http_reply(
            "200 OK", {"set-cookie: a=1; path=/", "Set-Cookie2: x=1; path=/", "Set-Cookie: b=2"},
            "")};
    });
    FetchOptions options;

    (void)fetch_page(Text(server.base_url() + "/"), options);

    // Three entries, in the order of the headers, with the middle one empty.
    EXPECT_EQ(options.cookies_received, "a=1; ; b=2");
    EXPECT_EQ(options.response_headers,
              "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie2: x=1; path=/\r\n"
              "Set-Cookie: b=2\r\nContent-Length: 0\r\n\r\n")
        << "every set-cookie spelt Set-Cookie";
    // With no list given, cookies stays unset.
    EXPECT_FALSE(options.cookies.has_value());
}

TEST_F(FetchContract, AGivenCookieListIsSentAndMergedAndTheStoreStaysOut) {
    RawHttpServer server([](const ReceivedRequest&) {
        return Reply{http_reply(
            "200 OK", {"set-cookie: a=1; path=/", "Set-Cookie2: x=1; path=/", "Set-Cookie: b=2"},
            "")};
    });
    const Text url(server.base_url() + "/");
    FetchOptions options;
    options.cookies = Text("c=3; a=0");

    (void)fetch_page(url, options);

    // The given list goes out exactly as it was given.
    EXPECT_NE(server.requests()[0].head.find("\r\nCookie: c=3; a=0\r\n"), std::string::npos);
    // The received a=1 replaces the given a=0, and c=3, which nothing replaced, follows the
    // received cookies.
    EXPECT_EQ(options.cookies, Text("a=1; ; b=2; c=3"));
    EXPECT_EQ(options.cookies_received, "a=1;;b=2") << "spaces removed by the merge";

    FetchOptions given_empty;
    // An empty list that is given still counts as a list, so the received cookies are merged into
    // it.
    given_empty.cookies = Text();
    (void)fetch_page(url, given_empty);
    EXPECT_EQ(given_empty.cookies, Text("a=1; ; b=2"));

    // With no list given, the store would be used; it must hold nothing from the two requests that
    // had their own lists.
    FetchOptions left_out;
    (void)fetch_page(url, left_out);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const ReceivedRequest& r : requests) {
        // The first request's Cookie line starts "c=3", so this finds no line in any request that
        // begins with a received "a=" value.
        EXPECT_EQ(r.head.find("\r\nCookie: a="), std::string::npos)
            << "no cookie was kept from a request that had its own list";
    }
    EXPECT_EQ(requests[2].head.find("Cookie:"), std::string::npos)
        << "no cookie was kept from a request that had its own list";
}

TEST_F(FetchContract, RedirectsAreFollowedUnlessForbidden) {
    RawHttpServer other([](const ReceivedRequest&) { return ok_reply("other port"); });
    const std::string other_url = other.base_url() + "/there";
    RawHttpServer server([&](const ReceivedRequest& r) {
        if (r.head.starts_with("GET /moved ")) {
            // /moved redirects with a relative Location, which resolves against the same host and
            // port.
            return Reply{http_reply("302 Found", {"Location: /here"}, "moved")};
        }
        if (r.head.starts_with("GET /away ")) {
            // /away sends an absolute Location that points at the other server's port.
            return Reply{http_reply("301 Moved Permanently", {"Location: " + other_url}, "")};
        }
        if (r.head.starts_with("GET /loop ")) {
            // /loop redirects to itself without end.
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
    EXPECT_TRUE(same_host.response_headers.str().starts_with("HTTP/1.1 200 OK\r\n"))
        << "the final response's headers";

    FetchOptions other_port;
    EXPECT_EQ(fetch_page(Text(base + "/away"), other_port).str(), "other port");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(other.requests()[0].head.starts_with("GET /there HTTP/1.1\r\n"));

    FetchOptions not_followed;
    not_followed.no_redirect = true;
    // With no_redirect set, the 302 comes back as it is: its body, status 302 and an ok outcome.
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
    // /here is requested twice: once for the followed 302 and once for the 303 after the POST.
    EXPECT_EQ(count("GET /here "), 2) << "the followed 302 and the 303 after the POST";
    // /moved is requested twice: once followed and once not followed.
    EXPECT_EQ(count("GET /moved "), 2);
    // 21 requests fix the limit at 20 redirects, after which the fetch fails.
    EXPECT_EQ(count("GET /loop "), 21) << "the first request and 20 redirects";
}

TEST_F(FetchContract, AnAlreadyCancelledTokenSendsNothing) {
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply("x"); });
    CancelToken token;
    token.cancel();
    FetchOptions options;
    options.cancel = &token;

    (void)fetch_page(Text(server.base_url() + "/"), options);

    // A token cancelled before the call ends the fetch before any connection is made, so the
    // server records nothing.
    EXPECT_EQ(options.outcome, FetchOutcome::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FetchContract, ConnectionsAreReusedAcrossThreads) {
    RawHttpServer server([](const ReceivedRequest&) { return ok_reply("page"); });
    const Text url(server.base_url() + "/day");
    // Each thread is joined before the next starts, so the three fetches run one after another,
    // each from a different thread.
    for (int i = 0; i < 3; ++i) {
        std::thread worker([&] {
            FetchOptions options;
            EXPECT_EQ(fetch_page(url, options).str(), "page");
        });
        worker.join();
    }
    EXPECT_EQ(server.requests().size(), 3u);
    // One connection for three requests means the connection was kept alive and shared across
    // threads.
    EXPECT_EQ(server.connection_count(), 1);
}

}  // namespace
}  // namespace kl8
