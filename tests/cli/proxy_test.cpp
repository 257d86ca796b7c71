// The export through a real HTTP forward proxy on loopback (tinyproxy), chosen by --proxy or
// by the environment, and the ways around it.

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/forward_proxy.h"
#include "tests/support/record_checks.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"
#include "tools/drawsite/draw_data.h"

namespace kl8 {
namespace {

// A fixture with one forward proxy and one draw site per test; the site writes every request it
// receives to requests.log in dir_, so a test can compare what the site saw with what the proxy
// logged.
class ProxyTest : public testing::Test {
   protected:
    void SetUp() override {
        // The proxy is checked before the site starts, so a proxy that failed to start stops the
        // test with its own error and no site is launched.
        ASSERT_TRUE(proxy_.ok()) << proxy_.error();
        site_ = std::make_unique<test::DrawSiteProcess>(
            std::vector<std::string>{"--today", "2014-01-10", "--rows-per-day", "3", "--log",
                                     (dir_ / "requests.log").string()});
        ASSERT_TRUE(site_->ok()) << site_->error();
    }
    // An export of two days; env replaces the test's own proxy variables, all cleared first.
    test::ChildProcess run(const std::vector<std::string>& extra,
                           const std::vector<std::string>& env) {
        // The previous case's record is removed first, so a run that writes nothing cannot pass on
        // an older file, and the refusal test can check that no file exists.
        std::filesystem::remove(out_);
        // No case waits for the idle time-out: a minute, which no slow build comes near.
        std::vector<std::string> a = {
            "--from", "2014-01-01",  "--to",          "2014-01-02", "--site",    site_->host_port(),
            "--out",  out_.string(), "--retry-delay", "20",         "--timeout", "60000"};
        a.insert(a.end(), extra.begin(), extra.end());
        // Every proxy variable the program might read starts out set to empty, so the caller's
        // shell cannot lead a run through its own proxy.
        std::vector<std::string> environment = {
            "http_proxy=", "HTTP_PROXY=", "https_proxy=", "HTTPS_PROXY=",
            "all_proxy=",  "ALL_PROXY=",  "no_proxy=",    "NO_PROXY="};
        for (const std::string& e : env) {
            // The name keeps its '=' so that "http_proxy=" matches only that slot. An entry
            // without '=' gives npos + 1 = 0 and an empty name, which matches no slot. Only these
            // eight names can be set this way.
            const std::string name = e.substr(0, e.find('=') + 1);
            for (std::string& cleared : environment) {
                if (cleared == name) cleared = e;
            }
        }
        // The run's working directory is dir_, the same place the site log and out_ live.
        return test::ChildProcess(KL8_EXPORT_PATH, a, dir_.path(), environment);
    }
    // A forward proxy receives the absolute URL in the request line, so the expected line uses the
    // site's full day URL rather than its path.
    std::string day_request(const char* day) const {
        return "GET " + site_->day_url(day) + " HTTP/1.1";
    }

