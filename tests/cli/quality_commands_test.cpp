/*
 * Runs the check and chart subcommands in-process and checks what they return and print. The
 * helpers check() and chart() call run_check_command and run_chart_command with string streams,
 * then hand back the exit code and both outputs. The fixture writes a clean record and a faulty
 * record into a temporary folder. The clean file is also passed as the default file, which a
 * command reads when its arguments name no file. The tests cover exit codes 0, 1 and 2, the text
 * and JSON reports, corrected draws, hostile bytes, chart arguments, refused outputs and how a
 * chart replaces an older file.
 */
#include "cli/quality_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/record_fixtures.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

// Start day for the fixture's records; the day counts and gaps in the expected reports are
// measured from it.
const DateTime JAN_1 = make_datetime(2024, 1, 1);

// One command's exit code with everything it wrote to standard output and standard error, so a
// test can check all three together.
struct CommandRun {
    int code;
    std::string out;
    std::string err;
};

// default_file is the record the command reads when args name none; the "default file" cases
// depend on it.
CommandRun check(const std::vector<std::string>& args, const std::filesystem::path& default_file) {
    std::ostringstream out, err;
    const int code = run_check_command(args, default_file, out, err);
    return {code, out.str(), err.str()};
}

CommandRun chart(const std::vector<std::string>& args, const std::filesystem::path& default_file) {
    std::ostringstream out, err;
    const int code = run_chart_command(args, default_file, out, err);
    return {code, out.str(), err.str()};
}

class CheckCommandTest : public ::testing::Test {
   protected:
    void SetUp() override {
        // Three days of five draws each: 15 lines, no gaps, no rule breaks.
        clean_ = test::file_with(dir_ / "clean.txt",
                                 test::record_text_of(test::history_rows(JAN_1, {5, 5, 5})));
        // Five days with no draws on the fourth: 20 rows, one missing day.
        std::string faulty = test::record_text_of(test::history_rows(JAN_1, {5, 5, 5, 0, 5}));
        // Four fields where 23 are needed (draw number, time, extra number and 20 numbers). It
        // also carries draw number 1, which yields the first draw, the rule break and the large
        // gap in the expected report.
        faulty += "1,2024-01-05 09:30,81,x\r\n";
        faulty_ = test::file_with(dir_ / "faulty.txt", faulty);
    }
    test::TempDir dir_;
    std::filesystem::path clean_;
    std::filesystem::path faulty_;
};

TEST_F(CheckCommandTest, AFreshExportUpToNowIsClean) {
    // Up to today, whose later draws are still to come, as an export made now leaves it.
    const DateTime today = date_only(now_datetime());
    // Today gets only 2 rows against 5 on earlier days, so this passes only if check does not call
    // the current, unfinished day short.
    const std::filesystem::path fresh = test::file_with(
        dir_ / "fresh.txt",
        test::record_text_of(test::history_rows(add_days(today, -3), {5, 5, 5, 2})));
    const CommandRun run = check({fresh.string()}, fresh);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
}

TEST_F(CheckCommandTest, ExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int code;
        bool report;  // a report on out, nothing on err
        const char* why;
    };
    const std::string clean = clean_.string();
    const std::string faulty = faulty_.string();
    // Exit 0 means no problems, 1 means a report that lists problems, and 2 means nothing could be
    // checked (bad arguments or an unreadable path); only codes 0 and 1 print a report.
    const Case cases[] = {
        {{clean}, 0, true, "a clean file"},
        {{clean, "--json"}, 0, true, "a clean file, as JSON"},
        {{"--json", clean}, 0, true, "the option before the file"},
        {{faulty}, 1, true, "a file with problems"},
        {{faulty, "--json"}, 1, true, "a file with problems, as JSON"},
        {{}, 0, true, "the default file"},
        {{(dir_ / "missing.txt").string()}, 2, false, "a missing file"},
        {{dir_.path().string()}, 2, false, "a directory"},
        {{clean, faulty}, 2, false, "two files"},
        {{clean, "--jsn"}, 2, false, "an unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // clean_ is the default file, so the case with no arguments checks the clean record and
        // expects 0.
        const CommandRun r = check(c.args, clean_);
        EXPECT_EQ(r.code, c.code);
        // A report goes only to out and an error only to err; both checks together make sure a run
        // never does both or neither.
        EXPECT_EQ(r.out.empty(), !c.report) << r.out;
        EXPECT_EQ(r.err.empty(), c.report) << r.err;
    }
}

