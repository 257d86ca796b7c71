// fetch_page on WinInet against RawHttpServer on loopback: what only this layer is judged on
// (the block through a proxy, the caller's agent, the platform's cookie store, a cancel under
// Wine). The lines that WinInet adds on its own are its business; these tests judge the lines
// the program asks for (Wine's WinInet adds none, so the requests here are exact). The
// contract both layers keep is fetch_contract_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "foundation/ascii.h"
#include "tests/support/raw_http_server.h"
#include "tests/web/http_layer_under_test.h"
#include "web/fetch.h"

namespace kl8 {
namespace {

using std::chrono::milliseconds;
using test::http_reply;
using test::ok_reply;
using test::RawHttpServer;
using test::ReceivedRequest;
using test::Reply;

using test::DEFAULT_AGENT_LINE;
using test::DEFAULTS_AFTER_REFERER;
using test::host_line;

class FetchPageWinInet : public ::testing::Test {
   protected:
    void SetUp() override { clear_cookie_store(); }
};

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
        const std::string head = ascii_lower(server.requests().back().head);
        const std::string line = ascii_lower("\r\nuser-agent: " + c.agent + "\r\n");
        ASSERT_NE(head.find(line), std::string::npos) << head;
        EXPECT_EQ(head.find("mozilla"), std::string::npos) << "no default agent besides";
    }
}

// The idle time-out against a server that goes silent: long enough that the server's thread
// has sent what it sends before the silence even under Wine on a loaded machine, short enough
// for a quick test.
constexpr milliseconds STALLED_IDLE_TIMEOUT{5000};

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

}  // namespace
}  // namespace kl8