    test::ForwardProxy proxy_;
    test::TempDir dir_{"proxied"};
    std::filesystem::path out_ = dir_ / "record.txt";
    std::unique_ptr<test::DrawSiteProcess> site_;
    // This matches the site's start arguments: today 2014-01-10 and 3 rows per day, over the two
    // days each run asks for.
    const std::string expected_ = record_text(make_datetime(2014, 1, 1), make_datetime(2014, 1, 2),
                                              make_datetime(2014, 1, 10), 3);
};

TEST_F(ProxyTest, RequestsGoThroughTheProxyByFlagOrEnvironment) {
    struct Case {
        std::vector<std::string> extra;
        std::vector<std::string> env;
        std::string source;
        const char* why;
    };
    const std::string proxy = proxy_.host_port();
    const Case cases[] = {
        {{"--proxy", proxy}, {}, "--proxy", "the option"},
        {{"--proxy=http://" + proxy + "/"}, {}, "--proxy", "the option as an URL"},
        {{}, {"http_proxy=" + proxy}, "http_proxy", "http_proxy"},
        {{}, {"http_proxy=http://" + proxy}, "http_proxy", "http_proxy as an URL"},
        {{}, {"ALL_PROXY=" + proxy}, "ALL_PROXY", "ALL_PROXY when http_proxy is not set"},
        {{},
         {"http_proxy=" + proxy, "no_proxy=other.example,10.0.0.0/8"},
         "http_proxy",
         "no_proxy naming other hosts"},
        {{"--proxy", proxy},
         {"http_proxy=127.0.0.1:1", "no_proxy=*"},
         "--proxy",
         "the option wins over the environment"},
    };
    // The proxy's log is never cleared between cases, so each case's two days land at indexes seen
    // and seen + 1. For example, the third case starts with seen = 4 and looks at entries 4 and 5.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::ChildProcess p = run(c.extra, c.env);
        ASSERT_EQ(p.wait(), 0) << p.err();
        EXPECT_TRUE(test::same_bytes(test::read_file(out_), expected_));
        EXPECT_NE(p.err().find("through the proxy " + proxy + " (" + c.source + ")"),
                  std::string::npos)
            << p.err();
        // The proxy's log shows the absolute URL of each day, as a forward proxy receives it.
        const std::vector<std::string> requests = proxy_.requests(seen + 2);
        ASSERT_EQ(requests.size(), seen + 2) << "every request went through the proxy";
        EXPECT_EQ(requests[seen], day_request("2014/1/1"));
        EXPECT_EQ(requests[seen + 1], day_request("2014/1/2"));
        seen = requests.size();
    }
    const std::vector<std::string> site_log = test::read_request_log(dir_ / "requests.log");
    // Every case went through the proxy, so the site's total equals the proxy's total: 7 cases × 2
    // days = 14 requests.
    EXPECT_EQ(site_log.size(), seen) << "the site saw only the proxy's requests";
    // tinyproxy marks what it forwards with a Via header: the site's log tells a proxied
    // request from a direct one without waiting for the proxy's own log.
    for (const std::string& request : site_log) {
        // Every site request must carry the Via header, so a single direct request anywhere in the
        // log fails the test.
        EXPECT_NE(request.find("\r\nVia: "), std::string::npos) << request;
    }
}

TEST_F(ProxyTest, NoProxyAnEmptyFlagAndUpperCaseHttpProxyGoDirect) {
    struct Case {
        std::vector<std::string> extra;
        std::vector<std::string> env;
        const char* why;
    };
    const std::string proxy = proxy_.host_port();
    const Case cases[] = {
        {{}, {"http_proxy=" + proxy, "no_proxy=127.0.0.1"}, "no_proxy names the site's host"},
        {{}, {"http_proxy=" + proxy, "NO_PROXY=127.0.0.0/8"}, "NO_PROXY names its network"},
        {{}, {"http_proxy=" + proxy, "no_proxy=*"}, "no_proxy=*"},
        {{"--proxy", ""}, {"http_proxy=" + proxy}, "--proxy '' is a direct connection"},
        // libcurl would take these itself if it were left to; the program tells it not to.
        {{}, {"HTTP_PROXY=" + proxy}, "upper-case HTTP_PROXY is not read"},
        {{}, {"https_proxy=" + proxy}, "https_proxy is not for an http site"},
        {{}, {}, "nothing set"},
    };
    // Like seen above, this counts site requests from earlier cases, because requests.log keeps
    // growing across runs.
    std::size_t site_requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::ChildProcess p = run(c.extra, c.env);
        ASSERT_EQ(p.wait(), 0) << p.err();
        EXPECT_TRUE(test::same_bytes(test::read_file(out_), expected_));
        EXPECT_EQ(p.err().find("through the proxy"), std::string::npos) << p.err();
        // This holds after every case, so no case can send even one request to the proxy.
        EXPECT_TRUE(proxy_.requests().empty());
        const std::vector<std::string> log = test::read_request_log(dir_ / "requests.log");
        ASSERT_EQ(log.size(), site_requests + 2);
        for (std::size_t i = site_requests; i < log.size(); ++i) {
            EXPECT_EQ(log[i].find("\r\nVia: "), std::string::npos) << "not through the proxy";
        }
        // rfind with position 0 is a starts-with test. A direct request uses the path alone, not
        // the absolute URL. Only the first day's line is checked here.
        EXPECT_EQ(log[site_requests].rfind("GET /lottery/draw/list/543?d=2014/1/1 HTTP/1.1\r\n", 0),
                  0u)
            << "the origin form of a direct request";
        site_requests = log.size();
    }
}

TEST_F(ProxyTest, AnUnusableProxyIsRefusedBeforeAnyRequest) {
    struct Case {
        std::vector<std::string> extra;
        std::vector<std::string> env;
        std::string err_has;
        const char* why;
    };
    const Case cases[] = {
        {{"--proxy", "socks5://" + proxy_.host_port()},
         {},
         "(--proxy) is not an HTTP proxy",
         "another scheme by option"},
        {{},
         {"http_proxy=https://" + proxy_.host_port()},
         "(http_proxy) is not an HTTP proxy",
         "another scheme in the environment"},
        {{"--proxy", "http://"}, {}, "names no host", "no host"},
        {{"--proxy", "a", "--proxy", "b"}, {}, "option --proxy given more than once", "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::ChildProcess p = run(c.extra, c.env);
        // An unusable proxy setting is refused with exit 2, as the other bad options are.
        EXPECT_EQ(p.wait(), 2) << p.err();
        EXPECT_NE(p.err().find(c.err_has), std::string::npos) << p.err();
        // run removed out_ beforehand, so its absence shows that the refused run created no
        // record.
        EXPECT_FALSE(std::filesystem::exists(out_));
    }
    // These checks come after the loop, so none of the four refusals sent a request to either the
    // proxy or the site.
    EXPECT_TRUE(proxy_.requests().empty());
    EXPECT_TRUE(test::read_request_log(dir_ / "requests.log").empty());
}

TEST_F(ProxyTest, AProxyThatRefusesConnectionsFailsTheRunAndIsNamed) {
    // A port with nothing behind it: the connection to the proxy is refused.
    test::ChildProcess p = run({"--proxy", "127.0.0.1:1"}, {});
    // The proxy value itself is valid, so the run starts. Both days then fail on the connection,
    // and the expected exit is 3, not the 2 of a refused option.
    EXPECT_EQ(p.wait(), 3) << p.err();
    EXPECT_NE(p.err().find("the proxy could not be reached on 2 days"), std::string::npos)
        << p.err();
    EXPECT_NE(p.err().find("give it with --proxy"), std::string::npos) << p.err();
    // A refused connection to the proxy must not be reported as the site being down.
    EXPECT_EQ(p.err().find("the site could not be reached"), std::string::npos)
        << "the proxy is blamed, not the site: " << p.err();
    // The site's log stays empty because no request got past the proxy connection.
    EXPECT_TRUE(test::read_request_log(dir_ / "requests.log").empty());
}

}  // namespace
}  // namespace kl8
