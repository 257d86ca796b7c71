// A history that heals itself: whatever an earlier run met (a day the site served short, a
// day that failed every try, a partial last line outside the days asked), the next plain run
// against a healthy site ends with a file that holds every draw once and that `check` finds
// clean, and the run says what it mended.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/reliability/reliability_run.h"
#include "tests/support/record_checks.h"

namespace kl8 {
namespace {

const DateTime SITE_TODAY = make_datetime(2014, 1, 10);

std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The export's arguments without --from: the run picks its own first day.
std::vector<std::string> plain_args(const std::string& to, const test::DrawSiteProcess& site,
                                    const std::filesystem::path& out) {
    return {"--to",          to,   "--site",    site.host_port(), "--out", out.string(),
            "--retry-delay", "20", "--timeout", "60000"};
}

// A site serving days with the given faults ("2014/1/4": {...}).
std::unique_ptr<test::DrawSiteProcess> faulty_site(const test::TempDir& dir,
                                                   const std::string& faults) {
    test::file_with(dir / "faults.json", faults);
    return std::make_unique<test::DrawSiteProcess>(std::vector<std::string>{
        "--today", "2014-01-10", "--faults", (dir / "faults.json").string()});
}

TEST(Healing, APlainRunAgainstAHealthySiteCompletesWhatEarlierRunsLeftShort) {
    struct Case {
        const char* why;
        std::string faults;        // of the first run's site
        int first_exit;            // of the first run, 2014-01-01 to 2014-01-08
        const char* first_names;   // in the first run's standard error
        const char* second_names;  // in the plain run's standard error
    };
    const Case cases[] = {
        {"a day served short while drawing is fetched again though the file holds later days",
         R"({"2014/1/4": {"mode": "short", "row": 100}})", 0,
         "1 past days are still short of draws after fetching them",
         "1 days the record file held with draws missing were fetched again"},
        {"a day that failed every try, with no line in the file, is fetched by the plain run",
         R"({"2014/1/4": {"mode": "status", "status": 500}})", 3, "1 days failed: 2014/1/4",
         "days failed 0"},
        {"two short days and a failed one between them",
         R"({"2014/1/2": {"mode": "short", "row": 1}, "2014/1/3": {"mode": "status"},)"
         R"( "2014/1/6": {"mode": "short"}})",
         3, "1 days failed: 2014/1/3",
         "2 days the record file held with draws missing were fetched again"},
    };
    const std::string expected = record_text(make_datetime(2014, 1, 1), make_datetime(2014, 1, 8),
                                             SITE_TODAY, DEFAULT_ROWS_PER_DAY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("heal");
        const std::filesystem::path out = dir / "record.txt";
        {
            auto site = faulty_site(dir, c.faults);
            ASSERT_TRUE(site->ok()) << site->error();
            const test::RunResult first = test::run_export(
                test::export_args("2014-01-01", "2014-01-08", *site, out, 60000), dir.path());
            EXPECT_EQ(first.exit_code, c.first_exit) << first.err;
            EXPECT_NE(first.err.find(c.first_names), std::string::npos) << first.err;
        }
        test::DrawSiteProcess healthy({"--today", "2014-01-10"});
        ASSERT_TRUE(healthy.ok()) << healthy.error();
        const test::RunResult second =
            test::run_export(plain_args("2014-01-08", healthy, out), dir.path());
        EXPECT_EQ(second.exit_code, 0) << second.err;
        EXPECT_NE((second.out + second.err).find(c.second_names), std::string::npos)
            << second.out << second.err;
        EXPECT_EQ(sorted_lines(test::read_file(out)), sorted_lines(expected)) << "every draw once";
        const test::RunResult check = test::run_export({"check", out.string()}, dir.path());
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

        // And the next plain run fetches only the file's latest day again, although the lines
        // of the mended days now stand after it.
        const test::RunResult third =
            test::run_export(plain_args("2014-01-08", healthy, out), dir.path());
        EXPECT_EQ(third.exit_code, 0) << third.err;
        EXPECT_NE(third.out.find("days 1, days skipped as already held 0, lines written 0,"),
                  std::string::npos)
            << third.out;
    }
}

TEST(Healing, ADaySuchAsTheSiteServesItIsNamedAndDoesNotFailTheRun) {
    test::TempDir dir("heal");
    const std::filesystem::path out = dir / "record.txt";
    auto site = faulty_site(dir, R"({"2014/1/4": {"mode": "short", "row": 100}})");
    ASSERT_TRUE(site->ok()) << site->error();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "plain run");
        const std::vector<std::string> args =
            run == 0 ? test::export_args("2014-01-01", "2014-01-08", *site, out, 60000)
                     : plain_args("2014-01-08", *site, out);
        const test::RunResult r = test::run_export(args, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("1 past days are still short of draws after fetching them"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("2014/1/4"), std::string::npos) << r.err;
    }
}

TEST(Healing, APartialLastLineOutsideTheDaysAskedIsFetchedAgainInTheSameRun) {
    test::TempDir dir("heal");
    test::DrawSiteProcess site({"--today", "2014-01-10"});
    ASSERT_TRUE(site.ok()) << site.error();
    const std::string days_1_to_6 = record_text(
        make_datetime(2014, 1, 1), make_datetime(2014, 1, 6), SITE_TODAY, DEFAULT_ROWS_PER_DAY);
    // What a run killed in the middle of 2014/1/6's last line leaves.
    const std::filesystem::path out =
        test::file_with(dir / "record.txt", days_1_to_6.substr(0, days_1_to_6.size() - 30));
    const test::RunResult r = test::run_export(
        test::export_args("2014-01-08", "2014-01-08", site, out, 60000), dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("its day 2014/1/6 was fetched again"), std::string::npos) << r.err;
    const std::string day_8 = record_text(make_datetime(2014, 1, 8), make_datetime(2014, 1, 8),
                                          SITE_TODAY, DEFAULT_ROWS_PER_DAY);
    EXPECT_EQ(sorted_lines(test::read_file(out)), sorted_lines(days_1_to_6 + day_8));
    EXPECT_NE(r.out.find("days 2,"), std::string::npos) << "2014/1/6 and 2014/1/8: " << r.out;
}

TEST(Healing, AnotherProgramsAppendDuringARunIsKeptAndStopsTheRun) {
    test::TempDir dir("heal");
    const std::filesystem::path out = dir / "record.txt";
    const std::filesystem::path log = dir / "requests.log";
    // 2014/1/2's page comes late: the other program appends while the run waits for it.
    test::file_with(dir / "faults.json", R"({"2014/1/2": {"mode": "delay", "ms": 8000}})");
    test::DrawSiteProcess site({"--today", "2014-01-10", "--faults", (dir / "faults.json").string(),
                                "--log", log.string()});
    ASSERT_TRUE(site.ok()) << site.error();
    test::ChildProcess p(KL8_EXPORT_PATH,
                         test::export_args("2014-01-01", "2014-01-04", site, out, 60000),
                         dir.path());
    const std::string day_1 = record_text(make_datetime(2014, 1, 1), make_datetime(2014, 1, 1),
                                          SITE_TODAY, DEFAULT_ROWS_PER_DAY);
    // The run has written 2014/1/1 and waits for 2014/1/2's page.
    const auto waiting_for_day_2 = [&] {
        bool asked = false;
        for (const std::string& request : test::read_request_log(log)) {
            asked = asked || request.find("?d=2014/1/2 ") != std::string::npos;
        }
        return asked && test::read_file(out) == day_1;
    };
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!waiting_for_day_2() && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(waiting_for_day_2()) << "the run never wrote 2014/1/1 and asked for 2014/1/2";
    // A line the site serves for 2014/1/4, appended without asking for the lock.
    const std::string day_4 = record_text(make_datetime(2014, 1, 4), make_datetime(2014, 1, 4),
                                          SITE_TODAY, DEFAULT_ROWS_PER_DAY);
    const std::string foreign = day_4.substr(0, day_4.find("\r\n") + 2);
    {
        std::ofstream append(out, std::ios::binary | std::ios::app);
        append << foreign;
    }
    EXPECT_EQ(p.wait(std::chrono::minutes(2)), 3) << p.err();
    EXPECT_NE(p.err().find("was changed by another program during the run"), std::string::npos)
        << p.err();
    EXPECT_EQ(test::read_file(out), day_1 + foreign) << "nothing overwritten, nothing spliced";
    for (const std::string& request : test::read_request_log(log)) {
        EXPECT_EQ(request.find("?d=2014/1/4 "), std::string::npos) << "the run stopped at 2014/1/2";
    }

    // A plain run against the healthy site completes the file around the other line.
    test::DrawSiteProcess healthy({"--today", "2014-01-10"});
    ASSERT_TRUE(healthy.ok()) << healthy.error();
    const test::RunResult again =
        test::run_export(plain_args("2014-01-04", healthy, out), dir.path());
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(sorted_lines(test::read_file(out)),
              sorted_lines(record_text(make_datetime(2014, 1, 1), make_datetime(2014, 1, 4),
                                       SITE_TODAY, DEFAULT_ROWS_PER_DAY)));
}

}  // namespace
}  // namespace kl8
