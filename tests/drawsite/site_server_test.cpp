// kl8-drawsite as a process on a loopback port, fetched with libcurl.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/drawsite/row_reference.h"
#include "tests/support/child_process.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"
#include "tools/drawsite/draw_data.h"
#include "tools/drawsite/fault_plan.h"

namespace kl8 {
namespace {

using test::DrawSiteProcess;
using test::Fields;

// Collects what one transfer produced. The info fields are read after curl_easy_perform even when
// it fails, so a timed-out transfer still reports the status and headers that did arrive, and
// status stays 0 when no status line was parsed.
struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;  // every header block received, as sent
    // CURLINFO_NUM_CONNECTS: the number of fresh connections libcurl opened for this transfer, 0
    // when it reused a cached one; the keep-alive test sums these.
    long new_connections = 0;
    std::string effective_url;
};

// Defaults are a 60 s limit, no redirects followed and the body kept as sent. Tests fill this with
// designated initializers such as {.follow = true, .max_redirects = 5}, which must keep the
// declaration order below.
struct FetchSettings {
    long timeout_ms = 60000;
    bool follow = false;
    // Only matters with follow set: with 5, libcurl follows five redirects and fails with
    // CURLE_TOO_MANY_REDIRECTS when a sixth arrives.
    long max_redirects = 5;
    bool decode = false;  // ask for and decode every content encoding libcurl knows
};

// Deleter so the unique_ptr in Client releases the easy handle with curl_easy_cleanup instead of
// delete.
struct EasyCleanup {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// One easy handle: its requests reuse one connection while the server keeps it alive.
class Client {
   public:
    // The handle lives as long as the Client, and libcurl keeps its connection cache in the
    // handle, so later get calls can reuse the same socket.
    Client() : curl_(curl_easy_init()) {}

    // Sets every option on each call, so the settings of an earlier get never carry over to this
    // one; body and header bytes go to this call's own Reply through append, and the result code,
    // status, connection count and final URL are read back afterwards.
    Reply get(const std::string& url, const FetchSettings& settings = {}) {
        Reply reply;
        CURL* c = curl_.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &append);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &append);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.headers);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.timeout_ms);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, settings.follow ? 1L : 0L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, settings.max_redirects);
        // Keeps libcurl from using signals to enforce the timeout, which is unsafe in a process
        // that runs other threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // An empty string makes libcurl advertise every encoding it supports and decode the body;
        // nullptr turns that off, so a gzip or x-squash body arrives exactly as the site sent it.
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, settings.decode ? "" : nullptr);
        reply.code = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
        curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &reply.new_connections);
        char* effective = nullptr;
        // The URL of the last request made, which differs from url after followed redirects; the
        // handle owns the char buffer, so it is copied into the Reply before the next call can
        // overwrite it.
        curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective != nullptr) reply.effective_url = effective;
        return reply;
    }

   private:
    // Serves as both write and header callback. Returning size * count tells libcurl every byte
    // was taken; any other value would abort the transfer. The header callback gets each header
    // line with its CRLF, status lines included, for every response in a redirect chain.
    static size_t append(char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }
    std::unique_ptr<CURL, EasyCleanup> curl_;
};

// A fresh Client per call: each fetch opens its own connection and shares no handle state with any
// other fetch.
Reply fetch(const std::string& url, const FetchSettings& settings = {}) {
    return Client().get(url, settings);
}

// Counts occurrences of sought, overlapping ones included, because the search resumes one byte
// past each match: "aaa" with "aa" gives 2.
int count_of(const std::string& text, std::string_view sought) {
    int n = 0;
    for (std::size_t at = text.find(sought); at != std::string::npos;
         at = text.find(sought, at + 1))
        ++n;
    return n;
}

// Projects rows onto their fields, keeping order, so expected rows compare directly with
// RowMatcher::match_all results.
std::vector<Fields> fields_of(const std::vector<DrawRow>& rows) {
    std::vector<Fields> out;
    for (const DrawRow& r : rows) out.push_back(r.fields);
    return out;
}

// Must agree with the --today 2024-01-10 given to the suite's site; normal_page uses it to decide
// how many draws a day has.
const DateTime TODAY = make_datetime(2024, 1, 10);

