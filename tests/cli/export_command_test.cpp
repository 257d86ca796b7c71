// The export end to end: build/kl8-export against build/kl8-drawsite on a free loopback port.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/export_options.h"
#include "tests/support/child_process.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/record_checks.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"
#include "tools/drawsite/draw_data.h"
#include "web/site_host.h"

namespace kl8 {
namespace {

using namespace std::chrono_literals;
using test::count_lines;
using test::expect_whole_lines_of;
using test::same_bytes;

// The day the site is told is today through --today; expected_file and served_draws take it as
// well, so the rows a test expects are the same rows the site serves.
const DateTime SITE_TODAY = make_datetime(2014, 1, 10);
// --timeout of the runs here. No test in this file waits for the idle time-out to trip: it is
// long enough that a sanitizer build on a loaded machine never reaches it between two bytes.
const char* const IDLE_TIMEOUT_MS = "60000";
// How long a test waits for a run to reach the point it means before it gives up: a guard
// against a hang, far beyond what the slowest build needs.
constexpr std::chrono::minutes EVENT_BOUND{2};

// Declared ahead of the tests because ASecondWriterIsRefusedWhileTheFirstHoldsTheFile and the
// interrupt tests call these waits before their definitions at the end of the file.
bool wait_for_lines(const std::filesystem::path& file, int n, std::chrono::milliseconds timeout);
bool wait_for_request(const std::filesystem::path& log, const std::string& day_text,
                      std::chrono::milliseconds timeout);

// Builds the whole record text for the days first to last at `rows` lines a day, as the site
// serves them with SITE_TODAY. Tests compare it byte for byte, so `rows` must match the
// --rows-per-day the site was started with.
std::string expected_file(DateTime first, DateTime last, int rows) {
    return record_text(first, last, SITE_TODAY, rows);
}

// Each test gets a fresh temporary folder named "export", with the record file at out_ inside it
// and, once start_site has run, a drawsite process in site_. args() reads site_->host_port(), so a
// test must call start_site before it builds a command line with args().
class ExportTest : public testing::Test {
   protected:
    // Starts the site with the given extra arguments and a request log.
    void start_site(std::vector<std::string> extra = {}) {
        // The caller's extra arguments come first. Every fixture site gets the same --today and
        // writes each request to dir_/requests.log, which is the file requests() reads.
        extra.insert(extra.end(),
                     {"--today", "2014-01-10", "--log", (dir_ / "requests.log").string()});
        // The new site process is built before the old one held in site_, if any, is released. For
        // this reason the loops below call site_.reset() first when a new site must start after
        // the old one is gone.
        site_ = std::make_unique<test::DrawSiteProcess>(extra);
        ASSERT_TRUE(site_->ok()) << site_->error();
    }
    // The fault file lies in the test's folder. The tests that use it write it before start_site,
    // which passes the path to the site with --faults.
    void set_faults(const std::string& json) {
        ASSERT_TRUE(test::write_file(dir_ / "faults.json", json));
    }
    // This is the usual command line. --retry-delay 20 keeps retries short, and IDLE_TIMEOUT_MS
    // keeps the idle time-out out of the way.
    std::vector<std::string> args(const std::string& from, const std::string& to) {
        return {"--from", from,          "--to",          to,   "--site",    site_->host_port(),
                "--out",  out_.string(), "--retry-delay", "20", "--timeout", IDLE_TIMEOUT_MS};
    }
    // Runs the built kl8-export with the test folder as its working directory and with no extra
    // environment entries.
    test::ChildProcess run(const std::vector<std::string>& a) {
        return test::ChildProcess(KL8_EXPORT_PATH, a, dir_.path());
    }
    std::string record() { return test::read_file(out_); }
    // Returns one string for each request the site logged, in arrival order. The tests read the
    // raw request lines and headers from these strings.
    std::vector<std::string> requests() { return test::read_request_log(dir_ / "requests.log"); }

