// The days a record file holds, as the harvest reads them to skip days already exported.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/datetime.h"
#include "record/held_days.h"
#include "record/record_file.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

// Days are compared as the numbers day_number gives, so each expected day here goes through the
// same make_datetime and day_number as the code under test.
int day_of(int y, int m, int d) { return day_number(make_datetime(y, m, d)); }

// The one reading of a line's day, the same for the export, check, convert and chart.
TEST(RecordFileTest, LineDayIsReadByTheRowRules) {
    // Each case pairs a line with the day it must yield, or nullopt when it must yield none; why
    // is shown in any failure through SCOPED_TRACE.
    struct Case {
        std::string line;
        std::optional<int> day;
        const char* why;
    };
    // The day is read from the second comma field. A date followed by a space, a tab, a comma or
    // nothing gives the day, and padding before or around it is read past. A time before the date,
    // an impossible date such as 2014-02-30, an empty or missing field, or a zero byte inside the
    // date gives none.
    const Case cases[] = {
        {"100001,2010-09-03 09:05,7,01,02", day_of(2010, 9, 3), "the site's draw time"},
        {"1,2014/1/5", day_of(2014, 1, 5), "no time, no third field"},
        {"1,2014-01-05,09:05,3", day_of(2014, 1, 5), "a comma between date and time"},
        {"1,2014\xC4\xEA"
         "1\xD4\xC2"
         "9\xC8\xD5 8:00,3",
         day_of(2014, 1, 9), "2014年1月9日"},
        {"1,,2014-01-05", std::nullopt, "an empty second field"},
        {"1", std::nullopt, "no second field"},
        {"", std::nullopt, "an empty line"},
        {"1,2014-02-30 09:05", std::nullopt, "no such day"},
        {"1, 2014-01-05", day_of(2014, 1, 5), "a space before the day is padding"},
        {"1,\t2014-01-05 \t09:05\t,3", day_of(2014, 1, 5), "tabs and spaces around the time"},
        {"1,2014-01-05\t09:05", day_of(2014, 1, 5), "a tab between date and time"},
        {"1,09:05 2014-01-05", std::nullopt, "the day after the time"},
        {std::string("1,2014-01-05\0x", 14), std::nullopt, "a zero byte in the date part"},
    };
    // Both readers are checked on every line, so record_line_day and check_row cannot come to read
    // a different day from the same line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(record_line_day(c.line), c.day);
        EXPECT_EQ(check_row(c.line).day, c.day) << "the row check reads the same day";
    }
}

// A line of 23 fields: the draw number, field 2, and 21 numbers.
std::string row(const std::string& number, const std::string& field2) {
    std::string line = number + "," + field2;
    // Fields 3 to 23 are 1 to 21 on every line, so lines differ only in the draw number and field
    // 2.
    for (int k = 1; k <= 21; ++k) line += "," + std::to_string(k);
    return line;
}

// The lines are written in the day order 3rd, 1st, 3rd, 2nd. Held days come back sorted with each
// day once, and last_day is the 3rd, the latest day, although the last line is on the 2nd.
TEST(RecordFileTest, HeldDaysComeFromTheOldLinesAndTheWrittenOnes) {
    test::TempDir dir("record");
    ASSERT_TRUE(test::write_file(dir / "r.txt", row("1", "2014-01-03 09:05") + "\r\n" +
                                                    row("2", "2014-01-01 09:05") + "\r\n" +
                                                    row("3", "2014-01-03 09:10") + "\r\n" +
                                                    row("4", "2014-01-02 09:05") + "\r\n"));
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open()) << file->error();
    HeldDays held = file->held_days();
    std::vector<int> days;
    for (const DayDraws& d : held.days) days.push_back(d.day);
    EXPECT_EQ(days, (std::vector<int>{day_of(2014, 1, 1), day_of(2014, 1, 2), day_of(2014, 1, 3)}));
    EXPECT_EQ(held.last_day, day_of(2014, 1, 3)) << "the latest day, not the last line's";
    EXPECT_EQ(held.lines_without_day, 0);

    // An insert updates the held days without reopening: the 7th becomes a fourth day and the new
    // latest.
    ASSERT_EQ(file->insert_line(Text(row("5", "2014-01-07 09:05"))), InsertResult::written);
    EXPECT_EQ(file->held_days().last_day, day_of(2014, 1, 7));
    EXPECT_EQ(file->held_days().days.size(), 4u);
    // A line with no readable day is still written, but afterwards last_day is nullopt and the
    // line counts in lines_without_day.
    ASSERT_EQ(file->insert_line(Text(row("6", "junk"))), InsertResult::written);
    EXPECT_EQ(file->held_days().last_day, std::nullopt);
    EXPECT_EQ(file->held_days().lines_without_day, 1);
}

