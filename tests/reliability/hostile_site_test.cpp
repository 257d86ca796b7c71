// kl8-export against a site that misbehaves: oversized pages, a pathological line for the row
// pattern, stalls, slow bodies, redirect loops and dead ends, broken status lines, short
// bodies and oversized headers. Whatever the site does, the run must end, name the day that
// failed, and keep every line of the other days.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>

#include "foundation/ascii.h"
#include "tests/reliability/reliability_run.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/record_checks.h"

namespace kl8 {
namespace {

const DateTime SITE_TODAY = make_datetime(2014, 1, 10);

// A loopback TCP port that is bound but never listened on: a connection to it is refused, and
// no other program can take it while this object lives.
class DeadPort {
   public:
    DeadPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~DeadPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;
    int port() const { return port_; }

   private:
    int fd_;
    int port_ = 0;
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// --timeout of the cases that test the idle time-out: many times the gaps of a steady site on
// a loaded machine, a third of the gap of the slow dribble.
constexpr int IDLE = 3000;
// --timeout of the other cases, which never wait for it: a sanitizer build on a loaded machine
// does not come near it between two bytes, not even while the site renders a 65 MiB page.
constexpr int CALM = 60000;

TEST(HostileSite, EveryFaultEndsTheRunNamesTheDayAndKeepsTheOtherDays) {
    struct Case {
        std::string fault;  // the fault of 2014/1/3; "{dead}" stands for a refusing port
        int exit_code;
        bool day_fails;  // 2014/1/3 named as failed, none of its lines written
        int rows;        // rows per day
        int timeout_ms;  // --timeout
        const char* why;
    };
    const Case cases[] = {
        {R"({"mode": "huge_page", "mb": 50})", 0, false, 5, CALM,
         "a 50 MiB page is under the 64 MiB cap: its rows are taken"},
        {R"({"mode": "huge_page", "mb": 65})", 3, true, 5, CALM,
         "a page over the 64 MiB cap is refused, not held in memory"},
        {R"({"mode": "stall"})", 3, true, 5, IDLE,
         "headers, then nothing: the idle time-out trips"},
        {R"({"mode": "dribble", "bytes": 1, "ms": 9000})", 3, true, 5, IDLE,
         "a byte every 9 s against a 3 s idle time-out"},
        {R"({"mode": "dribble", "bytes": 256, "ms": 5})", 0, false, 5, IDLE,
         "slow but steady within the idle time-out: the page comes whole"},
        {R"({"mode": "redirect_loop"})", 3, true, 5, CALM, "a redirect to itself, for ever"},
        {R"({"mode": "redirect", "location": "http://127.0.0.1:{dead}/lottery/draw/list/543?d=2014/1/3"})",
         3, true, 5, CALM, "a redirect to a port where nothing listens"},
        {R"({"mode": "malformed_status"})", 3, true, 5, CALM, "a status line without a code"},
        {R"({"mode": "malformed_status", "line": "HTTP/1.1 99999 Big"})", 3, true, 5, CALM,
         "a five-digit status code"},
        {R"({"mode": "malformed_status", "line": "HTTP/1.1 -200 Minus"})", 3, true, 5, CALM,
         "a negative status code"},
        {R"({"mode": "malformed_status", "line": "ICY 200 OK"})", 3, true, 5, CALM,
         "not HTTP: taken for an HTTP/0.9 answer, which is refused"},
        {R"({"mode": "malformed_status", "line": "<html>no status line</html>"})", 3, true, 5, CALM,
         "a body where the status line should be"},
        {R"({"mode": "malformed_status", "line": "HTTP/1.1 200"})", 0, false, 5, CALM,
         "a status line without a reason phrase is still HTTP"},
        {R"({"mode": "truncated"})", 3, true, 5, CALM,
         "the body ends early against its Content-Length: the partial page is not used"},
        {R"({"mode": "chunk_cut"})", 3, true, 5, CALM,
         "chunked, closed before the last chunk: the partial page is not used"},
        {R"({"mode": "unframed"})", 3, true, 5, CALM,
         "framed by the close alone, cut before </html>: the partial page is not used"},
        {R"({"mode": "unframed", "bytes": 100000000})", 0, false, 5, CALM,
         "framed by the close alone and whole up to </html>: the page is taken"},
        {R"({"mode": "silent"})", 3, true, 5, IDLE,
         "the request read, never a byte back: the idle time-out trips"},
        {R"({"mode": "close"})", 3, true, 5, CALM, "the connection closed without an answer"},
        {R"({"mode": "big_cookie", "bytes": 90000})", 0, false, 5, CALM,
         "a 90 KB Set-Cookie: the page is taken"},
        {R"({"mode": "big_cookie"})", 3, true, 5, CALM,
         "a 100 KB Set-Cookie is over libcurl's 100 KiB cap on one header line"},
        {R"({"mode": "big_headers", "bytes": 400000})", 3, true, 5, CALM,
         "400 KB of header lines are over libcurl's 300 KiB cap on a header block"},
    };
    DeadPort dead;
    ASSERT_GT(dead.port(), 0);
    std::ostringstream table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("hostile");
        const std::string fault = replace_all(c.fault, "{dead}", std::to_string(dead.port()));
        ASSERT_TRUE(test::write_file(dir / "faults.json", "{\"2014/1/3\": " + fault + "}"));
        test::DrawSiteProcess site({"--today", "2014-01-10", "--rows-per-day",
                                    std::to_string(c.rows), "--faults",
                                    (dir / "faults.json").string()});
        ASSERT_TRUE(site.ok()) << site.error();
        const std::filesystem::path out = dir / "record.txt";
        const test::RunResult run = test::run_export(
            test::export_args("2014-01-02", "2014-01-04", site, out, c.timeout_ms), dir.path());

        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        const std::string day3 =
            c.day_fails
                ? ""
                : test::lines_of(served_draws(make_datetime(2014, 1, 3), SITE_TODAY, c.rows));
        const std::string expected =
            test::lines_of(served_draws(make_datetime(2014, 1, 2), SITE_TODAY, c.rows)) + day3 +
            test::lines_of(served_draws(make_datetime(2014, 1, 4), SITE_TODAY, c.rows));
        const std::string record = test::read_file(out);
        EXPECT_TRUE(test::same_bytes(record, expected));
        if (c.day_fails) {
            EXPECT_NE(run.err.find("kl8-export: 1 days failed: 2014/1/3\n"), std::string::npos)
                << run.err;
            // The failed day is fetched again by the next run, from a site that behaves, and
            // its lines are appended after those of the days around it.
            test::DrawSiteProcess healthy(
                {"--today", "2014-01-10", "--rows-per-day", std::to_string(c.rows)});
            ASSERT_TRUE(healthy.ok()) << healthy.error();
            const test::RunResult again = test::run_export(
                test::export_args("2014-01-02", "2014-01-04", healthy, out, CALM), dir.path());
            EXPECT_EQ(again.exit_code, 0) << again.err;
            EXPECT_TRUE(test::same_bytes(
                test::read_file(out),
                expected +
                    test::lines_of(served_draws(make_datetime(2014, 1, 3), SITE_TODAY, c.rows))));
        } else {
            EXPECT_EQ(run.err.find("days failed"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("without draw rows"), std::string::npos) << run.err;
        }

        // For the record of what each fault did.
        char line[512];
        std::snprintf(line, sizeof line, "%-56.56s exit %2d  %s  %6.2f s  lines %d of %d\n", c.why,
                      run.exit_code,
                      run.err.find("days failed: 2014/1/3") != std::string::npos ? "2014/1/3 named"
                                                                                 : "none named    ",
                      run.seconds, test::count_lines(record),
                      test::count_lines(expected) + (c.day_fails ? c.rows : 0));
        table << line;
    }
    std::cout << table.str();
    testing::Test::RecordProperty("faults", table.str());
}

// A site that takes the connection and then sends nothing, a header block or part of the page
// and nothing after it, or dribbles the page slower than the whole request may take, is as good
// as gone: three such days in a row end the run early, with the site (and the proxy the
// requests went through) and the cause named, and the next day is never asked for.
struct SilentCase {
    std::string fault;     // of 2014/1/3 to 2014/1/7 on the site; empty for none
    bool silent_proxy;     // every request goes through a proxy that stalls after its head
    std::size_t requests;  // to the silent peer
    const char* first_day_not_asked;
    int timeout_ms;  // --timeout
    const char* why;
};

// Runs 2014-01-02 to 2014-01-08 against the site with c.fault on 2014/1/3 to 2014/1/7.
void expect_silent_days_end_the_run(const SilentCase& c) {
    const int rows = 5;
    SCOPED_TRACE(c.why);
    test::TempDir dir("silent");
    std::string faults = "{";
    for (const char* day : {"2014/1/3", "2014/1/4", "2014/1/5", "2014/1/6", "2014/1/7"}) {
        if (c.fault.empty()) break;
        if (faults.size() > 1) faults += ", ";
        faults += std::string("\"") + day + "\": " + c.fault;
    }
    ASSERT_TRUE(test::write_file(dir / "faults.json", faults + "}"));
    test::DrawSiteProcess site({"--today", "2014-01-10", "--rows-per-day", std::to_string(rows),
                                "--faults", (dir / "faults.json").string(), "--log",
                                (dir / "requests.log").string()});
    ASSERT_TRUE(site.ok()) << site.error();
    std::optional<test::DrawSiteProcess> proxy;
    if (c.silent_proxy) {
        proxy.emplace(
            std::vector<std::string>{"--stall-every", "1", "--log", (dir / "proxy.log").string()});
        ASSERT_TRUE(proxy->ok()) << proxy->error();
    }
    const std::filesystem::path out = dir / "record.txt";
    std::vector<std::string> args =
        test::export_args("2014-01-02", "2014-01-08", site, out, c.timeout_ms);
    if (proxy) args.insert(args.end(), {"--proxy", proxy->host_port()});
    const test::RunResult run = test::run_export(args, dir.path());

    EXPECT_EQ(run.exit_code, 3) << run.err;
    const std::string peer =
        "the draw-list site " + site.host_port() +
        (proxy ? " (through the proxy " + proxy->host_port() + ")" : std::string());
    EXPECT_NE(run.err.find(peer + " did not answer on 3 days in a row (timed_out"),
              std::string::npos)
        << run.err;
    if (proxy) {
        EXPECT_EQ(test::read_file(out), "");
    } else {
        EXPECT_TRUE(test::same_bytes(
            test::read_file(out),
            test::lines_of(served_draws(make_datetime(2014, 1, 2), SITE_TODAY, rows))));
    }
    site.stop();
    if (proxy) proxy->stop();
    const std::vector<std::string> requests =
        test::read_request_log(dir / (proxy ? "proxy.log" : "requests.log"));
    EXPECT_EQ(requests.size(), c.requests);
    for (const std::string& request : requests) {
        EXPECT_EQ(request.find(c.first_day_not_asked), std::string::npos) << request;
    }
}

TEST(HostileSite, ThreeSilentDaysInARowEndTheRunEarly) {
    const SilentCase cases[] = {
        {R"({"mode": "silent"})", false, 1 + 3 * 3, "d=2014/1/6", IDLE,
         "the request read, never a byte back: day 2 once, days 3 to 5 three times each"},
        {R"({"mode": "stall"})", false, 1 + 3 * 3, "d=2014/1/6", IDLE,
         "a header block, then nothing: day 2 once, days 3 to 5 three times each"},
        {"", true, 3 * 3, "d=2014/1/5", IDLE,
         "a proxy that stalls after its header block: days 2 to 4 three times each"},
    };
    for (const SilentCase& c : cases) expect_silent_days_end_the_run(c);
}

// A stall after part of the page and a dribble count as silence too (a test of its own: each
// case waits out nine time-outs).
TEST(HostileSite, ThreeDaysThatStallAfterPartOfThePageEndTheRunEarly) {
    const SilentCase cases[] = {
        {R"({"mode": "stall", "bytes": 1000})", false, 1 + 3 * 3, "d=2014/1/6", IDLE,
         "part of the page, then nothing"},
        {R"({"mode": "dribble", "bytes": 1, "ms": 9000})", false, 1 + 3 * 3, "d=2014/1/6", IDLE,
         "a byte of the page, then nothing for longer than the idle time-out"},
        // The whole request may take ten idle time-outs (web/transfer_limits.h): 5 s here,
        // while the page at a byte every 50 ms would take minutes.
        {R"({"mode": "dribble", "bytes": 1, "ms": 50})", false, 1 + 3 * 3, "d=2014/1/6", 500,
         "a peer that dribbles the page within the idle time-out but never ends it"},
    };
    for (const SilentCase& c : cases) expect_silent_days_end_the_run(c);
}

// A site or proxy that makes every day useless in the same way ends the run early: the run
// names the peer, the days and what to do, and exits 3; the days after them are never asked
// for; and a plain run against the healthy site afterwards ends with a file that check finds
// complete.
TEST(HostileSite, ThreeDaysAlikeThatGiveNothingEndTheRunEarly) {
    struct Case {
        std::string fault;  // of 2014/1/3 to 2014/1/7 on the site; empty for none
        // Every request goes through a proxy that answers 407, given with these credentials
        // ("" for none); nullptr: no proxy.
        const char* proxy_credentials;
        // On standard error; {site} and {proxy} stand for their host:port.
        std::vector<std::string> words;
        int first_day_not_asked;  // of January 2014: neither it nor a later day is asked for
        int requests;  // to the peer that refused; -1: the day after the third may be asked
        const char* why;
    };
    const Case cases[] = {
        {R"({"mode": "crlf"})",
         nullptr,
         {"kl8-export: the pages of the draw-list site {site} held no draw row on 3 past days in "
          "a row (2014/1/3 2014/1/4 2014/1/5): the site's pages are no longer understood"},
         7,
         -1,
         "pages the row pattern finds nothing in, sent with status 200; the day after the third "
         "may have been asked for while the third was searched"},
        {R"({"mode": "status", "status": 503, "retry_after": 120})",
         nullptr,
         {"kl8-export: the draw-list site {site} answered HTTP 503 asking to come back after 120 "
          "s, later than this program waits, on 3 days in a row (2014/1/3 2014/1/4 2014/1/5); "
          "the harvest was stopped early: run it again later"},
         6,
         1 + 3,
         "503 with a Retry-After over the longest wait: each day asked once, not again sooner "
         "than asked"},
        {"",
         "",
         {"the proxy asks for authentication (HTTP 407) on 3 days",
          "kl8-export: the proxy {proxy} asked for authentication (HTTP 407) on 3 days in a row "
          "(2014/1/2 2014/1/3 2014/1/4); the harvest was stopped early",
          "kl8-export: the proxy wants a user name and password: give them in its address, --proxy "
          "USER:PASSWORD@HOST:PORT"},
         5,
         3 * 3,
         "a proxy that wants credentials it was not given"},
        {"",
         "kl8:s3cret-pw@",
         {"the proxy asks for authentication (HTTP 407) on 3 days",
          "kl8-export: the proxy kl8:***@{proxy} asked for authentication (HTTP 407) on 3 days in "
          "a row (2014/1/2 2014/1/3 2014/1/4); the harvest was stopped early",
          "kl8-export: the proxy wants a user name and password: give them in its address, --proxy "
          "USER:PASSWORD@HOST:PORT"},
         5,
         3 * 3,
         "a proxy that refuses the credentials given: named, its password hidden"},
    };
    const int rows = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("alike");
        std::string faults = "{";
        for (const char* day : {"2014/1/3", "2014/1/4", "2014/1/5", "2014/1/6", "2014/1/7"}) {
            if (c.fault.empty()) break;
            if (faults.size() > 1) faults += ", ";
            faults += std::string("\"") + day + "\": " + c.fault;
        }
        ASSERT_TRUE(test::write_file(dir / "faults.json", faults + "}"));
        const std::filesystem::path out = dir / "record.txt";
        {
            test::DrawSiteProcess site(
                {"--today", "2014-01-10", "--rows-per-day", std::to_string(rows), "--faults",
                 (dir / "faults.json").string(), "--log", (dir / "requests.log").string()});
            ASSERT_TRUE(site.ok()) << site.error();
            test::RawHttpServer proxy([](const test::ReceivedRequest&) {
                return test::Reply{test::http_reply("407 Proxy Authentication Required",
                                                    {"Proxy-Authenticate: Basic realm=\"kl8\""},
                                                    "<html>407</html>")};
            });
            std::vector<std::string> args =
                test::export_args("2014-01-02", "2014-01-08", site, out, CALM);
            const std::string proxy_host = "127.0.0.1:" + std::to_string(proxy.port());
            if (c.proxy_credentials) {
                args.insert(args.end(), {"--proxy", c.proxy_credentials + proxy_host});
            }
            const test::RunResult run = test::run_export(args, dir.path());

            EXPECT_EQ(run.exit_code, 3) << run.err;
            for (const std::string& words : c.words) {
                EXPECT_NE(run.err.find(replace_all(replace_all(words, "{site}", site.host_port()),
                                                   "{proxy}", proxy_host)),
                          std::string::npos)
                    << words << "\n"
                    << run.err;
            }
            EXPECT_EQ((run.out + run.err).find("s3cret-pw"), std::string::npos) << run.err;
            EXPECT_TRUE(test::same_bytes(
                test::read_file(out),
                c.proxy_credentials
                    ? ""
                    : test::lines_of(served_draws(make_datetime(2014, 1, 2), SITE_TODAY, rows))));
            site.stop();
            std::vector<std::string> requests;
            for (const test::ReceivedRequest& request : proxy.requests()) {
                requests.push_back(request.head);
            }
            if (!c.proxy_credentials) requests = test::read_request_log(dir / "requests.log");
            if (c.requests >= 0) {
                EXPECT_EQ(requests.size(), static_cast<std::size_t>(c.requests));
            }
            for (DateTime day = make_datetime(2014, 1, c.first_day_not_asked);
                 days_from_to(day, make_datetime(2014, 1, 8)) >= 0; day = add_days(day, 1)) {
                for (const std::string& request : requests) {
                    EXPECT_EQ(request.find("d=" + format_ymd(day).str() + " "), std::string::npos)
                        << request;
                }
            }
        }
        test::DrawSiteProcess healthy(
            {"--today", "2014-01-10", "--rows-per-day", std::to_string(rows)});
        ASSERT_TRUE(healthy.ok()) << healthy.error();
        // A plain run, without --from; but a file without lines would make it start at the
        // first draw day.
        std::vector<std::string> plain = {
            "--to",       "2014-01-08",    "--site", healthy.host_port(), "--out",
            out.string(), "--retry-delay", "20",     "--timeout",         std::to_string(CALM)};
        if (test::read_file(out).empty()) plain.insert(plain.end(), {"--from", "2014-01-02"});
        const test::RunResult again = test::run_export(plain, dir.path());
        EXPECT_EQ(again.exit_code, 0) << again.err;
        EXPECT_TRUE(test::same_bytes(
            test::read_file(out),
            record_text(make_datetime(2014, 1, 2), make_datetime(2014, 1, 8), SITE_TODAY, rows)));
        const test::RunResult check = test::run_export({"check", out.string()}, dir.path());
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
}

// A wait that a Retry-After asked for, within the longest the run waits, is said while the run
// waits, and the day is then tried again.
TEST(HostileSite, ALongRetryAfterIsSaidWhileTheRunWaits) {
    test::TempDir dir("wait");
    ASSERT_TRUE(test::write_file(
        dir / "faults.json",
        R"({"2014/1/3": {"mode": "fail_first", "count": 1, "status": 503, "retry_after": 6}})"));
    test::DrawSiteProcess site({"--today", "2014-01-10", "--rows-per-day", "5", "--faults",
                                (dir / "faults.json").string()});
    ASSERT_TRUE(site.ok()) << site.error();
    const std::filesystem::path out = dir / "record.txt";
    const test::RunResult run = test::run_export(
        test::export_args("2014-01-02", "2014-01-04", site, out, CALM), dir.path());

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("kl8-export: day 2014/1/3: the site asks to wait 6 s before the next "
                           "try; waiting\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(test::same_bytes(
        test::read_file(out),
        record_text(make_datetime(2014, 1, 2), make_datetime(2014, 1, 4), SITE_TODAY, 5)));
}

// Today and tomorrow may have no draws yet: pages without draw rows from today on do not count
// toward the days in a row that end a run, even after past days without draw rows.
TEST(HostileSite, DaysWithoutDrawRowsFromTodayOnDoNotEndTheRun) {
    const DateTime today = date_only(now_datetime());
    auto day = [&](int offset) { return format_ymd(add_days(today, offset)).str(); };
    test::TempDir dir("today");
    std::string faults = "{";
    for (int offset = -2; offset <= 1; ++offset) {
        if (faults.size() > 1) faults += ", ";
        faults += "\"" + day(offset) + "\": {\"mode\": \"crlf\"}";
    }
    ASSERT_TRUE(test::write_file(dir / "faults.json", faults + "}"));
    test::DrawSiteProcess site({"--rows-per-day", "5", "--faults", (dir / "faults.json").string(),
                                "--log", (dir / "requests.log").string()});
    ASSERT_TRUE(site.ok()) << site.error();

    const test::RunResult run = test::run_export(
        test::export_args(day(-3), day(1), site, dir / "record.txt", CALM), dir.path());

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("kl8-export: the pages of 2 days gave fewer draw rows than they say "
                           "they hold: " +
                           day(-2) + " " + day(-1) + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("stopped early"), std::string::npos) << run.err;
    site.stop();
    const std::vector<std::string> requests = test::read_request_log(dir / "requests.log");
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const std::string& request) {
        return request.find("d=" + day(1) + " ") != std::string::npos;
    })) << "tomorrow was asked for";
}