// One site for the suite, every fault on a day of its own.
class DrawSiteTest : public ::testing::Test {
   protected:
    // Runs once for the suite: initializes libcurl, writes the fault plan keyed by day text, then
    // starts one site with that plan and a request log. Each fault sits on a day no other fault
    // uses, so days outside the plan (such as 2020/2/29) serve the normal page. An ASSERT here
    // only leaves this function; SetUp checks again.
    static void SetUpTestSuite() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        dir_ = new test::TempDir("kl8-drawsite");
        ASSERT_TRUE(test::write_file(dir_->path() / "faults.json", R"({
            "2024/1/1": {"mode": "status", "status": 500},
            "2024/1/2": {"mode": "status", "status": 503, "retry_after": 7},
            "2024/1/3": {"mode": "fail_first", "count": 2, "status": 503, "retry_after": 1},
            "2024/1/4": {"mode": "empty"},
            "2024/1/5": {"mode": "close"},
            "2024/1/6": {"mode": "delay", "ms": 5000},
            "2024/1/7": {"mode": "delay", "ms": 200},
            "2024/1/8": {"mode": "crlf"},
            "2024/1/9": {"mode": "extra_space"},
            "2023/12/1": {"mode": "zero_byte"},
            "2023/12/2": {"mode": "upper_case"},
            "2023/12/3": {"mode": "comma"},
            "2023/12/4": {"mode": "redirect"},
            "2023/12/5": {"mode": "redirect", "status": 301, "location": "/elsewhere?x=1"},
            "2023/12/6": {"mode": "redirect_loop"},
            "2023/12/7": {"mode": "set_cookie"},
            "2023/12/8": {"mode": "set_cookie", "cookies": ["a=1; path=/", "b=2"]},
            "2023/12/9": {"mode": "big_headers"},
            "2023/12/10": {"mode": "big_cookie", "bytes": 50000},
            "2023/12/11": {"mode": "stall"},
            "2023/12/12": {"mode": "dribble", "bytes": 8192, "ms": 1},
            "2023/12/13": {"mode": "dribble", "bytes": 1, "ms": 50},
            "2023/12/14": {"mode": "truncated", "bytes": 1000},
            "2023/12/15": {"mode": "huge_page", "mb": 2},
            "2023/12/16": {"mode": "status", "status": 404},
            "2023/11/20": {"mode": "malformed_status"},
            "2023/11/21": {"mode": "malformed_status", "line": "HTTP/1.1 200 Fine"},
            "2023/11/22": {"mode": "spans_line", "mb": 1},
            "2023/11/23": {"mode": "unframed"},
            "2023/11/24": {"mode": "unframed", "bytes": 100000000},
            "2023/11/25": {"mode": "chunk_cut", "bytes": 10000},
            "2023/11/26": {"mode": "gzip"},
            "2023/11/27": {"mode": "deflate"},
            "2023/11/28": {"mode": "encoded", "encoding": "x-squash"},
            "2023/11/29": {"mode": "silent"}
        })"));
        // Started only after faults.json is written, because the process is handed the path at
        // start-up and a missing or bad fault file makes it exit 2 (see BadArgumentsExitTwo).
        site_ = new DrawSiteProcess({"--today", "2024-01-10", "--faults",
                                     (dir_->path() / "faults.json").string(), "--log",
                                     (dir_->path() / "requests.log").string()});
        // error() carries the reason the process did not come up, printed with the failure.
        ASSERT_TRUE(site_->ok()) << site_->error();
    }
    // The site goes before the directory that holds its fault file and log; the pointers are
    // cleared so SetUp sees a null site rather than a freed one.
    static void TearDownTestSuite() {
        delete site_;
        delete dir_;
        site_ = nullptr;
        dir_ = nullptr;
    }
    // If suite setup failed part way, site_ is null or not serving, and every test stops here
    // instead of dereferencing it.
    void SetUp() override { ASSERT_TRUE(site_ != nullptr && site_->ok()); }

    // Address of the day page on the suite's site; day is any day text the site accepts.
    static std::string url(std::string_view day) { return site_->day_url(day); }
    // The page the site serves for day with no fault applied: TODAY and the default row count
    // decide which draws appear, so days after TODAY render with no rows.
    static std::string normal_page(DateTime day) {
        return render_page(day, served_draws(day, TODAY, DEFAULT_ROWS_PER_DAY));
    }

    // Raw static pointers because googletest suite setup is static; they are created in
    // SetUpTestSuite and freed in TearDownTestSuite.
    static test::TempDir* dir_;
    static DrawSiteProcess* site_;
};

test::TempDir* DrawSiteTest::dir_ = nullptr;
DrawSiteProcess* DrawSiteTest::site_ = nullptr;

// A day outside the fault plan: the body must match the generated page exactly, be sent as GBK
// HTML, and contain each row's table markup in order.
TEST_F(DrawSiteTest, PageIsTheGeneratedDayByteForByte) {
    const Reply r = fetch(url("2020/2/29"));
    ASSERT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, normal_page(make_datetime(2020, 2, 29)));
    EXPECT_NE(r.headers.find("Content-Type: text/html; charset=GBK"), std::string::npos);
    // Each of the 179 rows in the pattern's exact markup, in order.
    const auto rows = draws_of_day(make_datetime(2020, 2, 29), 179);
    // Each search starts one byte past the previous match, so the rows must appear in draw order
    // at distinct positions; an out-of-order row fails with its first field printed.
    std::size_t at = 0;
    for (const DrawRow& row : rows) {
        const std::size_t found = r.body.find(test::row_from_table(row.fields), at);
        ASSERT_NE(found, std::string::npos) << row.fields[0];
        at = found + 1;
    }
    // The row pattern must read back exactly the fields that were rendered, no more and no fewer.
    EXPECT_EQ(test::RowMatcher().match_all(r.body), fields_of(rows));
}

// A second site with only --today set, without faults or log, must serve the same bytes as the
// suite's site for days the plan leaves alone, so a page depends only on the day and --today.
TEST_F(DrawSiteTest, TwoServersServeTheSameBytes) {
    DrawSiteProcess other({"--today", "2024-01-10"});
    ASSERT_TRUE(other.ok()) << other.error();
    for (const char* day : {"2010/9/3", "2016/6/6", "2024/1/10"}) {
        SCOPED_TRACE(day);
        const Reply a = fetch(url(day));
        const Reply b = fetch(other.day_url(day));
        ASSERT_EQ(a.code, CURLE_OK);
        ASSERT_EQ(b.code, CURLE_OK);
        EXPECT_EQ(a.body, b.body);
        EXPECT_EQ(test::RowMatcher().match_all(a.body).size(), 179u);
    }
    // stop() returns the process's exit status; 0 means a clean shutdown.
    EXPECT_EQ(other.stop(), 0);
}