// Held days from (day, lines, first draw number) triples; the last line is on the last day.
HeldDays held_of(std::initializer_list<std::array<int, 3>> days) {
    HeldDays held;
    for (const auto& [day, lines, first] : days) {
        // Each triple gives a day with draws numbered first to first + lines - 1, so {d, 5, 1}
        // holds draws 1 to 5. Setting draws to lines makes every line a distinct draw.
        DayDraws d{.day = day, .lines = lines, .first = first, .last = first + lines - 1};
        d.draws = lines;
        held.days.push_back(d);
    }
    // held_of needs at least one triple, since last_day is taken from days.back(); triples are
    // listed in day order.
    held.last_day = held.days.back().day;
    return held;
}

// In every case, first_day_to_fetch is the earliest day from d that is not in settled, and the
// last day is never settled.
TEST(HeldDaysTest, ADayIsSettledOnlyWhenItsDrawsAreComplete) {
    const int d = day_of(2014, 1, 1);
    struct Case {
        HeldDays held;
        std::vector<int> settled;  // before the last day, days from d
        // This holds the days whose line count falls below the daily count, which is the lower
        // median of the counts. In the sixth case the counts are 5,5,5,5,6,6,6,6, the lower median
        // is 5, and no day is short.
        std::vector<int> short_of_draws;
        std::optional<int> first_to_fetch;
        const char* why;
    };
    // In the second case, d+1 holds draws 6 to 8 but d+2 starts at 11. That makes d+1 short, with
    // three lines against the median of 5, and it is the first day to fetch. In the third case, d
    // ends at 5 but d+1 starts at 8. So d is neither settled nor short, and fetching goes back to
    // d.
    const Case cases[] = {
        {held_of({{d, 5, 1}, {d + 1, 5, 6}, {d + 2, 5, 11}}),
         {d, d + 1},
         {},
         d + 2,
         "numbers that run on: every day before the last is settled"},
        {held_of({{d, 5, 1}, {d + 1, 3, 6}, {d + 2, 5, 11}, {d + 3, 5, 16}}),
         {d},
         {d + 1},
         d + 1,
         "the end of a day missing: its count, and the next day's first number, say so"},
        {held_of({{d, 5, 1}, {d + 1, 3, 8}, {d + 2, 5, 11}, {d + 3, 5, 16}}),
         {d + 2},
         {d + 1},
         d,
         "the start of a day missing: the day before does not run on into it"},
        {held_of({{d, 5, 1}, {d + 2, 5, 11}, {d + 3, 5, 16}}),
         {d, d + 2},
         {},
         d + 1,
         "a hole: the numbers do not run on across the day without lines, which is fetched"},
        {held_of({{d, 5, 1}, {d + 3, 5, 6}, {d + 4, 5, 11}}),
         {d, d + 1, d + 2, d + 3},
         {},
         d + 4,
         "days without draws: the numbers run on across them"},
        {held_of({{d, 5, 1},
                  {d + 1, 5, 6},
                  {d + 2, 5, 11},
                  {d + 3, 5, 16},
                  {d + 4, 6, 21},
                  {d + 5, 6, 27},
                  {d + 6, 6, 33},
                  {d + 7, 6, 39}}),
         {d, d + 1, d + 2, d + 3, d + 4, d + 5, d + 6},
         {},
         d + 7,
         "a lasting change of the daily count is no shortage (the lower median)"},
        {held_of({{d, 2, 1}}), {}, {}, d, "a lone day: the last day, always fetched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const DayJudgement judged = judge_held_days(c.held, c.held.last_day);
        EXPECT_EQ(judged.settled, c.settled);
        EXPECT_EQ(judged.short_of_draws, c.short_of_draws);
        // Here first_day_to_fetch gets nullopt as its second argument, while the judgement above
        // gets the last day.
        EXPECT_EQ(first_day_to_fetch(c.held, std::nullopt), c.first_to_fetch);
    }
}

TEST(HeldDaysTest, DaysStillDrawingAreNoNeighboursAndLinesWithoutNumbersAreNotJudged) {
    const int d = day_of(2014, 1, 1);
    // The counts are 5, 5, 5 and 1 over four days, and the single line of d+3 is the day still
    // drawing.
    HeldDays held = held_of({{d, 5, 1}, {d + 1, 5, 6}, {d + 2, 5, 11}, {d + 3, 1, 16}});
    // Today's single draw so far would lower no median: without it the days are judged alike.
    EXPECT_EQ(judge_held_days(held, std::nullopt, d + 3).short_of_draws, std::vector<int>{});
    // Without a day named as still drawing, the counts are 1,5,5,5 with a lower median of 5, so
    // the one line of d+3 makes it short.
    EXPECT_EQ(judge_held_days(held, std::nullopt, std::nullopt).short_of_draws,
              std::vector<int>{d + 3});
    // Once the lines of d+1 are marked unreadable, no day is settled, not even d before it, and
    // fetching starts again from d.
    held.days[1].readable = false;
    EXPECT_EQ(judge_held_days(held, held.last_day).settled, std::vector<int>{});
    EXPECT_EQ(first_day_to_fetch(held, std::nullopt), d);
}

TEST(HeldDaysTest, TheFileKeepsEachDaysDrawNumbersAndTheDayOfACutLine) {
    test::TempDir dir("record");
    // Day 2014-01-02 with draws 7 and 5 (out of order), then a line cut after its date.
    ASSERT_TRUE(test::write_file(dir / "r.txt", row("4", "2014-01-01 09:05") + "\r\n" +
                                                    row("7", "2014-01-02 09:05") + "\r\n" +
                                                    row("5", "2014-01-02 09:10") + "\r\n" +
                                                    "8,2014-01-03 09:05,1,2"));
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open()) << file->error();
    const HeldDays& held = file->held_days();
    // The cut last line is not held as a day, so only the 1st and 2nd are counted.
    ASSERT_EQ(held.days.size(), 2u);
    EXPECT_EQ(held.days[1].day, day_of(2014, 1, 2));
    EXPECT_EQ(held.days[1].lines, 2);
    EXPECT_EQ(held.days[1].first, 5);
    // first and last are the smallest and largest draw numbers of the day (5 and 7), not those of
    // its first and last lines.
    EXPECT_EQ(held.days[1].last, 7);
    // The date of the cut line is whole, so its day can still be told.
    EXPECT_EQ(file->cut_line_day(), day_of(2014, 1, 3));

    // A cut inside the date part tells no day: "2014-01-1" may have been 2014-01-15.
    ASSERT_TRUE(
        test::write_file(dir / "s.txt", row("4", "2014-01-01 09:05") + "\r\n" + "8,2014-01-1"));
    auto cut_in_date = RecordFile::open(dir / "s.txt");
    ASSERT_TRUE(cut_in_date->is_open()) << cut_in_date->error();
    EXPECT_EQ(cut_in_date->cut_line_day(), std::nullopt);
}