TEST_F(CheckCommandTest, TextReportForPeople) {
    const CommandRun r = check({faulty_.string()}, clean_);
    ASSERT_EQ(r.code, 1);
    // From the fixture: 20 rows plus the bad line make 21 lines, with the rows numbered up from
    // 100001 and the bad line's number 1 last. From 1 back to 100001 the numbers 2 to 100000 are
    // missing, which is 99999. The rule break, the gap and the empty fourth day make 3 problems.
    const char* expected_lines[] = {
        "Lines: 21 (20 keep every rule)\n",
        "Days: 2024-01-01 to 2024-01-05, 5 days, 4 with draws\n",
        "First draw: 1, 2024-01-05 09:30 (line 21)\n",
        "Last draw: 100020, 2024-01-05 09:25 (line 20)\n",
        "Rule breaks: 1 on 1 line\n  line 21: has 4 fields, not 23\n",
        "Duplicate draw numbers: none\n",
        "Gaps in draw numbers: 1, 99999 numbers missing\n"
        "  draws 2 to 100000 missing (99999), between 2024-01-05 and 2024-01-01\n",
        "Days without draws: 1 day in 1 range\n  2024-01-04 (1 day)\n",
        "Short days: none\n",
        "Result: 3 problems\n",
    };
    // Each fragment is searched for on its own, so the order of the report's sections is not
    // tested here.
    for (const char* line : expected_lines) {
        SCOPED_TRACE(line);
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
}

TEST_F(CheckCommandTest, JsonReportForMachines) {
    const CommandRun r = check({faulty_.string(), "--json"}, clean_);
    ASSERT_EQ(r.code, 1);
    // parse throws on malformed output, which fails the test before any field is read.
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["file"], faulty_.string());
    EXPECT_EQ(j["lines"], 21);
    EXPECT_EQ(j["good_rows"], 20);
    EXPECT_EQ(j["days"]["first"], "2024-01-01");
    EXPECT_EQ(j["days"]["covered"], 5);
    EXPECT_EQ(j["days"]["with_draws"], 4);
    EXPECT_EQ(j["first_draw"]["number"], 1);
    EXPECT_EQ(j["last_draw"]["time"], "2024-01-05 09:25");
    EXPECT_EQ(j["rule_breaks"]["count"], 1);
    EXPECT_EQ(j["rule_breaks"]["listed"][0]["line"], 21);
    EXPECT_EQ(j["rule_breaks"]["listed"][0]["rule"], "field_count");
    EXPECT_EQ(j["rule_breaks"]["listed"][0]["field_count"], 4);
    EXPECT_EQ(j["gaps"]["listed"][0]["first"], 2);
    EXPECT_EQ(j["gaps"]["listed"][0]["day_after"], "2024-01-01");
    EXPECT_EQ(j["missing_days"]["listed"][0]["first"], "2024-01-04");
    EXPECT_EQ(j["short_days"]["count"], 0);
    EXPECT_EQ(j["problems"], 3);
    EXPECT_EQ(j["ok"], false);

    // --json alone reads the default file, so this is the clean record's report.
    const nlohmann::json clean = nlohmann::json::parse(check({"--json"}, clean_).out);
    EXPECT_EQ(clean["ok"], true);
    EXPECT_EQ(clean["problems"], 0);
    EXPECT_TRUE(clean["rule_breaks"]["listed"].empty());
}

// A draw the site corrected stands twice with different numbers: a duplicate, and named as a
// correction with its lines, in both reports.
TEST_F(CheckCommandTest, ACorrectedDrawIsNamedWithItsLines) {
    const std::vector<test::Row> rows = test::history_rows(JAN_1, {5, 5, 5});
    const std::string text =
        test::record_text_of(rows) + test::with_extra_number(test::row_line(rows[7])) + "\r\n";
    const auto file = test::file_with(dir_ / "corrected.txt", text);
    const CommandRun r = check({file.string()}, clean_);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Draws with different numbers: 1\n  100008: different numbers on lines "
                         "8, 16 (convert keeps the last)\n"),
              std::string::npos)
        << r.out;
    // The copy must not count as a sixth draw on its day, or the day would no longer match the
    // others.
    EXPECT_NE(r.out.find("Short days: none\n"), std::string::npos) << "a copy is no draw";
    const nlohmann::json j = nlohmann::json::parse(check({file.string(), "--json"}, clean_).out);
    EXPECT_EQ(j["corrections"]["count"], 1);
    EXPECT_EQ(j["corrections"]["listed"][0]["draw_number"], 100008);
    EXPECT_EQ(j["corrections"]["listed"][0]["lines"], nlohmann::json::array({8, 16}));
    // A corrected draw counts twice: once as a duplicate number and once as a correction.
    EXPECT_EQ(j["problems"], 2) << "the duplicate and the correction";
}

TEST_F(CheckCommandTest, HostileBytesStayValidAndHarmless) {
    // Code page 936 text, control bytes, quotes and a stray lead byte in the fields, and a file
    // name that is not UTF-8.
    const std::string bad_line = std::string("\"\x1B[31m\xB1\xB1,\x01\\\0,\xFF\x1B,", 16) +
                                 "01,02,03,04,05,06,07,08,09,10,11,12,13,14,15,16,17,18,19,20\r\n";
    const auto path = test::file_with(dir_ / "\xB2\xCA\xC6\xB1.txt", bad_line);
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> args = {path.string()};
        if (json) args.push_back("--json");
        const CommandRun r = check(args, clean_);
        EXPECT_EQ(r.code, 1);
        // Escape and control bytes from the fields or the file name must not reach the output, in
        // either format.
        EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
        EXPECT_EQ(r.out.find('\x01'), std::string::npos);
        if (json) {
            // accept checks that the whole output is well-formed JSON without throwing.
            EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
        }
    }
}