    // Members are set up in the order they are declared, so dir_ must come before out_, which is
    // built from it.
    test::TempDir dir_{"export"};
    std::filesystem::path out_ = dir_ / "record.txt";
    // This stays null until start_site runs.
    std::unique_ptr<test::DrawSiteProcess> site_;
};

// The site runs here without --rows-per-day, while the expected text uses 179 rows a day, so the
// two must agree. The range crosses both a month end and a year end.
TEST_F(ExportTest, RangeAcrossMonthAndYearEndGivesTheServedRows) {
    start_site();
    // --from is written with dashes and --to with slashes and no zero padding, so both ways of
    // writing a date are accepted in one run.
    test::ChildProcess p = run(args("2013-12-30", "2014/1/2"));
    ASSERT_EQ(p.wait(), 0) << p.err();
    EXPECT_TRUE(same_bytes(
        record(), expected_file(make_datetime(2013, 12, 30), make_datetime(2014, 1, 2), 179)));
    // Four days at 179 lines a day gives 716 lines written.
    EXPECT_EQ(p.out(),
              "days 4, days skipped as already held 0, lines written 716, lines skipped as already "
              "present 0, days failed 0\n");
    // The run's first line names the engine that read the rows.
    EXPECT_EQ(p.err().rfind("regular expressions: built-in PCRE2\n", 0), 0u) << p.err();

    // There is exactly one request per day, in day order, and no retries.
    std::vector<std::string> log = requests();
    ASSERT_EQ(log.size(), 4u);
    // A day is written as the query carries it: year/month/day with no leading zeros.
    const char* days[] = {"2013/12/30", "2013/12/31", "2014/1/1", "2014/1/2"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(days[i]);
        std::string url = site_->day_url(days[i]);
        const std::string& request = log[i];
        // rfind(prefix, 0) == 0 holds only when the request starts with the prefix. This pins the
        // method, the path, the query and the protocol of the request line.
        EXPECT_EQ(request.rfind(
                      "GET /lottery/draw/list/543?d=" + std::string(days[i]) + " HTTP/1.1\r\n", 0),
                  0u)
            << request;
        // The CR LF on each side makes the match a whole header line, not part of some other
        // header.
        EXPECT_NE(
            request.find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"),
            std::string::npos);
        // These four headers must appear next to each other in exactly this order, and the Referer
        // must be the site's URL for the same day.
        EXPECT_NE(request.find("\r\nAccept: */*\r\nReferer: " + url +
                               "\r\nAccept-Language: zh-cn\r\nContent-Type: "
                               "application/x-www-form-urlencoded\r\n"),
                  std::string::npos)
            << request;
    }
}

// Each case starts its own site with a fault on 2014/1/3 only and then exports 2014/1/2 to
// 2014/1/4. The test checks the exit code, the exact record bytes and one piece of standard error.
// Exit 3 marks a day that failed, while a warning about a short page still leaves exit 0.
TEST_F(ExportTest, FaultsAreRetriedNamedOrRecorded) {
    const int rows = 6;
    struct Case {
        std::string fault;
        int exit_code;
        std::string expected_day3;  // the record lines of 2014/1/3 after the run
        std::string stderr_has;
        const char* why;
    };
    const DateTime d3 = make_datetime(2014, 1, 3);
    // These are the six rows the site serves for 2014/1/3 when no fault is set.
    std::vector<DrawRow> rows3 = served_draws(d3, SITE_TODAY, rows);
    // Turns rows into record lines, each ending in CR LF, the way the record file holds them.
    auto lines = [](const std::vector<DrawRow>& r) {
        std::string out;
        for (const DrawRow& row : r) out += record_line(row).str() + "\r\n";
        return out;
    };
    // erase(begin() + 1) drops the second row. This matches the extra_space fault on row 2: six
    // rows become five.
    std::vector<DrawRow> without_second = rows3;
    without_second.erase(without_second.begin() + 1);
    // These are the rows that come before a zero byte placed after row 3.
    std::vector<DrawRow> first_three(rows3.begin(), rows3.begin() + 3);
    // Each fault string becomes the value for the key "2014/1/3" in faults.json. An empty
    // stderr_has always matches, because find("") returns 0.
    const Case cases[] = {
        {R"({"mode": "fail_first", "count": 2, "status": 503, "retry_after": 0})", 0, lines(rows3),
         "2 retries", "fails twice, then succeeds"},
        {R"({"mode": "status", "status": 500})", 3, "", "1 days failed: 2014/1/3", "always fails"},
        {R"({"mode": "empty"})", 3, "", "the site sent an empty page",
         "an empty body is a failure"},
        {R"({"mode": "close"})", 3, "", "days failed: 2014/1/3", "closed without an answer"},
        {R"({"mode": "crlf"})", 0, "",
         "the pages of 1 days gave fewer draw rows than they say they hold: 2014/1/3",
         "CR LF page: no rows though the page says it has 6, and said so"},
        {R"({"mode": "extra_space", "row": 2})", 0, lines(without_second),
         "the pages of 1 days gave fewer draw rows than they say they hold: 2014/1/3",
         "one row with a space more: one row fewer than the page says"},
        {R"({"mode": "bare"})", 0, lines(rows3), "", "a page that does not say its count"},
        {R"({"mode": "zero_byte", "row": 3})", 3, lines(first_three),
         "day 2014/1/3: the page holds a zero byte at byte ",
         "a zero byte after row 3: the rows before it are kept, the day is named"},
        {R"({"mode": "upper_case"})", 0, lines(rows3), "", "tags in capitals"},
        {R"({"mode": "comma"})", 3, "",
         "day 2014/1/3: 6 rows not written, not fit for a record line (row 1: field 2 holds a "
         "comma)",
         "a comma inside field 2: the day is named, its rows are not written"},
        {R"({"mode": "cr"})", 3, "",
         "day 2014/1/3: 6 rows not written, not fit for a record line (row 1: field 2 holds a "
         "carriage return)",
         "a carriage return inside field 2, which would make the file unreadable"},
        {R"({"mode": "redirect"})", 0, lines(rows3), "", "a redirect is followed"},
    };
    // Each case uses a fresh folder and site, so no record lines or fault settings carry over from
    // one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("export-fault");
        ASSERT_TRUE(test::write_file(dir / "faults.json", "{\"2014/1/3\": " + c.fault + "}"));
        // This site is started without --log, so this test checks no request heads, only the
        // outcome.
        test::DrawSiteProcess site({"--today", "2014-01-10", "--rows-per-day", std::to_string(rows),
                                    "--faults", (dir / "faults.json").string()});
        ASSERT_TRUE(site.ok()) << site.error();
        std::filesystem::path out = dir / "record.txt";
        test::ChildProcess p(
            KL8_EXPORT_PATH,
            {"--from", "2014-01-02", "--to", "2014-01-04", "--site", site.host_port(), "--out",
             out.string(), "--retry-delay", "20", "--timeout", IDLE_TIMEOUT_MS},
            dir.path());
        EXPECT_EQ(p.wait(), c.exit_code) << p.err();
        // The neighbouring days are always expected whole, so a fault on one day must never cost
        // the days around it. Only the middle part changes from case to case.
        std::string expected = lines(served_draws(make_datetime(2014, 1, 2), SITE_TODAY, rows)) +
                               c.expected_day3 +
                               lines(served_draws(make_datetime(2014, 1, 4), SITE_TODAY, rows));
        EXPECT_TRUE(same_bytes(test::read_file(out), expected));
        // A substring check, because the whole message holds parts that vary, such as a byte
        // offset.
        EXPECT_NE(p.err().find(c.stderr_has), std::string::npos) << p.err();
    }
}

// The first run writes 1/1 to 1/3. The second asks for 1/2 to 1/5: it skips 1/2, fetches 1/3 again
// as the file's last day, and finds its 20 lines already there. Only 1/4 and 1/5 are new, giving
// 40 lines written and 3 days fetched.
TEST_F(ExportTest, RerunOverOverlappingDaysAddsOnlyNewLines) {
    start_site({"--rows-per-day", "20"});
    test::ChildProcess first = run(args("2014-01-01", "2014-01-03"));
    ASSERT_EQ(first.wait(), 0) << first.err();
    test::ChildProcess second = run(args("2014-01-02", "2014-01-05"));
    ASSERT_EQ(second.wait(), 0) << second.err();
    EXPECT_TRUE(same_bytes(
        record(), expected_file(make_datetime(2014, 1, 1), make_datetime(2014, 1, 5), 20)));
    // 2014/1/2 is held and lies before the file's last day, 2014/1/3: it is not fetched again.
    EXPECT_EQ(second.out(),
              "days 3, days skipped as already held 1, lines written 40, lines skipped as already "
              "present 20, days failed 0\n");
}

// A folder in place of the record file must end the run with exit 2 and a single line naming the
// file, before any request goes out.
TEST_F(ExportTest, RecordFileThatCannotBeOpenedStopsBeforeAnyRequest) {
    start_site();
    // The directory makes opening the record path fail.
    std::filesystem::create_directory(out_);
    test::ChildProcess p = run(args("2014-01-01", "2014-01-02"));
    EXPECT_EQ(p.wait(), 2);
    EXPECT_NE(p.err().find("record.txt"), std::string::npos) << p.err();
    EXPECT_EQ(count_lines(p.err()), 1) << p.err();
    EXPECT_TRUE(requests().empty());
    // The root user ignores mode bits, so a read-only file would not stop a run as root. That part
    // is skipped under root.
    if (geteuid() != 0) {
        // The directory is still empty, so remove() deletes it and a plain file can take its
        // place.
        std::filesystem::remove(out_);
        ASSERT_TRUE(test::write_file(out_, ""));
        // Mode 0444 is read-only for everyone, so opening the file for appending fails.
        chmod(out_.c_str(), 0444);
        test::ChildProcess ro = run(args("2014-01-01", "2014-01-02"));
        EXPECT_EQ(ro.wait(), 2);
    }
}

// Each case writes a file that is not a record file to out_. The run must exit 2 with a single
// line naming the path and the problem, and leave the file exactly as it was. No case may reach
// the site.
TEST_F(ExportTest, ForeignFilesAreRefusedAndLeftByteForByte) {
    start_site({"--rows-per-day", "3"});
    const std::string good =
        record_line(served_draws(make_datetime(2014, 1, 1), SITE_TODAY, 3)[0]).str();
    // 20 KiB of bytes from i*131 % 251. At i = 0 this gives 0, so the file starts with a zero
    // byte.
    std::string binary(20 * 1024, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 % 251);
    struct Case {
        std::string content;
        std::string found;  // in the message
        const char* why;
    };
    // 3 << 20 is 3 MiB of 'x' without a line end. A good line has 23 fields, so ",x" makes 24. The
    // 5000-character tail is too long to be the cut end of one line.
    const Case cases[] = {
        {binary, "zero byte", "a binary file"},
        {std::string(3 << 20, 'x'), "no line end", "megabytes of one line without a line break"},
        {good + "\r" + good + "\r" + good + "\r", "CR only", "CR-only line ends"},
        {good + "\n" + good + "\n", "line feed alone", "LF-only line ends"},
        {"name,value\r\na,1\r\n", "line 1 has 2 fields, not 23", "a CSV file of another kind"},
        {good + "\r\n" + good + ",x\r\n", "line 2 has 24 fields, not 23", "a line of 24 fields"},
        {good + "\r\n\r\n", "line 2 has 1 fields", "an empty line"},
        {good + "\r\n" + std::string(5000, 'y'), "not the start of a record line",
         "a tail too long to be a cut line"},
        {good + "\r\n" + good + ",x", "24 fields", "a tail of more fields than a line"},
        {good + "\r\n1,2\r", "carriage return alone", "a short tail ended by a CR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(test::write_file(out_, c.content));
        test::ChildProcess p = run(args("2014-01-01", "2014-01-02"));
        EXPECT_EQ(p.wait(), 2) << p.err();
        EXPECT_NE(p.err().find(out_.string()), std::string::npos) << p.err();
        EXPECT_NE(p.err().find(c.found), std::string::npos) << p.err();
        EXPECT_EQ(count_lines(p.err()), 1) << p.err();
        // The refusal must leave every byte of the file as it was.
        EXPECT_TRUE(record() == c.content) << "the file was changed";
    }
    // Checked once after all cases, because the fixture's single site log collects every run's
    // requests.
    EXPECT_TRUE(requests().empty());
}

// A site whose page of one day is held back until the test lets it go: a run that asks for it
// stays in the middle of its harvest, holding its record file, for as long as the test needs.
class HeldDaySite {
   public:
    // The handler runs on the server's threads. The trailing space in the query keeps "d=2014/1/1
    // " from matching a request for 2014/1/10. A day not in `days` gets a 404, and the held day's
    // request blocks until release().
    HeldDaySite(std::vector<DateTime> days, DateTime held, int rows)
        : server_([this, days = std::move(days), held, rows](const test::ReceivedRequest& r) {
              for (DateTime day : days) {
                  const std::string query = "d=" + std::to_string(year_of(day)) + "/" +
                                            std::to_string(month_of(day)) + "/" +
                                            std::to_string(day_of(day)) + " ";
                  if (r.head.find(query) == std::string::npos) continue;
                  if (day == held) wait_for_release();
                  // The body is built from served_draws with SITE_TODAY and the given rows, so
                  // expected_file(d1, d3, rows) matches what a run writes from it.
                  return test::Reply{
                      test::http_reply("200 OK", {"Content-Type: text/html; charset=GBK"},
                                       render_page(day, served_draws(day, SITE_TODAY, rows)))};
              }
              return test::Reply{test::http_reply("404 Not Found", {}, "")};
          }) {}
    // The held page goes out; the server's threads end only after this.
    ~HeldDaySite() { release(); }
    // Setting the flag under the lock before notify_all means a handler that starts waiting later
    // still sees it. A second call changes nothing.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        released_cv_.notify_all();
    }
    std::string host_port() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    std::vector<test::ReceivedRequest> requests() const { return server_.requests(); }

   private:
    // The predicate covers both spurious wake-ups and a release that came before this wait began.
    void wait_for_release() {
        std::unique_lock lock(mutex_);
        released_cv_.wait(lock, [this] { return released_; });
    }
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    test::RawHttpServer server_;  // last: its threads end before the members above go
};

// The first run writes 2014/1/1 and then blocks on the held page of 2014/1/2 while it holds the
// record file. A second export to the same file is refused meanwhile, and a check run may read the
// file.
TEST_F(ExportTest, ASecondWriterIsRefusedWhileTheFirstHoldsTheFile) {
    const DateTime d1 = make_datetime(2014, 1, 1), d2 = make_datetime(2014, 1, 2),
                   d3 = make_datetime(2014, 1, 3);
    HeldDaySite site({d1, d2, d3}, d2, 5);
    test::ChildProcess first(
        KL8_EXPORT_PATH,
        {"--from", "2014-01-01", "--to", "2014-01-03", "--site", site.host_port(), "--out",
         out_.string(), "--retry-delay", "20", "--timeout", IDLE_TIMEOUT_MS},
        dir_.path());
    // Five lines are the whole of 2014/1/1 at 5 rows a day.
    ASSERT_TRUE(wait_for_lines(out_, 5, EVENT_BOUND)) << "the first day was not written";
    // The first run now waits for 2014/1/2's page, which comes only after release().
    const auto asked_for_d2 = [&site] {
        for (const test::ReceivedRequest& r : site.requests()) {
            if (r.head.find("d=2014/1/2 ") != std::string::npos) return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + EVENT_BOUND;
    while (!asked_for_d2() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(asked_for_d2()) << "the first run never asked for 2014/1/2";

    test::TempDir other_dir("export-second");
    // The second run runs from a folder of its own and shares only the record path. It needs no
    // retry or time-out settings because it must stop before any request.
    test::ChildProcess second(KL8_EXPORT_PATH,
                              {"--from", "2014-01-05", "--to", "2014-01-06", "--site",
                               site.host_port(), "--out", out_.string()},
                              other_dir.path());
    EXPECT_EQ(second.wait(), 2) << second.err();
    EXPECT_NE(second.err().find("in use by another program"), std::string::npos) << second.err();
    EXPECT_NE(second.err().find(out_.string()), std::string::npos) << second.err();

    // Reading needs no lock: check runs while the export holds the file.
    test::ChildProcess check(KL8_EXPORT_PATH, {"check", out_.string()}, other_dir.path());
    // Exit 2 is the refusal seen just above, so any other code shows check was not kept out by the
    // lock. Its other results are not pinned here.
    EXPECT_NE(check.wait(), 2) << check.err();

    // The held page goes out now, and the first run finishes 2014/1/2 and 2014/1/3.
    site.release();
    ASSERT_EQ(first.wait(), 0) << first.err();
    EXPECT_TRUE(same_bytes(record(), expected_file(d1, d3, 5)));
    // The refused run's range started at 2014/1/5, so a request for that day would mean it reached
    // the site.
    for (const test::ReceivedRequest& request : site.requests()) {
        EXPECT_EQ(request.head.find("d=2014/1/5"), std::string::npos)
            << "the refused run made a request";
    }
}

// The same export is run twice: once to a site bound to ::1 and addressed as [::1]:port, and once
// to the fixture's IPv4 site reached by the name localhost. Both must give the same bytes.
TEST_F(ExportTest, LoopbackByIpv6LiteralAndByName) {
    // --host ::1 makes host_port() return the bracketed form checked on the next line.
    test::DrawSiteProcess site6({"--host", "::1", "--today", "2014-01-10", "--rows-per-day", "4"});
    ASSERT_TRUE(site6.ok()) << site6.error();
    ASSERT_EQ(site6.host_port().rfind("[::1]:", 0), 0u) << site6.host_port();
    const std::string expected =
        expected_file(make_datetime(2014, 1, 1), make_datetime(2014, 1, 2), 4);
    test::ChildProcess p = run({"--from", "2014-01-01", "--to", "2014-01-02", "--site",
                                site6.host_port(), "--out", out_.string()});
    ASSERT_EQ(p.wait(), 0) << p.err();
    EXPECT_TRUE(same_bytes(record(), expected));

    start_site({"--rows-per-day", "4"});
    // Removing the file makes the second run start from an empty record, so its result can be
    // compared with the same expected text.
    std::filesystem::remove(out_);
    test::ChildProcess named =
        run({"--from", "2014-01-01", "--to", "2014-01-02", "--site",
             "localhost:" + std::to_string(site_->port()), "--out", out_.string()});
    ASSERT_EQ(named.wait(), 0) << named.err();
    EXPECT_TRUE(same_bytes(record(), expected));
}

// Each bad address must end the run with exit 2 and a single line before any request, and before
// the record file exists.
TEST_F(ExportTest, UnusableSiteAddressesAreRefusedBeforeAnyRequest) {
    start_site();
    const std::string port = std::to_string(site_->port());
    struct Case {
        std::vector<std::string> extra;  // arguments after --from/--to/--out
        std::vector<std::string> env;
        std::string err_has;
        const char* why;
    };
    const Case cases[] = {
        {{"--site", "127.0.0.1:99999"}, {}, "from 1 to 65535", "port above 65535"},
        {{"--site", ":" + port}, {}, "no host", "port alone"},
        {{"--site", "::1:" + port}, {}, "brackets", "IPv6 literal without brackets"},
        {{"--site", "http://127.0.0.1:" + port}, {}, "scheme", "a URL"},
        {{"--site", "127.0.0.1:" + port + "/x"},
         {},
         "port must be a number",
         "a path after the port"},
        {{}, {"KL8_SITE=junk junk"}, "(KL8_SITE)", "junk in the environment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> a = {"--from",     "2014-01-01", "--to",
                                      "2014-01-02", "--out",      out_.string()};
        a.insert(a.end(), c.extra.begin(), c.extra.end());
        test::ChildProcess p(KL8_EXPORT_PATH, a, dir_.path(), c.env);
        EXPECT_EQ(p.wait(), 2) << p.err();
        EXPECT_NE(p.err().find(c.err_has), std::string::npos) << p.err();
        EXPECT_EQ(count_lines(p.err()), 1) << p.err();
    }
    EXPECT_TRUE(requests().empty());
    // The file is not created, so the check of the address comes before the record file is opened.
    EXPECT_FALSE(std::filesystem::exists(out_)) << "refused before the record file was opened";
}

// A year-long range against a site that cannot be reached must stop after three days in a row have
// failed. The run exits 3 and leaves an empty record.
TEST_F(ExportTest, AnUnreachableSiteEndsTheHarvestEarly) {
    int closed_port = 0;
    {
        test::DrawSiteProcess gone;
        ASSERT_TRUE(gone.ok()) << gone.error();
        closed_port = gone.port();
    }
    struct Case {
        std::string site;
        std::string cause;
        const char* why;
    };
    const Case cases[] = {
        {"127.0.0.1:" + std::to_string(closed_port), "could_not_connect", "a closed port"},
        {"kl8-draws.invalid:8543", "could_not_connect", "a name that is never found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts without a record file, so the empty record checked below belongs to
        // this run.
        std::filesystem::remove(out_);
        test::ChildProcess p =
            run({"--from", "2013-01-01", "--to", "2014-01-01", "--site", c.site, "--out",
                 out_.string(), "--retry-delay", "20", "--timeout", IDLE_TIMEOUT_MS});
        EXPECT_EQ(p.wait(), 3) << p.err();
        EXPECT_NE(p.err().find("the draw-list site " + c.site +
                               " could not be reached on 3 days in a row (" + c.cause),
                  std::string::npos)
            << p.err();
        // The summary still goes to standard output and counts the 3 days tried.
        EXPECT_EQ(p.out().rfind("days 3, ", 0), 0u) << p.out();
        EXPECT_EQ(record(), "");
    }
}

TEST_F(ExportTest, NoArgumentsAndNoDisplaySaysSoInOneLine) {
    // DISPLAY and WAYLAND_DISPLAY are set empty, so the run sees no display to open.
    test::ChildProcess p(KL8_EXPORT_PATH, {}, dir_.path(), {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(p.wait(), 2) << p.err();
    EXPECT_EQ(count_lines(p.err()), 1) << p.err();
    EXPECT_NE(p.err().find("kl8-export --from"), std::string::npos) << "suggests the command line";
}

// Most cases go straight to parse_export_args with today as 2014/1/9, which makes tomorrow
// 2014/1/10. 2014-01-11 is then out of range, as are Feb 30, a reversed range, an unknown flag and
// a missing value. One case goes through the built program.
TEST_F(ExportTest, BadArgumentsAreRefusedWithOneLine) {
    const std::vector<std::string> bad[] = {
        {"--from", "2014-02-30"},
        {"--from", "2014-01-05", "--to", "2014-01-04"},
        {"--from", "2010-09-03", "--bogus", "1"},
        {"--from"},
        {"--refetch", "--from", "2014-01-05", "--to", "2014-01-04"},
        {"--from", "9999-01-01"},
        {"--from", "2014-01-01", "--to", "9999-12-31"},
        {"--from", "2014-01-01", "--to", "2014-01-11"},
    };
    for (const auto& a : bad) {
        SCOPED_TRACE(a[0] + " " + (a.size() > 1 ? a[1] : ""));
        // Each error must be a single line with no newline in it, because the program prints it as
        // one line of standard error.
        ParsedExport parsed = parse_export_args(a, make_datetime(2014, 1, 9));
        EXPECT_FALSE(parsed.options);
        EXPECT_FALSE(parsed.error.empty());
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
    test::ChildProcess p(KL8_EXPORT_PATH, {"--from", "2014-13-01"}, dir_.path());
    EXPECT_EQ(p.wait(), 2);
    // The message starts with the program name and quotes the date exactly as it was given.
    EXPECT_EQ(
        p.err().rfind("kl8-export: bad date for --from: '2014-13-01' is not a valid day\n", 0), 0u)
        << p.err();

    ParsedExport far = parse_export_args({"--from", "2014-01-01", "--to", "9999-12-31"},
                                         make_datetime(2014, 1, 9));
    // Dates in messages are written year/month/day with no zero padding, and the bound is tomorrow
    // relative to the `today` passed in.
    EXPECT_EQ(far.error, "--to 9999/12/31 is after tomorrow, 2014/1/10");
    ParsedExport up_to_tomorrow = parse_export_args({"--from", "2014-01-01", "--to", "2014-01-10"},
                                                    make_datetime(2014, 1, 9, 23, 59, 59));
    EXPECT_TRUE(up_to_tomorrow.options) << up_to_tomorrow.error;

    // Full-width digits and Chinese marks read like the date box's days.
    ParsedExport wide = parse_export_args({"--from", "２０１４年１月２日", "--to", "2014/1/3"},
                                          make_datetime(2014, 1, 9));
    ASSERT_TRUE(wide.options) << wide.error;
    EXPECT_EQ(wide.options->from, make_datetime(2014, 1, 2));

    // --from may be left out (the record file says where to start); --refetch takes no value.
    ParsedExport bare =
        parse_export_args({"--to", "2014-01-04", "--refetch"}, make_datetime(2014, 1, 9));
    ASSERT_TRUE(bare.options) << bare.error;
    EXPECT_FALSE(bare.options->from);
    EXPECT_TRUE(bare.options->refetch);
}

// The lines of one served day, each with its CR LF.
std::vector<std::string> day_lines(DateTime day, int rows) {
    std::vector<std::string> lines;
    // Each line gets the same CR LF ending as the record file, so pieces of these lines can be
    // joined and compared with the file's bytes.
    for (const DrawRow& row : served_draws(day, SITE_TODAY, rows)) {
        lines.push_back(record_line(row).str() + "\r\n");
    }
    return lines;
}

// Joins lines[from, to). The default `to` means up to the end, and a `from` past the end gives an
// empty string. For example, joined(x, 0, 8) is the first 8 lines and joined(x, 8) is the rest.
std::string joined(const std::vector<std::string>& lines, std::size_t from = 0,
                   std::size_t to = std::string::npos) {
    std::string out;
    for (std::size_t i = from; i < lines.size() && i < to; ++i) out += lines[i];
    return out;
}

// The days the site was asked for, in order, from its request log.
std::vector<std::string> requested_days(const std::vector<std::string>& log) {
    std::vector<std::string> days;
    for (const std::string& request : log) {
        // For a request "GET /lottery/draw/list/543?d=2014/1/2 HTTP/1.1", the text after "?d=" up
        // to the next space is "2014/1/2".
        const std::size_t at = request.find("?d=");
        days.push_back(request.substr(at + 3, request.find(' ', at) - at - 3));
    }
    return days;
}

// A file that holds 2014/1/1, 1/3, 1/4 and 1/6 whole, lacks 1/2 (a gap after the first day)
// and 1/5 (a day missing in the middle), and ends with 8 of the 20 lines of 1/7.
class HeldDaysTest : public ExportTest {
   protected:
    // The site serves 20 rows a day, so the held file has 4 × 20 + 8 = 88 lines.
    static constexpr int ROWS = 20;
    void SetUp() override {
        // The site starts before the file is written. held_ keeps the file's exact starting bytes
        // for the comparisons.
        start_site({"--rows-per-day", std::to_string(ROWS)});
        for (int d : {1, 3, 4, 6}) held_ += joined(day_lines(make_datetime(2014, 1, d), ROWS));
        held_ += joined(day_lines(make_datetime(2014, 1, 7), ROWS), 0, 8);
        ASSERT_TRUE(test::write_file(out_, held_));
    }
    std::string held_;
};

// Days 1/1, 1/3, 1/4 and 1/6 are skipped. 1/2 and 1/5 are missing, 1/7 is the partial last day and
// 1/8 is new. Lines written are 20 + 20 + 12 + 20 = 72, and the 8 held lines of 1/7 are skipped as
// present.
TEST_F(HeldDaysTest, OnlyTheMissingDaysThePartialLastDayAndLaterDaysAreFetched) {
    test::ChildProcess p = run(args("2014-01-01", "2014-01-08"));
    ASSERT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(requested_days(requests()),
              (std::vector<std::string>{"2014/1/2", "2014/1/5", "2014/1/7", "2014/1/8"}));
    EXPECT_EQ(p.out(),
              "days 4, days skipped as already held 4, lines written 72, lines skipped as already "
              "present 8, days failed 0\n");
    // The missing lines land after the held ones, day by day.
    const std::string appended = joined(day_lines(make_datetime(2014, 1, 2), ROWS)) +
                                 joined(day_lines(make_datetime(2014, 1, 5), ROWS)) +
                                 joined(day_lines(make_datetime(2014, 1, 7), ROWS), 8) +
                                 joined(day_lines(make_datetime(2014, 1, 8), ROWS));
    EXPECT_TRUE(same_bytes(record(), held_ + appended));
    // And the file holds every line of the full export, each once.
    auto sorted_lines = [](const std::string& text) {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at) + 2;
            lines.push_back(text.substr(at, end - at));
            at = end;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sorted_lines(record()), sorted_lines(expected_file(make_datetime(2014, 1, 1),
                                                                 make_datetime(2014, 1, 8), ROWS)));
}

TEST_F(HeldDaysTest, WithoutFromTheRunStartsAtTheFirstDayTheFileDoesNotHoldComplete) {
    // The holes of the file are mended by a plain run: it starts at 2014/1/2, not at the last
    // line's day.
    test::ChildProcess p = run({"--to", "2014-01-08", "--site", site_->host_port(), "--out",
                                out_.string(), "--retry-delay", "20"});
    ASSERT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(requested_days(requests()),
              (std::vector<std::string>{"2014/1/2", "2014/1/5", "2014/1/7", "2014/1/8"}));
    EXPECT_TRUE(same_bytes(record(), held_ + joined(day_lines(make_datetime(2014, 1, 2), ROWS)) +
                                         joined(day_lines(make_datetime(2014, 1, 5), ROWS)) +
                                         joined(day_lines(make_datetime(2014, 1, 7), ROWS), 8) +
                                         joined(day_lines(make_datetime(2014, 1, 8), ROWS))));
}

// In each case the run must exit 2 before any request and leave the file unchanged. The message
// names the record file when the start came from it, and --from when --from was given.
TEST_F(HeldDaysTest, AStartAfterTheLastDayNamesWhereItCameFrom) {
    const std::string path = out_.string();
    const std::string three_whole_days = joined(day_lines(make_datetime(2014, 1, 1), ROWS)) +
                                         joined(day_lines(make_datetime(2014, 1, 2), ROWS)) +
                                         joined(day_lines(make_datetime(2014, 1, 3), ROWS));
    // Builds a record of days from 2090/1/1 on, one day for each count: {5} is one day of 5 rows
    // and {5, 5, 5} is three.
    auto ahead = [](std::vector<int> rows_of_day) {
        return test::record_text_of(test::history_rows(make_datetime(2090, 1, 1), rows_of_day));
    };
    struct Case {
        std::string file;
        std::vector<std::string> args;
        std::string err_has;
        int err_lines;
        const char* why;
    };
    const Case cases[] = {
        {held_,
         {"--to", "2014-01-01"},
         "kl8-export: without --from the run starts at the first day the record file " + path +
             " does not hold complete, 2014/1/2, which is after --to 2014/1/1; give --from to "
             "fetch earlier days\n",
         1,
         "a hole after --to"},
        {three_whole_days,
         {"--to", "2014-01-02"},
         "kl8-export: without --from the run starts at the latest day of the record file " + path +
             ", 2014/1/3, which is after --to 2014/1/2; give --from to fetch earlier days\n",
         1,
         "every day complete up to the latest, which is after --to"},
        {ahead({5}),
         {},
         "kl8-export: without --from the run starts at the latest day of the record file " + path +
             ", 2090/1/1, which is after tomorrow, ",
         1,
         "a file dated ahead of the clock"},
        {ahead({5, 5, 5}),
         {},
         "kl8-export: without --from the run starts at the first day the record file " + path +
             " does not hold complete, 2090/1/1, which is after tomorrow, ",
         1,
         "days ahead of the clock are still drawing, so none is complete"},
        {held_,
         {"--from", "2014-01-05", "--to", "2014-01-04"},
         "kl8-export: --from 2014/1/5 is after --to 2014/1/4\n",
         2,
         "with --from, --from is named and not the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(test::write_file(out_, c.file));
        std::vector<std::string> a = {"--site", site_->host_port(), "--out",
                                      path,     "--retry-delay",    "20"};
        a.insert(a.end(), c.args.begin(), c.args.end());
        test::ChildProcess p = run(a);
        EXPECT_EQ(p.wait(), 2) << p.err();
        EXPECT_NE(p.err().find(c.err_has), std::string::npos) << p.err();
        EXPECT_EQ(count_lines(p.err()), c.err_lines) << p.err();
        // Cases without arguments fall back to the clock bound, and the message ends with a hint
        // about the clock.
        if (c.args.empty()) {
            EXPECT_NE(p.err().find(": check the computer's clock, or give --from\n"),
                      std::string::npos)
                << p.err();
        }
        EXPECT_TRUE(requests().empty());
        EXPECT_TRUE(same_bytes(record(), c.file));
    }
}

// Both cases must fetch all 8 days from 2014/1/1 to 2014/1/8 and skip none as held. In the first,
// --refetch asks for it. In the second, a line whose second field is not a day makes the file's
// days unusable for skipping.
TEST_F(HeldDaysTest, RefetchAndUnreadableDaysFetchEveryDay) {
    struct Case {
        std::string extra_line;  // appended to the held file before the run
        std::vector<std::string> extra_args;
        std::string stderr_has;
        const char* why;
    };
    const Case cases[] = {
        {"", {"--refetch"}, "", "--refetch asks for every day"},
        {"100001,not a day,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21\r\n",
         {},
         "do not start their second field with a day",
         "a line whose second field is no day: the file's days cannot be trusted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The extra line is appended after held_. An empty extra_line leaves the file as SetUp
        // wrote it.
        ASSERT_TRUE(test::write_file(out_, held_ + c.extra_line));
        // The old log is removed and the old site reset before the new site starts with the same
        // log path, so requests() holds only this case's run.
        std::filesystem::remove(dir_ / "requests.log");
        site_.reset();
        start_site({"--rows-per-day", std::to_string(ROWS)});
        std::vector<std::string> a = args("2014-01-01", "2014-01-08");
        a.insert(a.end(), c.extra_args.begin(), c.extra_args.end());
        test::ChildProcess p = run(a);
        ASSERT_EQ(p.wait(), 0) << p.err();
        EXPECT_EQ(requested_days(requests()).size(), 8u);
        EXPECT_NE(p.err().find(c.stderr_has), std::string::npos) << p.err();
        EXPECT_NE(p.out().find("days 8, days skipped as already held 0,"), std::string::npos)
            << p.out();
    }
}

// The plain run judges the file's days as check does: copies of a draw (merged files, a
// correction) are no shortage and are named once; rows dated outside the game's days do not
// move the start; a number held twice in place of a missing one is a shortage.
TEST_F(HeldDaysTest, CopiesCorrectionsAndStrayRowsAreJudgedAsCheckJudgesThem) {
    // These are the 20 lines of 2014/1/4.
    const std::vector<std::string> day_4 = day_lines(make_datetime(2014, 1, 4), ROWS);
    std::string one_missing = held_;
    one_missing.replace(one_missing.find(day_4[6]), day_4[6].size(), day_4[5]);
    auto stray = [](int y, int m, int d) {
        return test::row_line(test::make_row(1, make_datetime(y, m, d), 0)) + "\r\n";
    };
    struct Case {
        std::string file;
        std::vector<std::string> fetched;
        std::string named;  // on standard error, once; empty: nothing of the kind
        const char* why;
    };
    const std::vector<std::string> holes = {"2014/1/2", "2014/1/5", "2014/1/7", "2014/1/8"};
    // The first four cases must fetch only the usual holes and name their finding once. In the
    // last, a number held twice in place of another makes 2014/1/4 short, so it is fetched again
    // and nothing is named as held twice.
    const Case cases[] = {
        {held_ + joined(day_4), holes, "1 days of ", "a day held twice (merged files)"},
        {held_ + test::with_extra_number(day_4[3].substr(0, day_4[3].size() - 2)) + "\r\n", holes,
         "are held twice", "a draw the site corrected"},
        {held_ + stray(1970, 1, 1), holes, "are dated outside 2010-09-03 to tomorrow",
         "a stray row of 1970-01-01"},
        {stray(2099, 1, 1) + held_, holes, "are dated outside 2010-09-03 to tomorrow",
         "a stray row after tomorrow"},
        {one_missing,
         {"2014/1/2", "2014/1/4", "2014/1/5", "2014/1/7", "2014/1/8"},
         "",
         "a number twice and one missing: the day is fetched again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(test::write_file(out_, c.file));
        std::filesystem::remove(dir_ / "requests.log");
        site_.reset();
        start_site({"--rows-per-day", std::to_string(ROWS)});
        test::ChildProcess p = run({"--to", "2014-01-08", "--site", site_->host_port(), "--out",
                                    out_.string(), "--retry-delay", "20"});
        ASSERT_EQ(p.wait(), 0) << p.err();
        EXPECT_EQ(requested_days(requests()), c.fetched);
        if (c.named.empty()) {
            EXPECT_EQ(p.err().find("held twice"), std::string::npos) << p.err();
        } else {
            // Searching again from one past the first match finds nothing, so the finding appears
            // only once.
            const std::size_t at = p.err().find(c.named);
            EXPECT_NE(at, std::string::npos) << p.err();
            EXPECT_EQ(p.err().find(c.named, at + 1), std::string::npos) << "named once";
        }
    }
}

TEST(SiteHostTest, FlagThenEnvironmentThenDefault) {
    struct Case {
        std::optional<std::string> flag;
        const char* environment;
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        {std::nullopt, nullptr, "127.0.0.1:8543", "nothing given: the local site"},
        {std::nullopt, "", "127.0.0.1:8543", "an empty KL8_SITE counts as unset"},
        {std::nullopt, "127.0.0.1:9000", "127.0.0.1:9000", "KL8_SITE"},
        {"localhost:1", "127.0.0.1:9000", "localhost:1", "--site wins over KL8_SITE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(choose_site_host(c.flag, c.environment), Text(c.expected));
    }
}

// Waits until the record file holds at least n lines.
bool wait_for_lines(const std::filesystem::path& file, int n, std::chrono::milliseconds timeout) {
    // Rereads the whole file every 5 ms and returns true as soon as it holds n lines or more, or
    // false once the time-out has passed.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (count_lines(test::read_file(file)) >= n) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Waits until the site's request log holds a request for day_text ("2014/1/4"). The site logs
// a request as it arrives, before any delay of its answer.
bool wait_for_request(const std::filesystem::path& log, const std::string& day_text,
                      std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& request : test::read_request_log(log)) {
            // The space after the day keeps "d=2014/1/1" from matching a request for 2014/1/10 or
            // later.
            if (request.find("d=" + day_text + " ") != std::string::npos) return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Each signal must stop the run by its own hand with exit code 128 plus the signal number (SIGINT
// 2 gives 130, SIGTERM 15 gives 143, SIGHUP 1 gives 129). The run must first print the summary and
// leave only the three whole days written before it.
TEST_F(ExportTest, InterruptLeavesWholeLinesAndExits130) {
    // 2014/1/4's answer would take an hour, and the run's idle time-out is a minute: a run that
    // ends within EVENT_BOUND of the signal ended because it cancelled the request in flight.
    set_faults(R"({"2014/1/4": {"mode": "delay", "ms": 3600000}})");
    struct Case {
        int signal;
        int exit_code;
        const char* why;
    };
    const Case cases[] = {
        {SIGINT, 130, "Ctrl-C"},
        {SIGTERM, 143, "a termination request"},
        {SIGHUP, 129, "the terminal hung up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from an empty record file.
        std::filesystem::remove(out_);
        // A site of its own for each case: the last case's request may still be held there.
        start_site({"--rows-per-day", "50", "--faults", (dir_ / "faults.json").string()});
        test::ChildProcess p = run(args("2014-01-01", "2014-01-08"));
        // 150 lines are 3 days × 50 rows: 1/1 to 1/3 are written before the delayed 1/4.
        ASSERT_TRUE(wait_for_lines(out_, 150, EVENT_BOUND)) << "three days were not written";
        ASSERT_TRUE(wait_for_request(dir_ / "requests.log", "2014/1/4", EVENT_BOUND))
            << "the request for 2014/1/4 was never sent";
        // The time is taken before the signal, so the bound below covers the whole time the run
        // took to stop.
        auto sent = std::chrono::steady_clock::now();
        p.signal(c.signal);
        EXPECT_EQ(p.wait(EVENT_BOUND), c.exit_code) << p.err();
        // Not a death by the signal, whose status reads the same: the run stopped itself.
        EXPECT_EQ(p.out().rfind("days ", 0), 0u) << "the summary line";
        EXPECT_LT(std::chrono::steady_clock::now() - sent, EVENT_BOUND)
            << "the request in flight was cancelled";
        std::string expected =
            expected_file(make_datetime(2014, 1, 1), make_datetime(2014, 1, 8), 50);
        // Whatever was written must be a prefix of the full export's bytes.
        EXPECT_TRUE(same_bytes(record(), expected.substr(0, record().size())));
        // Exactly 150 lines, so nothing of 2014/1/4 or a later day was written after the signal.
        EXPECT_EQ(count_lines(record()), 150);
    }
}

// 9 days at 179 rows: the run is killed after days 1 to 4 (4 × 179 = 716 lines) while it waits for
// 2014/1/5. A re-run against a site with no delay must then give exactly the full expected bytes,
// with nothing held twice.
TEST_F(ExportTest, KilledRunIsCompletedByARerunWithoutDuplicates) {
    // 2014/1/5's answer is held back for an hour: the kill lands while the run is in the middle
    // of its harvest, whatever the machine's speed. The re-run goes to a site without the delay.
    set_faults(R"({"2014/1/5": {"mode": "delay", "ms": 3600000}})");
    start_site({"--rows-per-day", "179", "--faults", (dir_ / "faults.json").string()});
    std::string expected = expected_file(make_datetime(2014, 1, 1), make_datetime(2014, 1, 9), 179);
    test::ChildProcess p = run(args("2014-01-01", "2014-01-09"));
    ASSERT_TRUE(wait_for_request(dir_ / "requests.log", "2014/1/5", EVENT_BOUND))
        << "the request for 2014/1/5 was never sent";
    ASSERT_TRUE(wait_for_lines(out_, 4 * 179, EVENT_BOUND)) << "four days were not written";
    // SIGKILL cannot be caught, so the run gets no chance to finish its output.
    p.signal(SIGKILL);
    // The wait result for a child killed by SIGKILL is 128 + 9 = 137.
    EXPECT_EQ(p.wait(), 128 + SIGKILL);
    // A day's lines go out in one write call, and a kill inside it may leave part of a line at
    // the end: the next start cuts it.
    const std::string killed = record();
    // The part up to the last CR LF must consist of whole lines of the expected text. Anything
    // after that is a cut line.
    expect_whole_lines_of(killed.substr(0, killed.rfind("\r\n") + 2), expected);
    // The killed file, cut tail included, must still be a byte prefix of the full export.
    EXPECT_TRUE(same_bytes(killed, expected.substr(0, killed.size())));
    EXPECT_LT(killed.size(), expected.size()) << "the run was killed before its end";
    // The new site has no faults file and logs to the same requests.log. Starting it replaces the
    // delayed site.
    start_site({"--rows-per-day", "179"});
    test::ChildProcess again = run(args("2014-01-01", "2014-01-09"));
    ASSERT_EQ(again.wait(), 0) << again.err();
    EXPECT_TRUE(same_bytes(record(), expected));
}

}  // namespace
}  // namespace kl8
