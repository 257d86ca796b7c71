// The days a record file holds, as the harvest reads them to skip days already exported.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/datetime.h"
#include "harvest/record_file.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace test {
// Declared here so the test can require record_line_day and this function to read every line to
// the same day.
std::optional<int> check_row_day(std::string_view line);
}
namespace {

// Converts a calendar date to the day number that record_line_day is expected to return.
int day_of(int y, int m, int d) { return day_number(make_datetime(y, m, d)); }

TEST(RecordFileTest, LineDayIsReadAsTheCheckReadsIt) {
    struct Case {
        std::string line;
        std::optional<int> day;
        const char* why;
    };
    // The day must start right after the first comma, written with '-', '/' or the year/month/day
    // bytes. A time or a third field after it is ignored. An impossible date, a leading space, a
    // time before the date or a zero byte gives no day.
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
        {"1, 2014-01-05", std::nullopt, "a space before the day"},
        {"1,09:05 2014-01-05", std::nullopt, "the day after the time"},
        {std::string("1,2014-01-05\0x", 14), std::nullopt, "a zero byte in the date part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(record_line_day(c.line), c.day);
        EXPECT_EQ(record_line_day(c.line), test::check_row_day(c.line)) << "as the check reads it";
    }
}

// A line of 23 fields: the draw number, field 2, and 21 numbers.
std::string row(const std::string& number, const std::string& field2) {
    // Fields 3 to 23 are the numbers 1 to 21, so only field 2 differs between rows.
    std::string line = number + "," + field2;
    for (int k = 1; k <= 21; ++k) line += "," + std::to_string(k);
    return line;
}

TEST(RecordFileTest, HeldDaysComeFromTheOldLinesAndTheWrittenOnes) {
    test::TempDir dir("record");
    ASSERT_TRUE(test::write_file(dir / "r.txt", row("1", "2014-01-03 09:05") + "\r\n" +
                                                    row("2", "2014-01-01 09:05") + "\r\n" +
                                                    row("3", "2014-01-03 09:10") + "\r\n" +
                                                    row("4", "2014-01-02 09:05") + "\r\n"));
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open()) << file->error();
    HeldDays held = file->held_days();
    // held_days lists each day once, in ascending order, whatever the order of the lines.
    EXPECT_EQ(held.days,
              (std::vector<int>{day_of(2014, 1, 1), day_of(2014, 1, 2), day_of(2014, 1, 3)}));
    EXPECT_EQ(held.last_day, day_of(2014, 1, 2)) << "the last line's day, not the latest";
    EXPECT_EQ(held.lines_without_day, 0);

    ASSERT_EQ(file->insert_line(Text(row("5", "2014-01-07 09:05"))), InsertResult::written);
    EXPECT_EQ(file->held_days().last_day, day_of(2014, 1, 7));
    EXPECT_EQ(file->held_days().days.size(), 4u);
    // A written line without a day clears last_day and is counted in lines_without_day.
    ASSERT_EQ(file->insert_line(Text(row("6", "junk"))), InsertResult::written);
    EXPECT_EQ(file->held_days().last_day, std::nullopt);
    EXPECT_EQ(file->held_days().lines_without_day, 1);
}

}  // namespace
}  // namespace kl8