TEST_F(CheckCommandTest, ChartArguments) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* why;
    };
    // Every case writes to the same path, so it is removed before each run.
    const std::string svg = (dir_ / "chart.svg").string();
    const std::string clean = clean_.string();
    const Case cases[] = {
        {{clean, "--out", svg}, 0, "file and output"},
        {{"--out", svg}, 0, "the default file"},
        {{"--out=" + svg, clean}, 0, "--out=FILE before the file"},
        {{clean, "--out", svg, "--from", "2024-01-02", "--to", "2024/1/2"}, 0, "a range"},
        {{clean, "--out", svg, "--from", "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94/1/2"},
         0,
         "full-width digits (UTF-8 argument)"},
        {{clean, "--out", svg, "--from", "2030-01-01"}, 0, "no draws in the range"},
        {{clean}, 2, "--out missing"},
        {{clean, "--out"}, 2, "--out without its value"},
        {{clean, "--out", svg, "--from", "yesterday"}, 2, "a day that is not a date"},
        {{clean, "--out", svg, "--from", "2024-02-30"}, 2, "no such day"},
        {{clean, "--out", svg, "--from", "2024-01-019"}, 2, "a digit after the day"},
        {{clean, "--out", svg, "--to", "202401011"}, 2, "nine digits"},
        {{clean, "--out", svg, "--to", "2024/1/1/1"}, 2, "a field after the day"},
        {{clean, "--out", svg, "--from", "2024-01-03", "--to", "2024-01-02"},
         2,
         "--from after --to"},
        {{clean, "--out", svg, "--colour", "red"}, 2, "an unknown option"},
        {{clean, clean, "--out", svg}, 2, "two files"},
        {{clean, "--out", svg, "--out", svg}, 2, "--out twice"},
        {{(dir_ / "missing.txt").string(), "--out", svg}, 2, "a missing file"},
        {{clean, "--out", (dir_ / "no-such-dir" / "c.svg").string()},
         2,
         "a chart that cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove(svg);
        const CommandRun r = chart(c.args, clean_);
        EXPECT_EQ(r.code, c.code) << r.err;
        // The file exists exactly when the command succeeds, so a refused run leaves no partial
        // chart behind.
        EXPECT_EQ(std::filesystem::exists(svg), c.code == 0);
        // A successful run prints nothing on err, including when the range holds no draws.
        EXPECT_EQ(r.err.empty(), c.code == 0) << r.err;
    }
}

TEST_F(CheckCommandTest, ChartRefusalsNameTheCauseAndLeaveFilesAlone) {
    // Snapshot of the record's bytes; after each refusal the record must be unchanged, including
    // when --out names it.
    const std::string record_bytes = test::read_file(clean_);
    struct Case {
        std::filesystem::path out;
        std::string err_has;
        const char* why;
    };
    const Case cases[] = {
        {clean_, "does not end in .svg", "--out naming the record file"},
        {dir_ / "chart.png", "does not end in .svg", "another picture format"},
        {dir_ / "no-such-dir" / "c.svg", ": No such file or directory", "a missing directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CommandRun r = chart({clean_.string(), "--out", c.out.string()}, clean_);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        EXPECT_EQ(test::read_file(clean_), record_bytes);
        // The record file itself must still exist, so only other targets are checked for absence.
        if (c.out != clean_) {
            EXPECT_FALSE(std::filesystem::exists(c.out)) << "nothing was written";
        }
    }
    // A chart replaces an older one whole, through a temporary file that does not stay.
    const auto svg = dir_ / "chart.SVG";
    test::write_file(svg, "old");
    // The upper-case suffix is accepted, so the .svg test ignores case.
    ASSERT_EQ(chart({clean_.string(), "--out", svg.string()}, clean_).code, 0);
    EXPECT_NE(test::read_file(svg).find("</svg>"), std::string::npos);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        (void)entry;
        ++entries;
    }
    // SetUp made two files. Any temporary file left beside the chart would raise the count above
    // 3.
    EXPECT_EQ(entries, 3) << "clean.txt, faulty.txt and chart.SVG only";
}

TEST_F(CheckCommandTest, ChartOfARange) {
    const auto svg = dir_ / "chart.svg";
    // 2024/1/2 to 2024/1/3 covers two of the clean record's days at five draws each, which gives
    // 10 draws.
    const CommandRun r = chart(
        {clean_.string(), "--out", svg.string(), "--from", "2024/1/2", "--to", "2024/1/3"}, clean_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Chart of 10 draws, 2024-01-02 to 2024-01-03, written to"),
              std::string::npos)
        << r.out;
    const std::string written = test::read_file(svg);
    // Each draw has 20 of 80 numbers, so over 10 draws a number is expected 10 × 20 / 80 = 2.5
    // times.
    EXPECT_NE(written.find("2024-01-02 to 2024-01-03: 10 draws, each number expected 2.5 times"),
              std::string::npos);
}

}  // namespace
}  // namespace kl8