TEST_F(DrawSiteTest, DayTextsAndRowlessDays) {
    // Reference body for the day, used to show that every accepted spelling yields the same page.
    const std::string jan5_2019 = fetch(url("2019/1/5")).body;
    struct Case {
        std::string query;  // after "?"
        long status;
        std::size_t rows;
        const char* why;
    };
    // Days before 2010/9/3 or after --today are still 200 pages, only without rows; text that is
    // no date, or a query without d, gets 400. Even the 400 answers carry a body.
    const Case cases[] = {
        {"d=2019/1/5", 200, 179, "format_ymd's form"},
        {"d=2019/01/05", 200, 179, "leading zeros"},
        {"d=2019-01-05", 200, 179, "dashes"},
        {"d=2019%2F1%2F5", 200, 179, "percent-encoded slashes"},
        {"d=2010/9/3", 200, 179, "the first day"},
        {"d=2010/9/2", 200, 0, "before the first day"},
        {"d=1990/1/1", 200, 0, "long before"},
        {"d=2024/1/10", 200, 179, "--today itself is full"},
        {"d=2024/1/11", 200, 0, "after --today"},
        {"d=2099/1/1", 200, 0, "far after"},
        {"d=2019/2/30", 400, 0, "not a date"},
        {"d=abc", 400, 0, "not a day"},
        {"d=", 400, 0, "empty"},
        {"x=2019/1/5", 400, 0, "no d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The query is built by hand because url() only takes a day text, and some cases test a
        // missing or different parameter.
        const Reply r = fetch("http://" + site_->host_port() + "/lottery/draw/list/543?" + c.query);
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.body.empty());
        EXPECT_EQ(test::RowMatcher().match_all(r.body).size(), c.rows);
        // Only the full 2019 cases are compared with jan5_2019; the other full cases are different
        // days with pages of their own.
        if (c.rows == 179 && c.query.find("2019") != std::string::npos) {
            EXPECT_EQ(r.body, jan5_2019);
        }
    }
    // Another list number on the same path gets 404 without any rows.
    const Reply other = fetch("http://" + site_->host_port() + "/lottery/draw/list/544?d=2019/1/5");
    EXPECT_EQ(other.status, 404);
    EXPECT_TRUE(test::RowMatcher().match_all(other.body).empty());
}

// Thirty requests on one Client cycle through 2018/3/1 to 2018/3/28 (i = 28 gives day 1 again);
// the sum of fresh connections must be 1, from the opening request alone.
TEST_F(DrawSiteTest, KeepAliveServesManyRequestsOnOneConnection) {
    Client client;
    long connections = 0;
    for (int i = 0; i < 30; ++i) {
        const Reply r = client.get(url("2018/3/" + std::to_string(1 + i % 28)));
        ASSERT_EQ(r.code, CURLE_OK);
        ASSERT_EQ(r.status, 200);
        connections += r.new_connections;
    }
    EXPECT_EQ(connections, 1);
}

// Each status fault answers with its status and no rows; Retry-After appears exactly when the plan
// set retry_after, with the value given.
TEST_F(DrawSiteTest, StatusFaults) {
    struct Case {
        const char* day;
        long status;
        const char* retry_after;
        const char* why;
    };
    const Case cases[] = {
        {"2024/1/1", 500, nullptr, "500"},
        {"2024/1/2", 503, "Retry-After: 7", "503 with the given Retry-After"},
        {"2023/12/16", 404, nullptr, "any status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Reply r = fetch(url(c.day));
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(test::RowMatcher().match_all(r.body).empty());
        EXPECT_EQ(r.headers.find("Retry-After") != std::string::npos, c.retry_after != nullptr);
        if (c.retry_after) {
            EXPECT_NE(r.headers.find(c.retry_after), std::string::npos);
        }
    }
}

// The count of 2 is consumed by requests to this day on the shared site, so no other test may
// fetch 2024/1/3. The third request spells the day with dashes and still gets the page, so the
// count is kept per day, not per request text.
TEST_F(DrawSiteTest, FailFirstFailsOnlyTheFirstRequests) {
    Client client;
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const Reply r = client.get(url("2024/1/3"));
        EXPECT_EQ(r.status, 503);
        EXPECT_NE(r.headers.find("Retry-After: 1\r\n"), std::string::npos);
    }
    const Reply ok = client.get(url("2024-01-03"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, normal_page(make_datetime(2024, 1, 3)));
}

// The empty fault answers 200 with an explicit zero length rather than closing the connection.
TEST_F(DrawSiteTest, EmptyBody) {
    const Reply r = fetch(url("2024/1/4"));
    ASSERT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());
    EXPECT_NE(r.headers.find("Content-Length: 0\r\n"), std::string::npos);
}

// The site closes the connection without sending a byte, which libcurl reports as
// CURLE_GOT_NOTHING, and no header reaches the callback.
TEST_F(DrawSiteTest, CloseWithoutAnswer) {
    const Reply r = fetch(url("2024/1/5"));
    EXPECT_EQ(r.code, CURLE_GOT_NOTHING);
    EXPECT_TRUE(r.headers.empty());
    EXPECT_EQ(fetch(url("2024/1/6"), {.timeout_ms = 1}).code, CURLE_OPERATION_TIMEDOUT)
        << "the site still answers others";
}

