/*
 * Tests the record-to-CSV conversion: reading the time of day from a record's date-time field, and
 * converting a whole record file into a CSV ordered by draw number. The time test feeds
 * `read_draw_time` a table of fields and checks both its success flag and the "HH:MM" text it
 * writes. The file test starts from twelve clean generated lines and applies an edit to them, such
 * as reordering, duplicating, correcting or padding. It writes the edited lines to a temporary
 * record file, converts it with no header row, and parses the CSV back through `csv_draws`. It
 * then compares the result with an edited copy of the clean expectation and with the counters in
 * the result.
 */
#include "quality/draw_convert.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "tests/support/record_fixtures.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

// The table pins down the accepted form: the hour may have one or two digits, the minute and any
// seconds must have exactly two, seconds are range-checked and then dropped, and surrounding
// blanks are trimmed. Anything left after the time rejects the field.
TEST(DrawConvertTest, TheTimeOfDayOfFieldTwo) {
    struct Case {
        const char* field;
        const char* time;  // nullptr: not a time of day
        const char* why;
    };
    const Case cases[] = {
        {"2024-01-05 09:05", "09:05", "as the site writes it"},
        {"2024-01-05 9:05", "09:05", "a one-digit hour"},
        {"2024-01-05 23:59:59", "23:59", "seconds are dropped"},
        {"2024/1/5 00:00", "00:00", "midnight, another date form"},
        {"2024-01-05", nullptr, "no time"},
        {"2024-01-05 ", nullptr, "a space and nothing"},
        {"2024-01-05 24:00", nullptr, "hour 24"},
        {"2024-01-05 09:60", nullptr, "minute 60"},
        {"2024-01-05 09:05:60", nullptr, "second 60"},
        {"2024-01-05 09:5", nullptr, "a one-digit minute"},
        {"2024-01-05 109:05", nullptr, "three hour digits"},
        {"2024-01-05 09:05 x", nullptr, "something after it"},
        {" 2024-01-05\t09:05\t", "09:05", "spaces and tabs around it, a tab before the time"},
        {"2024-01-05 25:35", nullptr, "hour 25"},
        {"2024-01-05 09:05:3", nullptr, "a one-digit second"},
        {"2024-01-05 09-05", nullptr, "another separator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The buffer is pre-filled with non-digits, so if the function reports success without
        // writing all five characters, the string check fails.
        char time[6] = "xxxxx";
        const bool read = read_draw_time(c.field, time);
        EXPECT_EQ(read, c.time != nullptr);
        // The buffer is only compared when a time is expected, so nothing is required of it after
        // a rejected field.
        if (c.time != nullptr) {
            EXPECT_STREQ(time, c.time);
        }
    }
}

// The CSV's rows as "draw number/extra number", in the CSV's order.
std::vector<std::string> csv_draws(const std::string& csv) {
    // Each CSV row is read as number, date, time and extra, and only the first and fourth fields
    // are kept. With no header row in these tests, every line of the file is a draw.
    std::vector<std::string> draws;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string number, date, time, extra;
        std::getline(fields, number, ',');
        std::getline(fields, date, ',');
        std::getline(fields, time, ',');
        std::getline(fields, extra, ',');
        draws.push_back(number + "/" + extra);
    }
    return draws;
}

// Draws in draw-number order whatever the file's order, one row per draw number (the later
// line's), with the lines left out and the corrections counted.
TEST(DrawConvertTest, DrawsInNumberOrderOneRowEach) {
    // Four days of three draws give twelve lines; line i holds draw 100001 + i, so the second day
    // is indices 3 to 5.
    const std::vector<test::Row> rows =
        test::history_rows(make_datetime(2024, 1, 1), {3, 3, 3, 3});  // 100001 .. 100012
    std::vector<std::string> week;
    std::vector<std::string> expected;
    for (const test::Row& r : rows) {
        week.push_back(test::row_line(r));
        expected.push_back(std::to_string(r.number) + "/" + std::to_string(r.extra));
    }
    struct Case {
        std::function<void(std::vector<std::string>&)> edit;
        std::function<void(std::vector<std::string>&)> expect;  // edits the clean expectation
        std::int64_t repeated;
        std::int64_t corrections;
        const char* why;
    };
    // Returns the third comma-separated field of a record line, the one after the date-time. For
    // example, "1,2024-01-05 09:05,33,01,…" gives "33".
    const auto extra_of = [](const std::string& line) {
        const std::size_t start = line.find(',', line.find(',') + 1) + 1;
        return line.substr(start, line.find(',', start) - start);
    };
    // Each edit is applied to a copy of the clean week, and each expect lambda adjusts the clean
    // "number/extra" list. The `repeated` field counts lines beyond the first for a draw number,
    // and `corrections` counts draw numbers whose copies differ.
    const Case cases[] = {
        {[](auto&) {}, [](auto&) {}, 0, 0, "a file in order"},
        {[](auto& l) { std::rotate(l.begin() + 3, l.begin() + 6, l.end()); }, [](auto&) {}, 0, 0,
         "a mended day's lines after the later days"},
        {[](auto& l) { std::reverse(l.begin(), l.end()); }, [](auto&) {}, 0, 0,
         "every line out of order"},
        {[](auto& l) {
             // Appends a second copy of the second day, so three lines repeat draws already seen
             // with identical content: three repeats and no correction.
             const std::vector<std::string> day_2(l.begin() + 3, l.begin() + 6);
             l.insert(l.end(), day_2.begin(), day_2.end());
         },
         [](auto&) {}, 3, 0, "a day held twice (merged files)"},
        {[](auto& l) { l.insert(l.begin() + 6, test::with_extra_number(l[4])); },
         [&](auto& e) { e[4] = "100005/" + extra_of(test::with_extra_number(week[4])); }, 1, 1,
         "a correction: the later line is kept"},
        {[](auto& l) {
             // Draw 100001 appears three times: the original, a changed copy and an unchanged
             // copy. That gives two repeats but only one corrected draw number, and because the
             // last line wins, the expectation is unchanged.
             l.push_back(test::with_extra_number(l[0]));
             l.push_back(l[0]);
         },
         [](auto&) {}, 2, 1, "corrected and corrected back: the last line is kept"},
        {[](auto& l) { l[7] = test::padded_line(l[7]); }, [](auto&) {}, 0, 0,
         "a padded line is read past its padding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> lines = week;
        c.edit(lines);
        std::vector<std::string> want = expected;
        c.expect(want);
        std::string text;
        // Every line ends in CR LF, the record file's line ending.
        for (const std::string& l : lines) text += l + "\r\n";
        test::TempDir dir;
        ConvertOptions options;
        // With no header, `csv_draws` can treat every CSV line as a draw.
        options.header = HeaderLanguage::none;
        const ConvertResult result = convert_record_file(test::file_with(dir / "record.txt", text),
                                                         dir / "draws.csv", options);
        ASSERT_EQ(result.outcome, ConvertOutcome::ok) << result.message;
        EXPECT_EQ(csv_draws(test::read_file(dir / "draws.csv")), want);
        // The draw count equals the number of distinct draw numbers, since repeats are folded into
        // one row.
        EXPECT_EQ(result.draws, static_cast<std::int64_t>(want.size()));
        EXPECT_EQ(result.repeated, c.repeated);
        EXPECT_EQ(result.corrections, c.corrections);
        EXPECT_EQ(result.bad_lines, 0);
    }
}

}  // namespace
}  // namespace kl8
