// The draws' own calendar: breaks in the draws (the Spring Festival, a suspension of months)
// never stop the export once draws resume, a break still going on at the end of a run is said,
// pages no longer understood end the run early, and whatever made a run end, the next plain run
// against a healthy site completes the file. Against kl8-drawsite with its --breaks, its own
// page of a day without draws ("共 0 期") and a page that states nothing (the fault "bare").

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "tests/reliability/reliability_run.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/record_checks.h"

namespace kl8 {
namespace {

const DateTime SITE_TODAY = make_datetime(2024, 3, 31);
constexpr int ROWS = 5;

DateTime day_at(const std::string& iso) { return parse_datetime(Text(iso)); }

// The breaks of a --breaks value, as the site takes them.
DrawBreaks breaks_of(const std::string& text) { return *parse_breaks(text).breaks; }

// A fault file giving every break day the given fault ("bare": a page that states nothing).
std::string faults_on(const DrawBreaks& breaks, const char* mode) {
    std::string json = "{";
    for (int day : breaks.days()) {
        if (json.size() > 1) json += ", ";
        json += "\"" + format_ymd(DateTime{static_cast<double>(day)}).str() + "\": {\"mode\": \"" +
                mode + "\"}";
    }
    return json + "}";
}

struct Site {
    test::TempDir dir{"calendar"};
    std::unique_ptr<test::DrawSiteProcess> process;
};

// The site with the breaks (a --breaks value), their pages bare or the site's own, and a log.
std::unique_ptr<Site> site_with(const std::string& breaks, bool bare) {
    auto site = std::make_unique<Site>();
    std::vector<std::string> args = {
        "--today",  "2024-03-31", "--rows-per-day", std::to_string(ROWS),
        "--breaks", breaks,       "--log",          (site->dir / "requests.log").string()};
    if (bare) {
        test::file_with(site->dir / "faults.json", faults_on(breaks_of(breaks), "bare"));
        args.push_back("--faults");
        args.push_back((site->dir / "faults.json").string());
    }
    site->process = std::make_unique<test::DrawSiteProcess>(args);
    return site;
}

std::vector<std::string> plain_args(const std::string& to, const test::DrawSiteProcess& site,
                                    const std::filesystem::path& out) {
    return {"--to",          to,   "--site",    site.host_port(), "--out", out.string(),
            "--retry-delay", "20", "--timeout", "60000"};
}

std::size_t requests(const Site& site) {
    return test::read_request_log(site.dir / "requests.log").size();
}

// The record file that harvesting [from, to] from an empty file gives, with the breaks.
std::string expected_file(const std::string& from, const std::string& to,
                          const std::string& breaks) {
    return record_text(day_at(from), day_at(to), SITE_TODAY, ROWS, breaks_of(breaks));
}

TEST(Breaks, NeverStopTheRunOnceDrawsResume) {
    struct Case {
        std::string breaks;
        bool bare;  // the break's pages state nothing
        std::string from, to;
        const char* says;
        const char* why;
    };
    const Case cases[] = {
        {"2024-02-10", false, "2024-02-01", "2024-02-20", "1 past days had no draws",
         "a day of the site's own no-draw page"},
        {"2024-02-10", true, "2024-02-01", "2024-02-20", "", "a day that states nothing"},
        {"2024-02-10..2024-02-12", true, "2024-02-01", "2024-02-20", "3 past days had no draws",
         "three days that state nothing: the look-ahead finds the draws after them"},
        {"2024-02-09..2024-02-16", false, "2024-02-01", "2024-02-29", "8 past days had no draws",
         "a Spring Festival of the site's own pages"},
        {"2024-02-09..2024-02-16", true, "2024-02-01", "2024-02-29", "8 past days had no draws",
         "a Spring Festival of pages that state nothing"},
        {"2024-01-05..2024-03-04", true, "2024-01-01", "2024-03-20", "60 past days had no draws",
         "a suspension of two months that states nothing"},
        {"2024-01-05..2024-03-04", false, "2024-01-01", "2024-03-20", "60 past days had no draws",
         "a suspension of two months, the site's own pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto site = site_with(c.breaks, c.bare);
        ASSERT_TRUE(site->process->ok()) << site->process->error();
        const std::filesystem::path out = site->dir / "record.txt";
        const test::RunResult run = test::run_export(
            test::export_args(c.from, c.to, *site->process, out, 60000), site->dir.path());
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("no longer understood"), std::string::npos) << run.err;
        EXPECT_TRUE(test::same_bytes(test::read_file(out), expected_file(c.from, c.to, c.breaks)));

        // The break is held as days without draws: the plain run fetches only the file's
        // latest day.
        const std::size_t before = requests(*site);
        const test::RunResult again =
            test::run_export(plain_args(c.to, *site->process, out), site->dir.path());
        EXPECT_EQ(again.exit_code, 0) << again.err;
        EXPECT_EQ(requests(*site) - before, 1u) << again.out;
        EXPECT_TRUE(test::same_bytes(test::read_file(out), expected_file(c.from, c.to, c.breaks)));
    }
}

TEST(Breaks, AtTheEndOfTheRunAreSaidAndTheNextPlainRunGoesOn) {
    struct Case {
        std::string breaks;
        bool bare;
        std::string from, to;  // the first run, which ends inside the break
        int exit_code;
        const char* says;
        std::string next_to;  // the plain run after the break
        const char* why;
    };
    const Case cases[] = {
        {"2024-02-20", true, "2024-02-15", "2024-02-20", 0,
         "1 past days without draws since 2024/2/20: a break, or the site's pages are no longer "
         "understood",
         "2024-02-25", "one day that states nothing"},
        {"2024-02-18..2024-02-20", true, "2024-02-15", "2024-02-20", 0,
         "3 past days without draws since 2024/2/18", "2024-02-25", "three days"},
        {"2024-02-09..2024-02-16", true, "2024-02-01", "2024-02-16", 0,
         "8 past days without draws since 2024/2/9", "2024-02-29",
         "a Spring Festival that states nothing: the look-ahead ends the run"},
        {"2024-02-09..2024-02-16", false, "2024-02-01", "2024-02-16", 0,
         "8 past days without draws since 2024/2/9", "2024-02-29",
         "a Spring Festival of the site's own pages"},
        {"2024-01-05..2024-03-04", true, "2024-01-01", "2024-03-04", 3,
         "60 past days without draws since 2024/1/5", "2024-03-20",
         "two months that state nothing: the pages may no longer be understood"},
        {"2024-01-05..2024-03-04", false, "2024-01-01", "2024-03-04", 3,
         "60 past days without draws since 2024/1/5", "2024-03-20",
         "two months of the site's own pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto site = site_with(c.breaks, c.bare);
        ASSERT_TRUE(site->process->ok()) << site->process->error();
        const std::filesystem::path out = site->dir / "record.txt";
        const test::RunResult run = test::run_export(
            test::export_args(c.from, c.to, *site->process, out, 60000), site->dir.path());
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(test::same_bytes(test::read_file(out), expected_file(c.from, c.to, c.breaks)));

        const test::RunResult next =
            test::run_export(plain_args(c.next_to, *site->process, out), site->dir.path());
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_TRUE(
            test::same_bytes(test::read_file(out), expected_file(c.from, c.next_to, c.breaks)));
    }
}

TEST(Breaks, TheDailyRunStartingJustBeforeABreakGoesThroughIt) {
    for (const bool bare : {false, true}) {
        SCOPED_TRACE(bare ? "pages that state nothing" : "the site's own no-draw pages");
        const std::string breaks = "2024-02-09..2024-02-16";
        const auto site = site_with(breaks, bare);
        ASSERT_TRUE(site->process->ok()) << site->process->error();
        const std::filesystem::path out = site->dir / "record.txt";
        test::file_with(out, expected_file("2024-02-01", "2024-02-08", breaks));
        const test::RunResult run =
            test::run_export(plain_args("2024-02-29", *site->process, out), site->dir.path());
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(test::same_bytes(test::read_file(out),
                                     expected_file("2024-02-01", "2024-02-29", breaks)));
        const std::size_t before = requests(*site);
        const test::RunResult again =
            test::run_export(plain_args("2024-02-29", *site->process, out), site->dir.path());
        EXPECT_EQ(again.exit_code, 0) << again.err;
        EXPECT_LE(requests(*site) - before, 3u);
    }
}

TEST(Breaks, PagesNoLongerUnderstoodEndTheRunEarlyAndTheNextRunCompletes) {
    // From 2024-02-05 on, the rows come in another layout (CR LF line ends: no row matches),
    // while the page still says it holds draws.
    std::string faults = "{";
    for (DateTime day = make_datetime(2024, 2, 5); days_from_to(day, SITE_TODAY) >= 0;
         day = add_days(day, 1)) {
        if (faults.size() > 1) faults += ", ";
        faults += "\"" + format_ymd(day).str() + "\": {\"mode\": \"crlf\"}";
    }
    faults += "}";
    test::TempDir dir("calendar");
    test::file_with(dir / "faults.json", faults);
    const std::filesystem::path out = dir / "record.txt";
    {
        test::DrawSiteProcess changed(
            {"--today", "2024-03-31", "--rows-per-day", std::to_string(ROWS), "--breaks", "none",
             "--faults", (dir / "faults.json").string(), "--log", (dir / "requests.log").string()});
        ASSERT_TRUE(changed.ok()) << changed.error();
        const test::RunResult run = test::run_export(
            test::export_args("2024-02-01", "2024-03-31", changed, out, 60000), dir.path());
        EXPECT_EQ(run.exit_code, 3) << run.err;
        EXPECT_NE(run.err.find("no longer understood"), std::string::npos) << run.err;
        // Three days of the stretch, its look-ahead and the days before it; not the 56 days.
        EXPECT_LT(test::read_request_log(dir / "requests.log").size(), 12u);
        EXPECT_TRUE(test::same_bytes(test::read_file(out),
                                     expected_file("2024-02-01", "2024-02-04", "none")));
    }
    test::DrawSiteProcess healthy(
        {"--today", "2024-03-31", "--rows-per-day", std::to_string(ROWS), "--breaks", "none"});
    ASSERT_TRUE(healthy.ok()) << healthy.error();
    const test::RunResult next =
        test::run_export(plain_args("2024-03-31", healthy, out), dir.path());
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_TRUE(
        test::same_bytes(test::read_file(out), expected_file("2024-02-01", "2024-03-31", "none")));
}

// The day of a draw-list request ("GET /lottery/draw/list/543?d=2024/1/2 HTTP/1.1").
DateTime requested_day(const test::ReceivedRequest& request) {
    const std::size_t at = request.head.find("?d=") + 3;
    return parse_datetime(Text(request.head.substr(at, request.head.find(' ', at) - at)));
}

std::string page_of(DateTime day) {
    return render_page(day, served_draws(day, SITE_TODAY, ROWS, DrawBreaks()));
}

TEST(StrayRows, DatedOutsideTheFilesDaysAreNotWrittenAndNamed) {
    const DateTime tomorrow = add_days(date_only(now_datetime()), 1);
    struct Case {
        std::string stray_time;  // field 2 of a row the page of 2024-01-02 carries too
        const char* why;
    };
    const Case cases[] = {
        {"1970-01-01 09:05", "the start of the Unix clock"},
        {"2009-01-01 09:05", "before the game existed"},
        {"2010-09-02 23:55", "the day before the first day of sales"},
        {format_ymd(add_days(tomorrow, 1)).str() + " 09:05", "the day after tomorrow"},
        {"2099-12-31 09:05", "far in the future"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::RawHttpServer site([&](const test::ReceivedRequest& request) {
            const DateTime day = requested_day(request);
            std::vector<DrawRow> rows = served_draws(day, SITE_TODAY, ROWS, DrawBreaks());
            if (day_number(day) == day_number(make_datetime(2024, 1, 2))) {
                DrawRow stray = rows.front();
                stray.fields[0] = "1";
                stray.fields[1] = c.stray_time;
                rows.push_back(stray);
            }
            return test::ok_reply(render_page(day, rows));
        });
        test::TempDir dir("stray");
        const std::filesystem::path out = dir / "record.txt";
        const std::string address = "127.0.0.1:" + std::to_string(site.port());
        const std::vector<std::string> args = {"--from",        "2024-01-01", "--to",  "2024-01-03",
                                               "--site",        address,      "--out", out.string(),
                                               "--retry-delay", "20"};
        const test::RunResult run = test::run_export(args, dir.path());
        EXPECT_EQ(run.exit_code, 3) << run.err;
        EXPECT_NE(run.err.find("held 1 rows dated before 2010-09-03 or after tomorrow; they were "
                               "not written: 2024/1/2"),
                  std::string::npos)
            << run.err;
        const std::string expected = expected_file("2024-01-01", "2024-01-03", "none");
        EXPECT_TRUE(test::same_bytes(test::read_file(out), expected));
        // The plain run starts at the file's latest day, as if the row had never come.
        std::vector<std::string> plain(args.begin() + 2, args.end());
        const test::RunResult again = test::run_export(plain, dir.path());
        EXPECT_EQ(again.exit_code, 0) << again.err;
        EXPECT_TRUE(test::same_bytes(test::read_file(out), expected));
    }
}

// Waits until the file holds size bytes: the run has written that far.
void wait_for_size(const std::filesystem::path& file, std::uintmax_t size) {
    for (;;) {
        std::error_code ec;
        if (std::filesystem::file_size(file, ec) == size && !ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(RecordIdentity, AFileReplacedOrDeletedDuringARunStopsIt) {
    struct Case {
        bool replace;  // rename a new file over the path; else delete the file
        const char* says;
        const char* why;
    };
    const Case cases[] = {
        {true, "was replaced by another file during the run",
         "an editor's save: a copy of the first day renamed over the file"},
        {false, "was deleted or moved during the run", "the file deleted"},
    };
    const std::string days_1_2 = expected_file("2024-01-01", "2024-01-02", "none");
    const std::string day_1 = expected_file("2024-01-01", "2024-01-01", "none");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        test::RawHttpServer site([&](const test::ReceivedRequest& request) {
            const DateTime day = requested_day(request);
            // The third day's page waits until the file has been replaced or deleted.
            if (day_number(day) == day_number(make_datetime(2024, 1, 3))) released.wait();
            return test::ok_reply(page_of(day));
        });
        test::TempDir dir("identity");
        const std::filesystem::path out = dir / "record.txt";
        const std::vector<std::string> args = {
            "--from",     "2024-01-01", "--to",
            "2024-01-04", "--site",     "127.0.0.1:" + std::to_string(site.port()),
            "--out",      out.string(), "--retry-delay",
            "20"};
        test::ChildProcess run(KL8_EXPORT_PATH, args, dir.path());
        wait_for_size(out, days_1_2.size());
        if (c.replace) {
            test::file_with(dir / "saved.txt", day_1);
            std::filesystem::rename(dir / "saved.txt", out);
        } else {
            std::filesystem::remove(out);
        }
        release.set_value();
        EXPECT_EQ(run.wait(), 3) << run.err();
        EXPECT_NE(run.err().find(c.says), std::string::npos) << run.err();
        // Nothing went into the file now at the path, nor into the old one unseen.
        EXPECT_EQ(test::read_file(out), c.replace ? day_1 : std::string());

        const test::RunResult next = test::run_export(args, dir.path());
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_TRUE(test::same_bytes(test::read_file(out),
                                     expected_file("2024-01-01", "2024-01-04", "none")));
    }
}

}  // namespace
}  // namespace kl8