TEST_F(DrawSiteTest, DelayHoldsTheAnswerBack) {
    // The site waits 5 s before this answer: a client that gives up after 200 ms gets none.
    const Reply early = fetch(url("2024/1/6"), {.timeout_ms = 200});
    EXPECT_EQ(early.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_TRUE(early.headers.empty());
    // The 200 ms delay falls well inside the default 60 s limit, so the full normal page arrives.
    const Reply late = fetch(url("2024/1/7"));
    ASSERT_EQ(late.code, CURLE_OK);
    EXPECT_EQ(late.body, normal_page(make_datetime(2024, 1, 7)));
}

// Each block fetches one page variant and checks how many rows the shared row pattern still finds
// in it.
TEST_F(DrawSiteTest, PageVariants) {
    const test::RowMatcher matcher;
    {
        SCOPED_TRACE("CR LF");
        const Reply r = fetch(url("2024/1/8"));
        EXPECT_EQ(r.status, 200);
        // Equal counts mean every LF is preceded by CR, so all line breaks are CRLF; the pattern
        // then finds no row, so it expects LF-only markup.
        EXPECT_EQ(count_of(r.body, "\r\n"), count_of(r.body, "\n"));
        EXPECT_TRUE(matcher.match_all(r.body).empty());
    }
    {
        SCOPED_TRACE("one extra space in row 1");
        const Reply r = fetch(url("2024/1/9"));
        // The pattern misses only row 1, so the expected list is every row from index 1 onward.
        const auto all = fields_of(draws_of_day(make_datetime(2024, 1, 9), 179));
        EXPECT_EQ(matcher.match_all(r.body), std::vector<Fields>(all.begin() + 1, all.end()));
    }
    {
        SCOPED_TRACE("a zero byte after row 3");
        const Reply r = fetch(url("2023/12/1"));
        // std::string keeps the embedded NUL: the three rows before it match on their own, and the
        // whole body still gives all 179, so matching does not stop at the zero byte.
        const std::size_t zero = r.body.find('\0');
        ASSERT_NE(zero, std::string::npos);
        EXPECT_EQ(matcher.match_all(r.body.substr(0, zero)).size(), 3u);
        EXPECT_EQ(matcher.match_all(r.body).size(), 179u);
    }
    {
        SCOPED_TRACE("upper-case tags");
        const Reply r = fetch(url("2023/12/2"));
        // With upper-case tags the pattern still finds every row, so it matches tag and attribute
        // names without regard to case.
        EXPECT_NE(r.body.find("<SPAN CLASS=\"BALL_1\">"), std::string::npos);
        EXPECT_EQ(matcher.match_all(r.body),
                  fields_of(draws_of_day(make_datetime(2023, 12, 2), 179)));
    }
    {
        SCOPED_TRACE("a comma in field 2");
        const auto found = matcher.match_all(fetch(url("2023/12/3")).body);
        ASSERT_EQ(found.size(), 179u);
        // Index 178 is the 179th and last row; its second field must keep the comma as part of the
        // value.
        EXPECT_EQ(found[178][1], "2023-12-03,23:55");
    }
}

TEST_F(DrawSiteTest, Redirects) {
    {
        SCOPED_TRACE("to another path that serves the day");
        // Without follow, the 302 and its relative Location reach the client unchanged.
        const Reply hop = fetch(url("2023/12/4"));
        EXPECT_EQ(hop.status, 302);
        EXPECT_NE(hop.headers.find("Location: /redirected/lottery/draw/list/543?d=2023/12/4\r\n"),
                  std::string::npos);
        // With follow, libcurl resolves the relative Location against the request URL; the site
        // serves the day under /redirected/ too, and the effective URL shows the hop was taken.
        const Reply r = fetch(url("2023/12/4"), {.follow = true});
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, normal_page(make_datetime(2023, 12, 4)));
        EXPECT_NE(r.effective_url.find("/redirected/"), std::string::npos);
    }
    {
        SCOPED_TRACE("to a given location and status");
        const Reply r = fetch(url("2023/12/5"));
        EXPECT_EQ(r.status, 301);
        EXPECT_NE(r.headers.find("Location: /elsewhere?x=1\r\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("a loop");
        // Each hop answers another 302; with a limit of 5, libcurl follows five and fails on the
        // sixth, having seen six 302 status lines.
        const Reply r = fetch(url("2023/12/6"), {.follow = true, .max_redirects = 5});
        EXPECT_EQ(r.code, CURLE_TOO_MANY_REDIRECTS);
        EXPECT_EQ(count_of(r.headers, "HTTP/1.1 302"), 6);
    }
}

TEST_F(DrawSiteTest, HeaderFaults) {
    {
        SCOPED_TRACE("default cookies");
        const Reply r = fetch(url("2023/12/7"));
        // Without a cookie list the fault sends exactly two Set-Cookie headers and the page is
        // unchanged.
        EXPECT_EQ(count_of(r.headers, "Set-Cookie: "), 2);
        EXPECT_EQ(r.body, normal_page(make_datetime(2023, 12, 7)));
    }
    {
        SCOPED_TRACE("given cookies, as given");
        const Reply r = fetch(url("2023/12/8"));
        EXPECT_NE(r.headers.find("Set-Cookie: a=1; path=/\r\n"), std::string::npos);
        EXPECT_NE(r.headers.find("Set-Cookie: b=2\r\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("a header block over 6000 bytes");
        const Reply r = fetch(url("2023/12/9"));
        ASSERT_EQ(r.code, CURLE_OK);
        // A header block over 6000 bytes must still leave the body intact.
        EXPECT_GT(r.headers.size(), 6000u);
        EXPECT_EQ(r.body, normal_page(make_datetime(2023, 12, 9)));
    }
    {
        SCOPED_TRACE("a big cookie");
        const Reply r = fetch(url("2023/12/10"));
        ASSERT_EQ(r.code, CURLE_OK);
        // One Set-Cookie line carrying 50000 bytes of value must arrive whole, followed by the
        // normal page.
        EXPECT_NE(r.headers.find("Set-Cookie: big=" + std::string(50000, 'x') + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(r.body, normal_page(make_datetime(2023, 12, 10)));
    }
}

TEST_F(DrawSiteTest, StallSendsHeadersThenNothing) {
    // Long enough for the headers to arrive under a sanitizer on a loaded machine, short enough
    // to keep the test quick.
    const Reply r = fetch(url("2023/12/11"), {.timeout_ms = 10000});
    EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
    // The status comes from the header block, which arrived before the timeout; the body never
    // does.
    EXPECT_EQ(r.status, 200);
    // Content-Length announces the full normal page, yet no body byte follows.
    EXPECT_NE(r.headers.find("Content-Length: " +
                             std::to_string(normal_page(make_datetime(2023, 12, 11)).size())),
              std::string::npos);
    EXPECT_TRUE(r.body.empty());
}

TEST_F(DrawSiteTest, FramingAndEncodingFaults) {
    struct Case {
        const char* day;
        FetchSettings settings;
        CURLcode code;
        std::size_t body_bytes;  // of the normal page; npos: all of it
        std::vector<std::string> in_head;
        std::vector<std::string> not_in_head;
        const char* why;
    };
    // substr(0, npos) is the whole string, so all means the body equals the full page.
    const std::size_t all = std::string::npos;
    // Half the size of 2023/11/23's page, rounded down: a 10001-byte page gives 5000.
    const std::size_t half = normal_page(make_datetime(2023, 11, 23)).size() / 2;
    const Case cases[] = {
        {"2023/11/23",
         {},
         CURLE_OK,
         half,
         {"Connection: close"},
         {"Content-Length", "Transfer-Encoding"},
         "half the page, framed by the close alone"},
        {"2023/11/24",
         {},
         CURLE_OK,
         all,
         {"Connection: close"},
         {"Content-Length", "Transfer-Encoding"},
         "the whole page, framed by the close alone"},
        {"2023/11/25",
         {},
         CURLE_PARTIAL_FILE,
         10000,
         {"Transfer-Encoding: chunked"},
         {"Content-Length"},
         "chunked, closed before the last chunk"},
        {"2023/11/26",
         {.decode = true},
         CURLE_OK,
         all,
         {"Content-Encoding: gzip"},
         {},
         "gzip: decoded, the very page"},
        {"2023/11/27",
         {.decode = true},
         CURLE_OK,
         all,
         {"Content-Encoding: deflate"},
         {},
         "deflate: decoded, the very page"},
        {"2023/11/28",
         {},
         CURLE_OK,
         all,
         {"Content-Encoding: x-squash"},
         {},
         "the page as it is under another encoding's name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Reply r = fetch(url(c.day), c.settings);
        // Every case day is a slash day text that parse_day_text must accept, since the result is
        // dereferenced unchecked.
        const std::string page = normal_page(*parse_day_text(c.day));
        EXPECT_EQ(r.code, c.code) << curl_easy_strerror(r.code);
        EXPECT_EQ(r.status, 200);
        // Without Content-Length or chunking, the end of the body is the close, so libcurl reports
        // CURLE_OK for both the half page and the whole one; the cut chunked body gives
        // CURLE_PARTIAL_FILE after 10000 bytes. With decode off, the x-squash body is the plain
        // page.
        EXPECT_EQ(r.body, page.substr(0, c.body_bytes));
        for (const std::string& line : c.in_head) {
            EXPECT_NE(r.headers.find(line), std::string::npos) << r.headers;
        }
        for (const std::string& name : c.not_in_head) {
            EXPECT_EQ(r.headers.find(name), std::string::npos) << r.headers;
        }
    }
}

TEST_F(DrawSiteTest, SilentReadsTheRequestAndSendsNothing) {
    // As long as the stall's wait: nothing at all may come in it.
    const Reply r = fetch(url("2023/11/29"), {.timeout_ms = 10000});
    // No status line came, so libcurl leaves the response code at 0 and the header callback never
    // ran.
    EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.headers, "");
    // The request was read: it shows in the log (written as it is read; the bound is a hang
    // guard).
    const auto logged = [] {
        const std::vector<std::string> log = test::read_request_log(dir_->path() / "requests.log");
        return std::any_of(log.begin(), log.end(), [](const std::string& request) {
            return request.find("d=2023/11/29") != std::string::npos;
        });
    };
    // Polls every 10 ms until the request for this day shows up in the log, for at most one
    // minute.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!logged() && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(logged());
}

TEST_F(DrawSiteTest, DribbleSendsThePageSlowly) {
    // 8192 bytes per 1 ms step finishes well within the default limit, and the pieces add up to
    // the normal page.
    const Reply whole = fetch(url("2023/12/12"));
    ASSERT_EQ(whole.code, CURLE_OK);
    EXPECT_EQ(whole.body, normal_page(make_datetime(2023, 12, 12)));
    // One byte every 50 ms at the most: the headers are in long before the client gives up on
    // any machine, and at most 100 bytes of the page, far from the whole page.
    const Reply cut = fetch(url("2023/12/13"), {.timeout_ms = 5000});
    EXPECT_EQ(cut.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(cut.status, 200);
    // 5000 ms at one byte per 50 ms allows at most about 100 body bytes; 1000 leaves slack for
    // timing.
    EXPECT_LT(cut.body.size(), 1000u);
}

// The site announces the full page length but sends 1000 bytes and closes, so libcurl reports
// CURLE_PARTIAL_FILE with exactly those bytes kept.
TEST_F(DrawSiteTest, TruncatedBodyIsShorterThanItsLength) {
    const Reply r = fetch(url("2023/12/14"));
    EXPECT_EQ(r.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(r.body, normal_page(make_datetime(2023, 12, 14)).substr(0, 1000));
}

TEST_F(DrawSiteTest, HugePageStillHoldsTheRows) {
    const Reply r = fetch(url("2023/12/15"));
    ASSERT_EQ(r.code, CURLE_OK);
    // 2u << 20 is 2097152 bytes (2 MiB); the body must lie between 2096128 and that, and the
    // padding must leave the rows as they are.
    EXPECT_LE(r.body.size(), 2u << 20);
    EXPECT_GT(r.body.size(), (2u << 20) - 1024);
    EXPECT_EQ(test::RowMatcher().match_all(r.body),
              fields_of(draws_of_day(make_datetime(2023, 12, 15), 179)));
}

// Sends a GET for target over a plain socket and reads until the server closes.
std::string raw_get(int port, const std::string& target) {
    // Socket or connect failure yields an empty answer; the descriptor is closed on every path
    // past socket().
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // HTTP/1.1 keeps the connection open by default, so reading until close only ends because
        // these answers carry Connection: close.
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
        // MSG_NOSIGNAL turns a write to a closed socket into an error return instead of SIGPIPE
        // ending the test process.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buf[16384];
            // Reads until recv returns 0 (the server closed) or -1 (an error), keeping whatever
            // arrived.
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, n);
        }
    }
    ::close(fd);
    return answer;
}

// libcurl rejects these status lines, so the answer is read over a plain socket and compared byte
// for byte with the expected head and page.
TEST_F(DrawSiteTest, MalformedStatusLineThenTheAnswer) {
    struct Case {
        const char* day;
        std::string status_line;
        const char* why;
    };
    const Case cases[] = {
        {"2023/11/20", "HTTP/1.1 OK", "the default line, without a status code"},
        {"2023/11/21", "HTTP/1.1 200 Fine", "the line given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::optional<DateTime> day = parse_day_text(c.day);
        ASSERT_TRUE(day);
        const std::string page = normal_page(*day);
        EXPECT_EQ(raw_get(site_->port(), std::string("/lottery/draw/list/543?d=") + c.day),
                  c.status_line + "\r\nContent-Type: text/html; charset=GBK\r\nContent-Length: " +
                      std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    }
    // The default line has no status code; libcurl does not accept it as an HTTP answer.
    EXPECT_NE(fetch(url("2023/11/20")).code, CURLE_OK) << "libcurl takes it for no HTTP answer";
}

TEST_F(DrawSiteTest, SpansLineBreaksOffARowBeforeTheRows) {
    const DateTime day = make_datetime(2023, 11, 22);
    const Reply r = fetch(url("2023/11/22"));
    ASSERT_EQ(r.code, CURLE_OK);
    // The rows of the normal page must still all be found despite the inserted line.
    const std::vector<DrawRow> rows = served_draws(day, TODAY, DEFAULT_ROWS_PER_DAY);
    EXPECT_EQ(test::RowMatcher().match_all(r.body), fields_of(rows));

    // The normal page around the insert, the insert right before the first row.
    const std::string normal = normal_page(day);
    const std::string first_row = render_row(rows.front());
    // Where the first row begins in the normal page; the insert must sit exactly there.
    const std::size_t at = normal.find(first_row);
    ASSERT_NE(at, std::string::npos);
    ASSERT_GT(r.body.size(), normal.size());
    // Everything before at and everything after at + inserted must equal the normal page, which
    // pins the insert to that spot and fixes its length.
    const std::size_t inserted = r.body.size() - normal.size();
    EXPECT_EQ(r.body.substr(0, at), normal.substr(0, at));
    EXPECT_EQ(r.body.substr(at + inserted), normal.substr(at));

    // The insert: the first row's markup up to its first ball_1 span, then the pieces.
    const std::string open_span = "<span class=\"ball_1\">";
    const std::string insert = r.body.substr(at, inserted);
    // Offset just past the row's opening ball_1 span: the span tag is 21 bytes, so a tag found at
    // offset 40 gives cell 61.
    const std::size_t cell = first_row.find(open_span) + open_span.size();
    EXPECT_EQ(insert.substr(0, cell), first_row.substr(0, cell));
    const std::string line = insert.substr(cell);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The insert holds at least 1 MiB (1048576 bytes) of span markup on one line and stays under 1
    // MiB plus 64.
    EXPECT_GE(line.size() + open_span.size(), 1u << 20);
    EXPECT_LT(line.size(), (1u << 20) + 64);
    // Each piece is 28 bytes, "</span>" plus the 21-byte open tag; the line must be whole pieces,
    // with no remainder and nothing else.
    const std::string piece = "</span>" + open_span;
    ASSERT_EQ(line.size() % piece.size(), 0u);
    for (std::size_t i = 0; i < line.size(); i += piece.size()) {
        ASSERT_EQ(line.compare(i, piece.size(), piece), 0) << "at " << i;
    }
}

TEST_F(DrawSiteTest, LogHoldsEachRequestAsReceived) {
    Client client;
    ASSERT_EQ(client.get(url("2017/7/7")).code, CURLE_OK);
    // A separate handle sends extra headers and a browser User-Agent, so the log can be checked
    // against a request that differs from libcurl's default.
    CURL* raw = curl_easy_init();
    struct curl_slist* headers = curl_slist_append(nullptr, "Accept-Language: zh-cn");
    headers = curl_slist_append(headers, "X-Odd: a\\b");
    curl_easy_setopt(raw, CURLOPT_URL, url("2017/7/8").c_str());
    curl_easy_setopt(raw, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(raw, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    // The lambda throws away the body by reporting every byte as taken; the unary + turns the
    // capture-free lambda into a plain function pointer, which curl_easy_setopt's variadic
    // argument needs.
    curl_easy_setopt(
        raw, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    ASSERT_EQ(curl_easy_perform(raw), CURLE_OK);
    curl_slist_free_all(headers);
    curl_easy_cleanup(raw);

    const auto log = test::read_request_log(dir_->path() / "requests.log");
    const std::string host = "Host: " + site_->host_port() + "\r\n";
    // libcurl's order puts Host, then User-Agent, then Accept, then the added headers; the log
    // must hold each request in exactly that form.
    const std::string first =
        "GET /lottery/draw/list/543?d=2017/7/7 HTTP/1.1\r\n" + host + "Accept: */*\r\n\r\n";
    const std::string second = "GET /lottery/draw/list/543?d=2017/7/8 HTTP/1.1\r\n" + host +
                               "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"
                               "Accept: */*\r\nAccept-Language: zh-cn\r\nX-Odd: a\\b\r\n\r\n";
    EXPECT_NE(std::find(log.begin(), log.end(), first), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), second), log.end());
    const std::string text = test::read_file(dir_->path() / "requests.log");
    // In the file itself a backslash is stored as two and CR LF as the text \r\n, so each request
    // fits on one line; read_request_log gives back the request as sent.
    EXPECT_NE(text.find("X-Odd: a\\\\b\\r\\n"), std::string::npos) << "one line per request";
}

// Without --today the site takes today from the clock, so today's page holds only the draws
// already past.
TEST(DrawSiteProcess, TodayWithoutTodayIsPartialByTheClock) {
    DrawSiteProcess site({"--rows-per-day", "179"});
    ASSERT_TRUE(site.ok()) << site.error();
    const DateTime before = now_datetime();
    const Reply r = fetch(site.day_url(format_ymd(before).str()));
    const DateTime after = now_datetime();
    ASSERT_EQ(r.code, CURLE_OK);
    const auto rows = test::RowMatcher().match_all(r.body);
    // Minutes since midnight: 13:05 gives 785.
    const auto limit = [](DateTime t) { return hour_of(t) * 60 + minute_of(t); };
    // The row count is bounded by the clock read before and after the fetch, but only when both
    // readings fall on the same day; across midnight the day itself changed.
    if (format_ymd(before) == format_ymd(after)) {
        EXPECT_GE(rows.size(), draws_of_day(before, 179, limit(before)).size());
        EXPECT_LE(rows.size(), draws_of_day(after, 179, limit(after)).size());
    }
    // The draws that have taken place are the day's first ones, numbered as in a full day.
    const auto full = draws_of_day(before, 179);
    ASSERT_LE(rows.size(), full.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], full[i].fields);
    // Tomorrow is taken from after and yesterday from before, so both stay right even if midnight
    // passed during the test.
    const Reply tomorrow = fetch(site.day_url(format_ymd(add_days(after, 1)).str()));
    EXPECT_TRUE(test::RowMatcher().match_all(tomorrow.body).empty());
    const Reply yesterday = fetch(site.day_url(format_ymd(add_days(before, -1)).str()));
    EXPECT_EQ(test::RowMatcher().match_all(yesterday.body).size(), 179u);
    EXPECT_EQ(site.stop(), 0);
}

TEST(DrawSiteProcess, RowsPerDayAndGlobalFaults) {
    // Every third request fails with 500 no matter the day, and each day has 3 rows.
    DrawSiteProcess site({"--today", "2024-01-10", "--rows-per-day", "3", "--fail-every", "3"});
    ASSERT_TRUE(site.ok()) << site.error();
    Client client;
    std::vector<long> statuses;
    for (int i = 0; i < 6; ++i) {
        const Reply r = client.get(site.day_url("2011/1/1"));
        statuses.push_back(r.status);
        if (r.status == 200) {
            EXPECT_EQ(r.body, render_page(make_datetime(2011, 1, 1),
                                          draws_of_day(make_datetime(2011, 1, 1), 3)));
        }
    }
    // Requests 3 and 6 fail; the rest serve the 3-row page.
    EXPECT_EQ(statuses, (std::vector<long>{200, 200, 500, 200, 200, 500}));
}

TEST(DrawSiteProcess, StallEvery) {
    // Every second request stalls, so only the middle fetch times out.
    DrawSiteProcess site({"--today", "2024-01-10", "--stall-every", "2"});
    ASSERT_TRUE(site.ok()) << site.error();
    EXPECT_EQ(fetch(site.day_url("2012/1/1")).code, CURLE_OK);
    // 300 ms is long enough to see that the body never arrives.
    const Reply stalled = fetch(site.day_url("2012/1/1"), {.timeout_ms = 300});
    EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_TRUE(stalled.body.empty());
    EXPECT_EQ(fetch(site.day_url("2012/1/1")).code, CURLE_OK);
    EXPECT_EQ(site.stop(), 0);
}

// Each signal is tried on a site stopped right after start-up and on one that has served a
// request; both must exit 0.
TEST(DrawSiteProcess, ExitsZeroOnSigintAndSigterm) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // At once after start-up, and after a request.
        DrawSiteProcess fresh;
        ASSERT_TRUE(fresh.ok()) << fresh.error();
        EXPECT_EQ(fresh.stop(sig), 0);
        DrawSiteProcess used;
        ASSERT_TRUE(used.ok()) << used.error();
        EXPECT_EQ(fetch(used.day_url("2015/5/5")).status, 200);
        EXPECT_EQ(used.stop(sig), 0);
    }
}

TEST(DrawSiteProcess, StopsPromptlyWithAStalledClient) {
    // Every request stalls after its header block.
    DrawSiteProcess site({"--stall-every", "1"});
    ASSERT_TRUE(site.ok()) << site.error();
    // A raw client that sends a request and never reads nor closes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(site.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    char buf[64];
    // Receiving part of the header block shows the site is holding this connection in the stall
    // when stop is called.
    ASSERT_GT(::recv(fd, buf, sizeof buf, 0), 0) << "the stall's header block";
    // The site must exit 0 while this client still holds the connection open.
    EXPECT_EQ(site.stop(), 0);
    ::close(fd);
}

// Runs kl8-drawsite to its end; its exit status, and its standard error in *err when given.
int run_site(const std::vector<std::string>& args, std::string* err = nullptr) {
    // Each run gets its own scratch directory; ChildProcess runs the built binary there, and wait
    // returns its exit status.
    test::TempDir output("kl8-drawsite-run");
    test::ChildProcess site(KL8_DRAWSITE_PATH, args, output.path());
    const int status = site.wait();
    if (err != nullptr) *err = site.err();
    return status;
}

TEST(DrawSiteProcess, BadArgumentsExitTwo) {
    test::TempDir dir;
    ASSERT_TRUE(test::write_file(dir / "bad.json", R"({"2024/1/5": {"mode": "nope"}})"));
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    // Every malformed argument, unreadable or invalid fault file and invalid break spec must make
    // the site exit 2.
    const Case cases[] = {
        {{"--port", "70000"}, "port out of range"},
        {{"--port"}, "a missing value"},
        {{"--today", "2024/2/30"}, "not a day"},
        {{"--rows-per-day", "180"}, "more rows than fit into a day"},
        {{"--rows-per-day", "-1"}, "negative rows"},
        {{"--faults", (dir / "missing.json").string()}, "a missing fault file"},
        {{"--faults", (dir / "bad.json").string()}, "a bad fault file"},
        {{"--bogus", "1"}, "an unknown argument"},
        {{"--breaks", "2024-02-30"}, "a break that is not a day"},
        {{"--breaks", "2024-02-10..2024-02-01"}, "a range of breaks backwards"},
        {{"--breaks", "default"}, "no spelling but days and none"},
        {{"--bogus"}, "an unknown argument without a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(run_site(c.args), 2);
    }
    for (const char* unknown : {"--bogus", "-x"}) {
        std::string err;
        EXPECT_EQ(run_site({unknown}, &err), 2);
        // rfind with position 0 is a prefix test: standard error must start with the exact message
        // for the unknown option.
        EXPECT_EQ(err.rfind("kl8-drawsite: unknown option '" + std::string(unknown) + "'\n", 0), 0u)
            << err;
    }
}

TEST(DrawSiteProcess, BreaksServeTheNoDrawPageAndTheNumbersRunOn) {
    const DateTime today = make_datetime(2024, 3, 1);
    const DrawBreaks festivals = spring_festival_breaks();
    // The break list the second case passes with --breaks, parsed here with the same syntax.
    const DrawBreaks given = *parse_breaks("2024-01-05..2024-01-06,2024-02-20").breaks;
    struct Case {
        std::vector<std::string> args;
        test::SiteBreaks breaks;
        DrawBreaks expected;
        const char* why;
    };
    const Case cases[] = {
        {{"--today", "2024-03-01", "--rows-per-day", "4"},
         test::SiteBreaks::site_default,
         festivals,
         "the Spring Festivals by default"},
        {{"--today", "2024-03-01", "--rows-per-day", "4", "--breaks",
          "2024-01-05..2024-01-06,2024-02-20"},
         test::SiteBreaks::site_default,
         given,
         "days given"},
        {{"--today", "2024-03-01", "--rows-per-day", "4", "--breaks", "none"},
         test::SiteBreaks::site_default,
         DrawBreaks(),
         "none: the pages served before breaks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DrawSiteProcess site(c.args, c.breaks);
        ASSERT_TRUE(site.ok()) << site.error();
        Client client;
        // Fetches every day from 2024-01-01 to --today inclusive on one connection and compares
        // each page with the rows expected under c.expected.
        for (DateTime day = make_datetime(2024, 1, 1); days_from_to(day, today) >= 0;
             day = add_days(day, 1)) {
            const Reply r = client.get(site.day_url(format_ymd(day).str()));
            ASSERT_EQ(r.status, 200);
            const std::vector<DrawRow> rows = served_draws(day, today, 4, c.expected);
            ASSERT_EQ(r.body, render_page(day, rows)) << format_ymd(day).str();
            // A break is the site's own page of a day without draws: "共 0 期".
            EXPECT_EQ(c.expected.closed(day),
                      r.body.find("\xB9\xB2 0 \xC6\xDA") != std::string::npos)
                << format_ymd(day).str();
        }
        // With no breaks, a day that the default would close gets exactly its plain draws.
        if (c.expected.empty()) {
            EXPECT_EQ(served_draws(make_datetime(2024, 2, 10), today, 4, c.expected),
                      draws_of_day(make_datetime(2024, 2, 10), 4));
        }
    }
}

TEST(DrawSiteProcess, BareFaultLeavesOutTheCountAndTheNotice) {
    test::TempDir dir;
    // One bare day before --today and one after it, so the bare style is checked both with rows
    // and without.
    ASSERT_TRUE(test::write_file(
        dir / "faults.json", R"({"2024/1/5": {"mode": "bare"}, "2024/1/12": {"mode": "bare"}})"));
    DrawSiteProcess site({"--today", "2024-01-10", "--rows-per-day", "3", "--faults",
                          (dir / "faults.json").string()});
    ASSERT_TRUE(site.ok()) << site.error();
    for (const DateTime day : {make_datetime(2024, 1, 5), make_datetime(2024, 1, 12)}) {
        SCOPED_TRACE(format_ymd(day).str());
        const Reply r = fetch(site.day_url(format_ymd(day).str()));
        EXPECT_EQ(r.body, render_page(day, served_draws(day, make_datetime(2024, 1, 10), 3),
                                      PageStyle{.bare = true}));
    }
}

TEST(DrawSiteProcess, APortInUseExitsOne) {
    DrawSiteProcess first;
    ASSERT_TRUE(first.ok()) << first.error();
    std::string err;
    // A second site on a port already bound must exit 1 and say so on standard error.
    EXPECT_EQ(run_site({"--port", std::to_string(first.port())}, &err), 1);
    EXPECT_NE(err.find("address in use"), std::string::npos) << err;
    // The failed second start must leave the first site serving.
    EXPECT_EQ(fetch(first.day_url("2015/5/5")).status, 200) << "the first one still serves";
}

TEST(DrawSiteProcess, ServesOnIpv6Loopback) {
    DrawSiteProcess site({"--host", "::1"});
    // Skips instead of failing on hosts without IPv6 loopback.
    if (!site.ok()) GTEST_SKIP() << "no IPv6 loopback here: " << site.error();
    // An IPv6 host is printed in brackets before the port.
    EXPECT_EQ(site.host_port().rfind("[::1]:", 0), 0u);
    const Reply r = fetch(site.day_url("2015/5/5"));
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 200);
}

}  // namespace
}  // namespace kl8
