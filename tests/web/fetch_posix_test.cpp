// fetch_page on libcurl against RawHttpServer on loopback: what only this layer is judged on
// (a proxy's absolute URL and tunnel, its cookie store, a redirect to https, the deadline
// against a dribbling server, a cancel). The contract both layers keep is
// fetch_contract_test.cpp.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/raw_http_server.h"
#include "tests/web/http_layer_under_test.h"
#include "web/fetch.h"
#include "web/http_transfer.h"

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

class FetchPage : public ::testing::Test {
   protected:
    void SetUp() override { clear_cookie_store(); }
    static std::string as_string(const Bytes& b) { return b.str(); }
};

TEST_F(FetchPage, ThroughAnHttpProxyTheRequestCarriesTheAbsoluteUrl) {
    RawHttpServer proxy([](const ReceivedRequest&) { return ok_reply("via proxy"); });
    const Text url = "http://example.com/lottery/draw/list/543?d=2014/9/9";
    FetchOptions options;
    options.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));

    const Bytes body = fetch_page(url, options);

    EXPECT_EQ(text_length(options.request_headers), 146) << "the program's own block";
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].raw,
              "GET http://example.com/lottery/draw/list/543?d=2014/9/9 HTTP/1.1\r\n"
              "Host: example.com\r\n" +
                  DEFAULT_AGENT_LINE + "Proxy-Connection: Keep-Alive\r\n" +
                  "Accept: */*\r\nReferer: " + url.str() + "\r\n" + DEFAULTS_AFTER_REFERER +
                  "\r\n");
    EXPECT_EQ(as_string(body), "via proxy");
    EXPECT_EQ(options.outcome, FetchOutcome::ok);
}

TEST_F(FetchPage, ThroughAProxyHttpsGoesThroughATunnel) {
    RawHttpServer proxy([](const ReceivedRequest&) {
        return Reply{http_reply("403 Forbidden", {}, ""), true};
    });
    FetchOptions options;
    options.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));

    const Bytes body = fetch_page("HTTPS://example.com/x", options);

    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_TRUE(proxy.requests()[0].head.starts_with(
        "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n"));
    EXPECT_NE(options.outcome, FetchOutcome::ok) << "the tunnel was refused";
    EXPECT_TRUE(body.empty());
}

TEST_F(FetchPage, TheCookieStoreSendsCookiesBackWhenNoListIsGiven) {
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

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[1].head.find("\r\nCookie: sid=abc\r\n"), std::string::npos)
        << "the store sends what it kept";
    EXPECT_EQ(requests[2].head.find("sid=abc"), std::string::npos)
        << "a given list keeps the store out";
    EXPECT_NE(requests[2].head.find("\r\nCookie: mine=1\r\n"), std::string::npos);
}

TEST_F(FetchPage, ARedirectFromHttpToHttpsIsFollowed) {
    // The plain server below cannot speak TLS; a handshake arriving there shows that the
    // redirect was taken.
    RawHttpServer tls_target([](const ReceivedRequest&) { return ok_reply(""); });
    RawHttpServer server([&](const ReceivedRequest&) {
        return Reply{http_reply(
            "302 Found",
            {"Location: https://127.0.0.1:" + std::to_string(tls_target.port()) + "/secure"}, "")};
    });
    FetchOptions options;

    (void)fetch_page(Text(server.base_url() + "/"), options);

    EXPECT_EQ(tls_target.tls_attempts(), 1);
    EXPECT_EQ(options.outcome, FetchOutcome::failed);
}

// A server that answers the first request on its one connection with a Content-Length of
// 100000 and then one byte every 20 ms, until the client goes away.
class DribblingServer {
   public:
    DribblingServer() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~DribblingServer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

   private:
    void serve() {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
        bool open = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) > 0;
        while (open && !stop_) {
            open = ::send(fd, "x", 1, MSG_NOSIGNAL) == 1;
            std::this_thread::sleep_for(milliseconds(20));
        }
        ::close(fd);
    }

    int listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A body that keeps coming, each byte well within the idle time-out, is still cut off by the
// request's deadline; what came so far is kept.
TEST_F(FetchPage, ARequestEndsAtItsDeadlineHoweverSteadyTheBytes) {
    DribblingServer server;
    FetchOptions options;
    options.idle_timeout = std::chrono::minutes(1);  // never reached: a byte comes every 20 ms
    // Room for the headers and the first bytes to come on a loaded machine before the deadline.
    options.deadline = milliseconds(5000);
    const auto started = std::chrono::steady_clock::now();

    const Bytes body = fetch_page(Text(server.base_url() + "/"), options);

    EXPECT_GE(std::chrono::steady_clock::now() - started, options.deadline);
    EXPECT_EQ(options.outcome, FetchOutcome::timed_out) << options.error_message;
    EXPECT_NE(options.error_message.find("deadline of 5000 ms"), std::string::npos)
        << options.error_message;
    EXPECT_FALSE(body.empty());
    EXPECT_LT(body.size(), 100000u);
}

TEST(RequestDeadline, TenIdleTimeOutsUnlessGiven) {
    HttpRequest request;
    request.idle_timeout = milliseconds(3000);
    EXPECT_EQ(request_deadline(request), milliseconds(30000));
    request.deadline = milliseconds(500);
    EXPECT_EQ(request_deadline(request), milliseconds(500));
}

TEST_F(FetchPage, CancelStopsARequestWaitingOnASilentServer) {
    RawHttpServer server([](const ReceivedRequest&) { return Reply{"", false, true}; });
    CancelToken token;
    FetchOptions options;
    options.cancel = &token;  // the idle time-out stays at 60 s: only the cancel can end it
    std::thread canceller([&] {
        while (server.requests().empty()) std::this_thread::sleep_for(milliseconds(5));
        token.cancel();
    });

    const Bytes body = fetch_page(Text(server.base_url() + "/"), options);
    canceller.join();

    EXPECT_EQ(options.outcome, FetchOutcome::cancelled);
    EXPECT_TRUE(body.empty());
}

}  // namespace
}  // namespace kl8