// A proxy given with a password that refuses every connection: the run names the proxy at its
// start and when it ends early, and the password in neither.
TEST(HostileSite, AProxysPasswordIsNeverPrinted) {
    DeadPort dead;
    ASSERT_GT(dead.port(), 0);
    test::TempDir dir("proxy");
    test::DrawSiteProcess site({"--today", "2014-01-10", "--rows-per-day", "5"});
    ASSERT_TRUE(site.ok()) << site.error();
    const std::string proxy = "127.0.0.1:" + std::to_string(dead.port());
    std::vector<std::string> args =
        test::export_args("2014-01-02", "2014-01-08", site, dir / "record.txt", CALM);
    args.insert(args.end(), {"--proxy", "http://kl8:s3cret-pw@" + proxy + "/"});

    const test::RunResult run = test::run_export(args, dir.path());

    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_EQ(run.err.find("s3cret-pw"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("s3cret-pw"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("through the proxy kl8:***@" + proxy + " (--proxy)"), std::string::npos)
        << run.err;
    EXPECT_NE(
        run.err.find("the draw-list site " + site.host_port() + " (through the proxy kl8:***@" +
                     proxy + ") could not be reached on 3 days in a row"),
        std::string::npos)
        << run.err;
}

// A compressing proxy answers with Content-Encoding although the request asked for none: gzip
// and deflate are decoded into the very page, and the request stays as it was (no
// Accept-Encoding line); an encoding that cannot be decoded fails the day and is named.
TEST(HostileSite, ContentEncodingsAreDecodedOrNamed) {
    struct Case {
        std::string fault;
        int exit_code;
        std::string cause;  // in the failure line of 2014/1/3; empty when the day is whole
        const char* why;
    };
    const Case cases[] = {
        {R"({"mode": "gzip"})", 0, "", "gzip is decoded"},
        {R"({"mode": "deflate"})", 0, "", "deflate (a zlib stream) is decoded"},
        {R"({"mode": "encoded"})", 3, R"(content encoding "br" cannot be decoded)",
         "brotli is not decoded: named"},
        {R"({"mode": "encoded", "encoding": "compress"})", 3,
         R"(content encoding "compress" cannot be decoded)", "compress is not decoded: named"},
        {R"({"mode": "encoded", "encoding": "x-squash"})", 3,
         R"(content encoding "x-squash" cannot be decoded)", "an unknown encoding: named"},
    };
    const int rows = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("encoding");
        ASSERT_TRUE(test::write_file(dir / "faults.json", "{\"2014/1/3\": " + c.fault + "}"));
        test::DrawSiteProcess site({"--today", "2014-01-10", "--rows-per-day", std::to_string(rows),
                                    "--faults", (dir / "faults.json").string(), "--log",
                                    (dir / "requests.log").string()});
        ASSERT_TRUE(site.ok()) << site.error();
        const std::filesystem::path out = dir / "record.txt";
        const test::RunResult run = test::run_export(
            test::export_args("2014-01-02", "2014-01-04", site, out, CALM), dir.path());

        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        const std::string day3 =
            c.cause.empty()
                ? test::lines_of(served_draws(make_datetime(2014, 1, 3), SITE_TODAY, rows))
                : "";
        EXPECT_TRUE(test::same_bytes(
            test::read_file(out),
            test::lines_of(served_draws(make_datetime(2014, 1, 2), SITE_TODAY, rows)) + day3 +
                test::lines_of(served_draws(make_datetime(2014, 1, 4), SITE_TODAY, rows))));
        if (c.cause.empty()) {
            EXPECT_EQ(run.err.find("days failed"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find("day 2014/1/3 failed"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("kl8-export: 1 days failed: 2014/1/3\n"), std::string::npos)
                << run.err;
        }
        site.stop();
        const std::vector<std::string> requests = test::read_request_log(dir / "requests.log");
        EXPECT_GE(requests.size(), 3u);
        for (const std::string& request : requests) {
            EXPECT_EQ(ascii_lower(request).find("accept-encoding"), std::string::npos) << request;
        }
    }
}

// The row pattern's groups are "(.*)" up to "</span>" and a line end: on a 10 MiB line of
// "</span>" and "<span class="ball_1">" pieces that never ends in "</span>", every position of
// the line is tried in turn. The search must end, and the broken row must cost no more than
// itself: the day's real rows after it are still found.
TEST(HostileSite, PathologicalLineBeforeTheRowsLosesNoRows) {
    const int rows = 5;
    test::TempDir dir("spans");
    ASSERT_TRUE(
        test::write_file(dir / "faults.json", R"({"2014/1/3": {"mode": "spans_line", "mb": 10}})"));
    test::DrawSiteProcess site({"--today", "2014-01-10", "--rows-per-day", std::to_string(rows),
                                "--faults", (dir / "faults.json").string()});
    ASSERT_TRUE(site.ok()) << site.error();
    const std::filesystem::path out = dir / "record.txt";
    const test::RunResult run = test::run_export(
        test::export_args("2014-01-02", "2014-01-04", site, out, CALM), dir.path());
    std::cout << "a 10 MiB line of span pieces: exit " << run.exit_code << " after " << run.seconds
              << " s\n";
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(test::same_bytes(
        test::read_file(out),
        record_text(make_datetime(2014, 1, 2), make_datetime(2014, 1, 4), SITE_TODAY, rows)));
    EXPECT_EQ(run.err.find("without draw rows"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kl8
