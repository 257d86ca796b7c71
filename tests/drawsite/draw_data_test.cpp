/*
 * Tests the draw-site generator against its reference readers. draws_of_day builds a day's rows
 * from the date alone, and served_draws keeps only the days from the first draw day to today.
 * record_line and record_text turn rows into comma-joined lines, and render_page and render_row
 * produce markup that the reference RowMatcher must read back to the same fields. PageStyle
 * options inject faults, and each fault's effect on what the matcher finds is checked. DrawBreaks
 * cases cover parsing break lists, the default spring festival breaks, and draw numbers that run
 * on across closed days.
 */
#include "tools/drawsite/draw_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/drawsite/row_reference.h"

namespace kl8 {
namespace {

using test::Fields;

// Keeps only each row's field array, so row lists can be compared with what RowMatcher returns.
std::vector<Fields> fields_of(const std::vector<DrawRow>& rows) {
    std::vector<Fields> out;
    for (const DrawRow& r : rows) out.push_back(r.fields);
    return out;
}

// True only for a non-empty run of ASCII digits, so signs, spaces and empty text fail.
bool is_digits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(DrawsOfDay, FieldsArePlausibleOnEveryRow) {
    struct Case {
        DateTime day;
        const char* date_text;
        const char* why;
    };
    const Case cases[] = {
        {make_datetime(2010, 9, 3), "2010-09-03", "the first day"},
        {make_datetime(2012, 2, 29), "2012-02-29", "a leap day"},
        {make_datetime(2024, 1, 5, 13, 30), "2024-01-05", "a time of day is ignored"},
        {make_datetime(2031, 12, 31), "2031-12-31", "a future day still generates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // With the default count every slot of the day comes back: five-minute slots from 09:05 to
        // 23:55 give (1435 - 545) / 5 + 1 = 179 rows.
        const auto rows = draws_of_day(c.day, DEFAULT_ROWS_PER_DAY);
        ASSERT_EQ(rows.size(), 179u);
        // Draw numbers continue from earlier days at 179 per day, so the day's first number
        // follows from its index counted from the first draw day.
        const int first = FIRST_DRAW_NUMBER + draw_day_index(c.day) * 179;
        for (int i = 0; i < 179; ++i) {
            const auto& f = rows[i].fields;
            EXPECT_EQ(f[0], std::to_string(first + i));
            char time[8];
            // Row i is due 545 + 5i minutes after midnight; for i = 1 that is 550 minutes, printed
            // as 09:10.
            std::snprintf(time, sizeof time, "%02d:%02d", (545 + 5 * i) / 60, (545 + 5 * i) % 60);
            EXPECT_EQ(f[1], std::string(c.date_text) + " " + time);
            ASSERT_TRUE(is_digits(f[2]));
            // A leading zero is refused, so field 3 cannot be zero-padded the way the ball fields
            // are.
            EXPECT_NE(f[2][0], '0') << "field 3 is plain decimal";
            EXPECT_GE(std::stoi(f[2]), 1);
            EXPECT_LE(std::stoi(f[2]), 80);
            int previous = 0;
            // Fields 4 to 23 hold twenty balls, each two digits and strictly rising, so no ball
            // repeats; starting previous at 0 also forces every ball to be at least 1.
            for (int k = 3; k < 23; ++k) {
                ASSERT_EQ(f[k].size(), 2u) << f[k];
                ASSERT_TRUE(is_digits(f[k]));
                const int n = std::stoi(f[k]);
                EXPECT_GT(n, previous) << "ascending and distinct";
                EXPECT_LE(n, 80);
                previous = n;
            }
        }
        // The last slot, row 178, falls at 545 + 5 * 178 = 1435 minutes, which is 23:55;
        // substr(11) skips the date and its space.
        EXPECT_EQ(rows.back().fields[1].substr(11), "23:55");
    }
}

TEST(DrawsOfDay, DrawNumbersRunOnAcrossDays) {
    const DateTime first = first_draw_day();
    EXPECT_EQ(draws_of_day(first, 179).front().fields[0], "100001");
    // Both the full count and a short count of 3 are checked, because the numbering scales with
    // the rows per day.
    for (int rows_per_day : {179, 3}) {
        SCOPED_TRACE(rows_per_day);
        for (int k = 0; k < 40; ++k) {
            const auto today = draws_of_day(add_days(first, k), rows_per_day);
            const auto next = draws_of_day(add_days(first, k + 1), rows_per_day);
            // The last number of one day plus one must equal the first number of the next, over 40
            // days in a row.
            EXPECT_EQ(std::stoi(today.back().fields[0]) + 1, std::stoi(next.front().fields[0]));
        }
    }
}

TEST(DrawsOfDay, IsAPureFunctionOfTheDay) {
    const DateTime day = make_datetime(2019, 6, 1);
    // Two calls on the same day must agree field for field, so no hidden state or clock feeds the
    // rows.
    EXPECT_EQ(fields_of(draws_of_day(day, 179)), fields_of(draws_of_day(day, 179)));
    // Fewer rows per day shows the same draws, numbered differently.
    const auto full = draws_of_day(day, 179);
    const auto few = draws_of_day(day, 3);
    ASSERT_EQ(few.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Field 1, the draw number, is skipped because only it depends on the rows per day.
        EXPECT_TRUE(
            std::equal(few[i].fields.begin() + 1, few[i].fields.end(), full[i].fields.begin() + 1));
    }
    // Neighbouring days must differ, so the date really does feed the content.
    EXPECT_NE(fields_of(draws_of_day(day, 179)), fields_of(draws_of_day(add_days(day, 1), 179)));
}

TEST(DrawsOfDay, RowCountAndTimeLimit) {
    struct Case {
        int rows_per_day;
        std::optional<int> limit;
        std::size_t expected;
        const char* why;
    };
    // With a limit, only slots at or before that minute count: at noon, 720 minutes, slots 545,
    // 550, ..., 720 give (720 - 545) / 5 + 1 = 36 rows.
    const Case cases[] = {
        {179, {}, 179, "a full day"},
        {0, {}, 0, "no rows asked"},
        {-5, {}, 0, "a negative count is none"},
        {500, {}, 179, "at most 179 rows fit into a day"},
        {179, 0, 0, "midnight: nothing drawn yet"},
        {179, 544, 0, "one minute before the first draw"},
        {179, 545, 1, "09:05 itself has passed"},
        {179, 549, 1, "09:09"},
        {179, 550, 2, "09:10"},
        {179, 12 * 60, 36, "noon"},
        {179, 1435, 179, "23:55"},
        {179, 1439, 179, "23:59"},
        {10, 12 * 60, 10, "the limit never adds rows"},
    };
    const DateTime day = make_datetime(2020, 5, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(draws_of_day(day, c.rows_per_day, c.limit).size(), c.expected);
    }
}

// Sixty days of 179 draws with twenty balls each give 214800 values, and each of the 80 balls must
// land within 10% of the mean.
TEST(DrawsOfDay, BallsAreSpreadEvenly) {
    std::map<int, int> seen;
    int total = 0;
    for (int d = 0; d < 60; ++d) {
        for (const DrawRow& row : draws_of_day(add_days(make_datetime(2015, 1, 1), d), 179)) {
            for (int k = 3; k < 23; ++k) ++seen[std::stoi(row.fields[k])];
            total += 20;
        }
    }
    // Every one of the 80 balls must appear at least once.
    ASSERT_EQ(seen.size(), 80u);
    const double expected = total / 80.0;
    for (const auto& [ball, count] : seen) {
        SCOPED_TRACE(ball);
        EXPECT_NEAR(count, expected, expected * 0.1);
    }
}

TEST(ServedDraws, OnlyFromTheFirstDayToToday) {
    const DateTime today = make_datetime(2024, 1, 10);
    struct Case {
        DateTime day;
        std::size_t rows;
        const char* why;
    };
    // Days before the first draw day and after today give no rows; 08:00 on today still gives all
    // 179, so the day's own time of day does not cut rows here.
    const Case cases[] = {
        {make_datetime(2010, 9, 2), 0, "the day before sales began"},
        {make_datetime(2010, 9, 3), 179, "the first day"},
        {make_datetime(2024, 1, 10, 8, 0), 179, "today, full with a fixed today"},
        {make_datetime(2024, 1, 11), 0, "tomorrow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(served_draws(c.day, today, 179).size(), c.rows);
    }
}

TEST(RecordLine, JoinsTheFieldsWithCommas) {
    DrawRow row;
    // Naming the fields f1 to f23 makes the join order visible, and leaving field 6 empty checks
    // that it still gets its pair of commas.
    for (int k = 0; k < 23; ++k) row.fields[k] = "f" + std::to_string(k + 1);
    row.fields[5] = "";
    const std::string line = record_line(row).str();
    EXPECT_EQ(line.substr(0, 18), "f1,f2,f3,f4,f5,,f7");
    // Twenty-three fields joined by exactly 22 commas means there is no trailing comma.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 22);
    EXPECT_EQ(line.substr(line.size() - 4), ",f23");
}

TEST(RecordText, IsTheLinesOfTheServedDaysInOrder) {
    const DateTime today = make_datetime(2010, 9, 4);
    // The range runs from 1 to 6 September, but only the 3rd (the first draw day) and the 4th
    // (today) are served, each with 2 rows.
    const std::string text =
        record_text(make_datetime(2010, 9, 1), make_datetime(2010, 9, 6), today, 2);
    std::string expected;
    for (const DateTime day : {make_datetime(2010, 9, 3), make_datetime(2010, 9, 4)}) {
        // Each line ends with CR LF.
        for (const DrawRow& row : draws_of_day(day, 2)) expected += record_line(row).str() + "\r\n";
    }
    EXPECT_EQ(text, expected);
    // The 24 characters are "100001," (7), the 16-character date and time, and the comma after
    // them.
    EXPECT_EQ(text.substr(0, 24), "100001,2010-09-03 09:05,");
}

TEST(RenderRow, IsThePatternsMarkupWithTheFields) {
    for (const DrawRow& row : draws_of_day(make_datetime(2023, 3, 3), 5)) {
        const std::string rendered = render_row(row);
        // The rendered row must equal both reference forms built by the test header, and it must
        // hold no CR.
        EXPECT_EQ(rendered, test::row_from_table(row.fields));
        EXPECT_EQ(rendered, test::row_from_pattern(row.fields));
        EXPECT_EQ(rendered.find('\r'), std::string::npos);
    }
}

TEST(RenderPage, ThePatternFindsExactlyTheRows) {
    const DateTime day = make_datetime(2021, 7, 7);
    const auto rows = draws_of_day(day, 179);
    const std::string page = render_page(day, rows);
    // The default RowMatcher ignores case, while RowMatcher(false) matches exact case, as the
    // upper-case fault case below shows.
    const test::RowMatcher matcher;
    EXPECT_EQ(matcher.match_all(page), fields_of(rows));
    EXPECT_EQ(test::RowMatcher(false).match_all(page), fields_of(rows)) << "exact case too";
    EXPECT_EQ(page.find('\r'), std::string::npos);
    EXPECT_EQ(page.find('\0'), std::string::npos);
    // Each row opens with a line of its own, so the line feed before td1 ends that line.
    EXPECT_NE(page.find("\t\t\t<tr>\n" + std::string(16, ' ') + "\t\t\t\t<td class=\"td1\">"),
              std::string::npos);
    // The title says what the site is: "本地测试站点" in code page 936.
    EXPECT_NE(page.find("\xB1\xBE\xB5\xD8\xB2\xE2\xCA\xD4\xD5\xBE\xB5\xE3"), std::string::npos);
    EXPECT_NE(page.find("<title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>"), std::string::npos);
    // A second render of the same input must give the same bytes.
    EXPECT_EQ(page, render_page(day, rows)) << "deterministic";
}

TEST(RenderPage, WithoutRowsHasOtherMarkupButNoMatch) {
    const DateTime day = make_datetime(2030, 1, 1);
    const std::string page = render_page(day, {});
    EXPECT_TRUE(test::RowMatcher().match_all(page).empty());
    // The header cells still carry the class names the row pattern looks for, so finding no match
    // comes only from the lack of rows.
    EXPECT_NE(page.find("class=\"td1\""), std::string::npos) << "header cells name the classes";
    EXPECT_NE(page.find("class=\"ball_1\""), std::string::npos);
    // "本日无开奖数据"
    EXPECT_NE(page.find("\xB1\xBE\xC8\xD5\xCE\xDE\xBF\xAA\xBD\xB1\xCA\xFD\xBE\xDD"),
              std::string::npos);
}

TEST(RenderPage, FaultStylesChangeWhatThePatternFinds) {
    const DateTime day = make_datetime(2022, 2, 2);
    const auto rows = draws_of_day(day, 179);
    const auto all = fields_of(rows);
    const test::RowMatcher matcher;
    const std::string normal = render_page(day, rows);

    {
        SCOPED_TRACE("CR LF line ends: nothing matches, and only the line ends changed");
        // The crlf style changes only the line ends: removing every CR gives the normal page back,
        // and there is one CR per LF.
        const std::string page = render_page(day, rows, {.crlf = true});
        EXPECT_TRUE(matcher.match_all(page).empty());
        std::string stripped = page;
        std::erase(stripped, '\r');
        EXPECT_EQ(stripped, normal);
        EXPECT_EQ(std::count(page.begin(), page.end(), '\r'),
                  std::count(page.begin(), page.end(), '\n'));
    }
    // The extra space breaks only row n, so that row drops out of the match while the rest stay
    // and the page grows by one byte; rows 1, 2 and 179 cover the first, the second and the last.
    for (int n : {1, 2, 179}) {
        SCOPED_TRACE("one extra space in row " + std::to_string(n));
        const std::string page = render_page(day, rows, {.extra_space_row = n});
        auto expected = all;
        // n counts from one, so row n sits at index n - 1.
        expected.erase(expected.begin() + (n - 1));
        EXPECT_EQ(matcher.match_all(page), expected);
        EXPECT_EQ(page.size(), normal.size() + 1);
    }
    {
        SCOPED_TRACE("a zero byte after row 3: the text up to it holds three rows");
        const std::string page = render_page(day, rows, {.zero_byte_after_row = 3});
        const std::size_t zero = page.find('\0');
        ASSERT_NE(zero, std::string::npos);
        // The zero byte follows row 3's closing tag directly.
        EXPECT_EQ(page.substr(zero - 5, 5), "</tr>");
        EXPECT_EQ(matcher.match_all(page.substr(0, zero)),
                  std::vector<Fields>(all.begin(), all.begin() + 3));
        // Matching the whole string still finds every row, so the zero byte lies outside any row's
        // markup.
        EXPECT_EQ(matcher.match_all(page), all) << "the bytes after the zero are the rest";
    }
    {
        SCOPED_TRACE("upper-case tags match only when case is ignored");
        const std::string page = render_page(day, rows, {.upper_case_tags = true});
        // The default matcher ignores case and finds every row, while the exact-case matcher finds
        // none.
        EXPECT_EQ(matcher.match_all(page), all);
        EXPECT_TRUE(test::RowMatcher(false).match_all(page).empty());
        EXPECT_NE(page.find("<TD CLASS=\"TD1\">"), std::string::npos);
    }
    {
        SCOPED_TRACE("a comma inside field 2");
        // With this style the space between date and time in field 2 becomes a comma, and the
        // matcher reads that comma back as part of the field.
        const auto found = matcher.match_all(render_page(day, rows, {.comma_in_field2 = true}));
        ASSERT_EQ(found.size(), 179u);
        EXPECT_EQ(found[0][1], "2022-02-02,09:05");
        auto expected = all;
        for (auto& f : expected) std::replace(f[1].begin(), f[1].end(), ' ', ',');
        EXPECT_EQ(found, expected);
    }
}

TEST(RenderStatusPage, HasNoRows) {
    for (int status : {400, 404, 500, 503}) {
        SCOPED_TRACE(status);
        const std::string page = render_status_page(status);
        EXPECT_NE(page.find(std::to_string(status)), std::string::npos);
        // A status page carries its code but no row markup at all.
        EXPECT_TRUE(test::RowMatcher().match_all(page).empty());
    }
}

}  // namespace
}  // namespace kl8

namespace kl8 {
namespace {

// Turns dates into day numbers, the form that DrawBreaks::days() returns.
std::vector<int> days_of(std::initializer_list<DateTime> days) {
    std::vector<int> out;
    for (DateTime d : days) out.push_back(day_number(d));
    return out;
}

TEST(DrawBreaks, ParseBreaksTakesDaysRangesAndNone) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int> days;
        const char* why;
    };
    // Ranges include both ends, and a day given more than once is kept once.
    const Case cases[] = {
        {"none", true, {}, "no breaks at all"},
        {"2014-01-30", true, days_of({make_datetime(2014, 1, 30)}), "one day"},
        {"2011-02-02..2011-02-04,2014-01-30", true,
         days_of({make_datetime(2011, 2, 2), make_datetime(2011, 2, 3), make_datetime(2011, 2, 4),
                  make_datetime(2014, 1, 30)}),
         "a range and a day"},
        {"2014-01-30..2014-01-30,2014-01-30", true, days_of({make_datetime(2014, 1, 30)}),
         "a day given twice is one day"},
        {"2012-02-28..2012-03-01", true,
         days_of(
             {make_datetime(2012, 2, 28), make_datetime(2012, 2, 29), make_datetime(2012, 3, 1)}),
         "a range over a leap day"},
        {"", false, {}, "nothing"},
        {"None", false, {}, "none is spelled in lower case only"},
        {"none,2014-01-30", false, {}, "none stands alone"},
        {"2014-1-30", false, {}, "no leading zeros"},
        {"2014/01/30", false, {}, "slashes"},
        {"2014-02-30", false, {}, "not a date"},
        {"2014-01-30..2014-01-29", false, {}, "a range backwards"},
        {"2014-01-30,", false, {}, "an empty item"},
        {"2014-01-30...2014-02-01", false, {}, "three dots"},
        {"2000-01-01..2030-01-01", false, {}, "a range of decades is a typing error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const ParsedBreaks parsed = parse_breaks(c.text);
        // Either breaks is set or error holds a message, which is printed when this assertion
        // fails.
        ASSERT_EQ(parsed.breaks.has_value(), c.ok) << parsed.error;
        if (c.ok) {
            EXPECT_EQ(parsed.breaks->days(), c.days);
        } else {
            EXPECT_FALSE(parsed.error.empty());
        }
    }
}

TEST(DrawBreaks, EverySpringFestivalFromTwentyElevenClosesSevenDays) {
    const DrawBreaks breaks = spring_festival_breaks();
    // Per year, the break's days: all in January and February, seven days in a row.
    for (int year = 2010; year <= 2035; ++year) {
        SCOPED_TRACE(year);
        std::vector<int> in_year;
        for (int day : breaks.days()) {
            // Each day number is turned back into a DateTime to find its year.
            if (year_of(DateTime{static_cast<double>(day)}) == year) in_year.push_back(day);
        }
        if (year == 2010) {
            EXPECT_TRUE(in_year.empty()) << "sales began in September 2010";
            continue;
        }
        ASSERT_EQ(in_year.size(), 7u);
        // days() lists distinct days in rising order, as the parse cases show, so seven days whose
        // ends are 6 apart are consecutive.
        EXPECT_EQ(in_year.back() - in_year.front(), 6) << "one stretch";
        EXPECT_LE(month_of(DateTime{static_cast<double>(in_year.back())}), 2);
    }
    // Known years: New Year's Eve through the sixth day.
    struct Case {
        DateTime first, last;
        const char* why;
    };
    const Case cases[] = {
        {make_datetime(2011, 2, 2), make_datetime(2011, 2, 8), "2011: the New Year on 3 February"},
        {make_datetime(2014, 1, 30), make_datetime(2014, 2, 5), "2014: on 31 January"},
        {make_datetime(2024, 2, 9), make_datetime(2024, 2, 15), "2024: on 10 February"},
        {make_datetime(2026, 2, 16), make_datetime(2026, 2, 22), "2026: on 17 February"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each known break is checked at both edges, with the day before and the day after it
        // still open.
        EXPECT_FALSE(breaks.closed(add_days(c.first, -1)));
        EXPECT_TRUE(breaks.closed(c.first));
        EXPECT_TRUE(breaks.closed(c.last));
        EXPECT_FALSE(breaks.closed(add_days(c.last, 1)));
    }
}

TEST(DrawBreaks, DrawNumbersRunOnAcrossEveryBreak) {
    // Every day of the history with the default breaks, one row a day: the draw numbers of the
    // days with draws are 100001, 100002, ... without a gap, and a break serves no rows.
    const DrawBreaks breaks = spring_festival_breaks();
    const DateTime today = make_datetime(2026, 12, 31);
    int expected = FIRST_DRAW_NUMBER;
    int closed = 0;
    // Walks every day from the first draw day through today, inclusive.
    for (DateTime day = first_draw_day(); days_from_to(day, today) >= 0; day = add_days(day, 1)) {
        // One row a day keeps the expected draw number a plain counter.
        const std::vector<DrawRow> rows = served_draws(day, today, 1, breaks);
        if (breaks.closed(day)) {
            ASSERT_TRUE(rows.empty()) << format_ymd(day).str();
            ++closed;
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << format_ymd(day).str();
        ASSERT_EQ(rows[0].fields[0], std::to_string(expected)) << format_ymd(day).str();
        ++expected;
    }
    // Sixteen years, 2011 to 2026, with seven closed days each.
    EXPECT_EQ(closed, 16 * 7) << "2011 to 2026";
    // Without breaks, the numbers are those the site served before it had any.
    const DateTime day = make_datetime(2024, 2, 20);
    // An empty DrawBreaks gives the same rows as the call without breaks, numbered by day index.
    EXPECT_EQ(served_draws(day, today, 3, DrawBreaks()), draws_of_day(day, 3));
    EXPECT_EQ(draws_of_day(day, 3)[0].fields[0],
              std::to_string(FIRST_DRAW_NUMBER + draw_day_index(day) * 3));
    // The rows' numbers besides the draw number do not depend on the breaks.
    const std::vector<DrawRow> with = draws_of_day(day, 3, std::nullopt, breaks);
    const std::vector<DrawRow> without = draws_of_day(day, 3);
    for (std::size_t i = 0; i < with.size(); ++i) {
        EXPECT_TRUE(std::equal(with[i].fields.begin() + 1, with[i].fields.end(),
                               without[i].fields.begin() + 1));
    }
}

TEST(RenderPage, ABarePageStatesNothing) {
    const DateTime day = make_datetime(2024, 2, 10);
    const std::string normal = render_page(day, {});
    // The bare style drops both the count and the no-data text that the normal empty page shows.
    const std::string bare = render_page(day, {}, PageStyle{.bare = true});
    // "共 0 期" and "本日无开奖数据" in code page 936.
    EXPECT_NE(normal.find("\xB9\xB2 0 \xC6\xDA"), std::string::npos);
    EXPECT_NE(normal.find("\xB1\xBE\xC8\xD5\xCE\xDE\xBF\xAA\xBD\xB1\xCA\xFD\xBE\xDD"),
              std::string::npos);
    EXPECT_EQ(bare.find("\xB9\xB2"), std::string::npos);
    EXPECT_EQ(bare.find("\xB1\xBE\xC8\xD5\xCE\xDE"), std::string::npos);
}

}  // namespace
}  // namespace kl8