// The export's judgement of a real file's days, by the rules check applies: distinct draws,
// copies told apart from gaps, one rule for the time, lines dated outside the game left out.
TEST(HeldDaysTest, AFilesDaysAreJudgedByTheirDistinctDraws) {
    const DateTime jan_1 = make_datetime(2024, 1, 1);
    const int today = day_of(2024, 2, 1);
    const auto jan = [](int d) { return day_of(2024, 1, d); };
    const std::vector<std::string> week = [&] {
        std::vector<std::string> lines;
        // Seven days of five rows from 1 January make 35 lines. Indices 5 to 9 are the 2nd and 10
        // to 14 the 3rd, which the edits below rely on.
        for (const test::Row& r : test::history_rows(jan_1, {5, 5, 5, 5, 5, 5, 5})) {
            lines.push_back(test::row_line(r));
        }
        return lines;
    }();
    const std::string stray_1970 = test::row_line(test::make_row(1, make_datetime(1970, 1, 1), 0));
    const std::string stray_2030 = test::row_line(test::make_row(1, make_datetime(2030, 1, 1), 0));
    struct Case {
        std::function<void(std::vector<std::string>&)> edit;
        std::vector<int> short_of_draws;
        std::vector<int> held_twice;
        std::optional<int> first_to_fetch;
        // This counts the lines dated outside the game, such as the 1970 and 2030 strays, which
        // are left out of the judgement of days.
        std::int64_t out_of_range;
        const char* why;
    };
    const Case cases[] = {
        {[](auto&) {}, {}, {}, jan(7), 0, "a clean week: the latest day is fetched"},
        {[](auto& l) { l[12] = l[11]; },
         {jan(3)},
         {},
         jan(3),
         0,
         "one number twice and one missing: five lines, four draws, a gap"},
        {[](auto& l) {
             const std::vector<std::string> day_2(l.begin() + 5, l.begin() + 10);
             l.insert(l.end(), day_2.begin(), day_2.end());
         },
         {},
         {jan(2)},
         jan(7),
         0,
         "a day held twice (merged files): complete, not fetched again"},
        {[](auto& l) { l.push_back(test::with_extra_number(l[6])); },
         {},
         {jan(2)},
         jan(7),
         0,
         "a draw the site corrected: still every number of the day"},
        {[&](auto& l) { l.push_back(stray_1970); },
         {},
         {},
         jan(7),
         1,
         "a stray row of 1970-01-01 does not move the start"},
        {[&](auto& l) { l.insert(l.begin(), stray_2030); },
         {},
         {},
         jan(7),
         1,
         "a stray row after tomorrow is not the latest day"},
        {[](auto& l) { l[12].replace(l[12].find(' ') + 1, 5, "25:35"); },
         {jan(3)},
         {},
         jan(3),
         0,
         "a time of day past 23:59 leaves its day to fetch again"},
        {[](auto& l) { l[12] = test::padded_line(l[12]); },
         {},
         {},
         jan(7),
         0,
         "spaces and tabs around fields are read past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case edits a fresh copy of the week, so one case's edit never reaches the next.
        std::vector<std::string> lines = week;
        c.edit(lines);
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        test::TempDir dir("record");
        ASSERT_TRUE(test::write_file(dir / "r.txt", text));
        auto file = RecordFile::open(dir / "r.txt");
        ASSERT_TRUE(file->is_open()) << file->error();
        // today is 1 February, after every day of the week and before the 2030 stray. Every case
        // expects a judgement to come back.
        const std::optional<DayJudgement> judged = judge_record_days(file->held_days(), today);
        ASSERT_TRUE(judged.has_value());
        EXPECT_EQ(judged->short_of_draws, c.short_of_draws);
        EXPECT_EQ(judged->held_twice, c.held_twice);
        EXPECT_EQ(judged->lines_out_of_range, c.out_of_range);
        // Both forms of first_day_to_fetch must name the same day: one is given this judgement,
        // the other is given only today.
        EXPECT_EQ(first_day_to_fetch(file->held_days(), *judged, today), c.first_to_fetch);
        EXPECT_EQ(first_day_to_fetch(file->held_days(), today), c.first_to_fetch);
    }
}

}  // namespace
}  // namespace kl8
