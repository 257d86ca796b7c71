/*
 * Tests the calendar layer, where a DateTime holds a day count as a double, with day 0 on
 * 1899-12-30 and the fraction as the time of day. parse_datetime takes several day and time forms
 * and returns DATETIME_MIN for anything it refuses. read_day is stricter and takes exactly one day
 * plus an optional checked time. Tables then check the field getters, add_days, date_only,
 * day_number, days_from_to and the text formatters. The last test sweeps every day of years
 * 100..9999 against std::chrono's calendar.
 */
#include "foundation/datetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace kl8 {
namespace {

// EXPECT_DOUBLE_EQ allows a few units in the last place, so times that are inexact fractions of a
// day still match.
TEST(DateTimeTest, Parse) {
    struct Case {
        Text text;
        double expected;
        const char* why;
    };
    // 45296 is 2024/1/5 and 08:30:15 is 30615 seconds, so t0830 = 45296 + 30615/86400, about
    // 45296.3543.
    const double t0830 = 45296.0 + (8 * 3600 + 30 * 60 + 15) / 86400.0;
    // Before day 0 the fraction is taken away from the negative day: 1899/12/29 is day -1, and
    // 06:00 (0.25) makes the value -1.25 rather than -0.75.
    const Case cases[] = {
        {"2010-09-03", 40424.0, "dashes with leading zeros"},
        {"2014/9/9", 41891.0, "the day text form"},
        {"\xA3\xB2\xA3\xB0\xA3\xB2\xA3\xB4\xA3\xAF\xA3\xB1\xA3\xAF\xA3\xB5", 45296.0,
         "full-width digits and slashes"},
        {"2024/1/5", 45296.0, "plain"},
        {"20240105", 45296.0, "no separators"},
        {"2024/1/5 8:30:15", t0830, "with a time"},
        {"2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5"
         "8\xCA\xB1"
         "30\xB7\xD6"
         "15\xC3\xEB",
         t0830, "Chinese marks"},
        {"2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5"
         "8\xCA\xB1"
         "30\xB7\xD6"
         "15\xC3\xEB\xBA\xF3",
         t0830, "anything after the seconds mark is ignored"},
        {"2024-01-05 08:30:15", t0830, "leading zeros"},
        {"2024-02-29", 45351.0, "leap day"},
        {"2024/1/5 ", 45296.0, "a space after the day"},
        {"1899/12/30", 0.0, "day 0"},
        {"1899/12/29 6:00", -1.25, "before day 0 the time counts positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_DOUBLE_EQ(parse_datetime(c.text).value, c.expected);
    }
    // Every refusal, whether an impossible date such as 2023-02-29 or 1900/2/29, a field out of
    // range, a short year, a T or empty text, yields exactly DATETIME_MIN. Callers detect failure
    // by comparing with it.
    const char* invalid[] = {
        "2023-02-29", "1900/2/29",      "2024/2/30",      "2024/13/1", "2024/1/5 24:00",
        "99/1/1",     "2024/1",         "2024/1/5T08:00", "",          "2024/1/5 8:60",
        "abc",        "2024/1/5 8:0:60"};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_datetime(text), DATETIME_MIN);
    }
}

TEST(DateTimeTest, TheYearHasExactlyFourDigits) {
    struct Case {
        Text text;
        double expected;  // DATETIME_MIN.value: refused
        const char* why;
    };
    // The year must be four digits with a value of at least 1000: '0202' is year 202 and is
    // refused, and five digits are refused even with a leading zero.
    const Case cases[] = {
        {"2010-09-03", 40424.0, "four digits"},
        {"2010/9/3", 40424.0, "four digits, month and day without zeros"},
        {"\xA3\xB2\xA3\xB0\xA3\xB1\xA3\xB0\xC4\xEA\xA3\xB9\xD4\xC2\xA3\xB3\xC8\xD5", 40424.0,
         "full-width digits with the Chinese marks"},
        {"20100903", 40424.0, "no separators, two-digit month and day"},
        {"1000/1/1", make_datetime(1000, 1, 1).value, "the first four-digit year"},
        {"02024-01-01", DATETIME_MIN.value, "five digits with a leading zero"},
        {"12024-01-01", DATETIME_MIN.value, "five digits"},
        {"0202/4/1", DATETIME_MIN.value, "four digits, but year 202"},
        {"202-04-01", DATETIME_MIN.value, "three digits"},
        {"100/1/1", DATETIME_MIN.value, "three digits, DATETIME_MIN's own day"},
        {"99/1/1", DATETIME_MIN.value, "two digits"},
        {"2010093", DATETIME_MIN.value, "no separators, one-digit day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_DOUBLE_EQ(parse_datetime(c.text).value, c.expected);
    }
}

TEST(DateTimeTest, ReadDayTakesExactlyADay) {
    struct Case {
        Text text;
        std::optional<DateTime> expected;  // nullopt: refused
        const char* why;
    };
    const DateTime jan5 = make_datetime(2024, 1, 5);
    // read_day takes the ISO, slash, dot, eight-digit or marked forms of one day. An optional time
    // after a single space must be valid even though it is dropped. Any extra field, mixed
    // separators, a three-digit month or day, or a leading space is refused.
    const Case cases[] = {
        {"2024-01-05", jan5, "ISO form"},
        {"2024/1/5", jan5, "the site's day text"},
        {"2024.1.5", jan5, "dots"},
        {"20240105", jan5, "eight digits"},
        {"2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5",
         jan5, "the date box's text"},
        {"2024\xC4\xEA"
         "1\xD4\xC2"
         "5",
         jan5, "the Chinese form without its day mark"},
        {"\xA3\xB2\xA3\xB0\xA3\xB2\xA3\xB4\xA3\xAF\xA3\xB1\xA3\xAF\xA3\xB5", jan5,
         "full-width digits and slashes"},
        {"2024-01-05 08:30", jan5, "a time is checked and dropped"},
        {"2024/1/5 8:30:15", jan5, "a time with seconds"},
        {"20240105 23:59", jan5, "eight digits and a time"},
        {"2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5"
         "8\xCA\xB1"
         "30\xB7\xD6",
         jan5, "a Chinese time right after the day mark"},
        {"2024-02-29", make_datetime(2024, 2, 29), "a leap day"},
        {"2024-01-019", std::nullopt, "a third digit in the day"},
        {"202401011", std::nullopt, "nine digits"},
        {"2024/1/1/1", std::nullopt, "a fourth field"},
        {"2024-001-05", std::nullopt, "a third digit in the month"},
        {"2024-01-05-", std::nullopt, "a separator after the day"},
        {"2024-01-05x", std::nullopt, "a letter after the day"},
        {"2024-01-0", std::nullopt, "day 0"},
        {"2024-1/5", std::nullopt, "two kinds of separator"},
        {"2024:1:5", std::nullopt, "a time's separator between the date's fields"},
        {"2024-01", std::nullopt, "no day"},
        {"2024-01-05 8", std::nullopt, "an hour without its minutes"},
        {"2024-01-05 8:3", std::nullopt, "minutes of one digit"},
        {"2024-01-05 24:00", std::nullopt, "hour 24"},
        {"2024-01-05 08:30:15:01", std::nullopt, "a fourth time field"},
        {"2024-01-05  08:30", std::nullopt, "two spaces"},
        {"2024-01-058:30", std::nullopt, "a time without its space"},
        {"2024-01-05T08:30", std::nullopt, "ISO's T"},
        {"2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5"
         "x",
         std::nullopt, "a letter after the day mark"},
        {"2023-02-29", std::nullopt, "no such day"},
        {"02024-01-05", std::nullopt, "a year of five digits"},
        {"224-01-05", std::nullopt, "a year of three digits"},
        {"0999-01-05", std::nullopt, "a year before 1000"},
        {" 2024-01-05", std::nullopt, "a leading space (callers trim)"},
        {"", std::nullopt, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Refused rows must give DATETIME_MIN; printing got.value shows what was read instead.
        const DateTime got = read_day(c.text);
        if (c.expected) {
            EXPECT_EQ(got, *c.expected) << got.value;
        } else {
            EXPECT_EQ(got, DATETIME_MIN) << got.value;
        }
    }
}

TEST(DateTimeTest, ReadDayReadsEveryDayItsOwnForms) {
    // Every day of the four-digit years that lie around the draws, in each form read_day takes.
    for (DateTime dt = make_datetime(1999, 1, 1); dt.value < make_datetime(2031, 1, 1).value;
         dt = add_days(dt, 1)) {
        const std::string y = std::to_string(year_of(dt));
        const std::string m = std::to_string(month_of(dt));
        const std::string d = std::to_string(day_of(dt));
        const std::string mm = (month_of(dt) < 10 ? "0" : "") + m;
        const std::string dd = (day_of(dt) < 10 ? "0" : "") + d;
        struct Form {
            std::string text;
            bool two_digit_day;  // a digit more can make no other day
        };
        for (const Form& f :
             {Form{y + "-" + mm + "-" + dd, true}, Form{y + "/" + m + "/" + d, false},
              Form{y + mm + dd, true}, Form{y + "." + m + "." + dd, true}}) {
            // ASSERT stops at the first bad day, so one fault does not flood the log across the
            // 11,688 days from 1999 through 2030.
            ASSERT_EQ(read_day(Text(f.text)), dt) << f.text;
            // A fourth field after any form must be refused.
            ASSERT_EQ(read_day(Text(f.text + "/1")), DATETIME_MIN) << f.text << "/1";
            // Without padding, adding a digit to the slash form can make another real day, as
            // 2024/1/1 becomes 2024/1/11. So only forms with a two-digit day are checked for a
            // refused extra digit.
            if (f.two_digit_day) ASSERT_EQ(read_day(Text(f.text + "1")), DATETIME_MIN) << f.text;
        }
    }
}

TEST(DateTimeTest, AddDays) {
    struct Case {
        DateTime dt;
        int n;
        DateTime expected;
        const char* why;
    };
    // A negative value keeps its time of day as a magnitude below the day, so -1.25 is day -1 at
    // 06:00. One day on gives 0.25, day 0 at 06:00, not -0.25.
    const Case cases[] = {
        {make_datetime(2024, 2, 28, 13, 45), 1, make_datetime(2024, 2, 29, 13, 45),
         "into a leap day"},
        {make_datetime(2024, 3, 1), -1, make_datetime(2024, 2, 29), "back into a leap day"},
        {{-1.25}, 1, {0.25}, "across day 0 forward keeps 06:00"},
        {{-0.25}, -1, {-1.25}, "from the negative zero day back"},
        {{0.25}, -1, {-1.25}, "from day 0 back"},
        {{-2.5}, 2, {0.5}, "two days across day 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_NEAR(add_days(c.dt, c.n).value, c.expected.value, 1e-9);
    }
    // A value outside the calendar, moved by 0 days, must come back unchanged; memcmp checks it
    // byte for byte rather than merely near.
    const double outside = 9e6;
    DateTime same = add_days(DateTime{outside}, 0);
    EXPECT_EQ(std::memcmp(&same.value, &outside, sizeof outside), 0);
}

// The getters round to the nearest second first: 45296.99999999 is under a millisecond before
// midnight, so it reads as day 6, hour 0. Out-of-range values clamp: 2958465.5 gives year 9999 at
// hour 0, and -1e9 gives year 100, month 1.
TEST(DateTimeTest, FieldsClampAndRound) {
    EXPECT_EQ(day_of(DateTime{45296.99999999}), 6);  // 23:59:59.999 rounds to the next day
    EXPECT_EQ(hour_of(DateTime{45296.99999999}), 0);
    EXPECT_EQ(year_of(DateTime{2958465.5}), 9999);
    EXPECT_EQ(hour_of(DateTime{2958465.5}), 0);
    EXPECT_EQ(year_of(DateTime{-1e9}), 100);
    EXPECT_EQ(month_of(DateTime{-1e9}), 1);
    DateTime t = make_datetime(2024, 1, 5, 14, 0, 5);
    EXPECT_EQ(hour_of(t), 14);
    EXPECT_EQ(minute_of(t), 0);
    EXPECT_EQ(second_of(t), 5);
    // -1.25 reads as the 29th at 06:00: the day is -1 (1899-12-29) and 0.25 is a positive time of
    // day.
    EXPECT_EQ(day_of(DateTime{-1.25}), 29);
    EXPECT_EQ(hour_of(DateTime{-1.25}), 6);
}

TEST(DateTimeTest, Texts) {
    // format_ymd writes no leading zeros and drops the time; 45296.75 is 2024/1/5 at 18:00.
    EXPECT_EQ(format_ymd(DateTime{45296.75}), Text("2024/1/5"));
    EXPECT_EQ(format_ymd(parse_datetime("2014-09-09")), Text("2014/9/9"));
    struct Case {
        DateTime dt;
        Text expected;
    };
    // datetime_text writes the time marks only as far as the last non-zero field. 8:00 stops at
    // the hour, 8:30 at the minute, and a non-zero second forces a zero hour and minute to be
    // written.
    const Case cases[] = {
        {make_datetime(2024, 1, 5),
         "2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5"},
        {make_datetime(2024, 1, 5, 8),
         "2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5"
         "8\xCA\xB1"},
        {make_datetime(2024, 1, 5, 8, 30),
         "2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5"
         "8\xCA\xB1"
         "30\xB7\xD6"},
        {make_datetime(2024, 1, 5, 0, 0, 5),
         "2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5"
         "0\xCA\xB1"
         "0\xB7\xD6"
         "5\xC3\xEB"},
        {make_datetime(2024, 1, 5, 14, 0, 5),
         "2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5"
         "14\xCA\xB1"
         "0\xB7\xD6"
         "5\xC3\xEB"},
    };
    for (const Case& c : cases) EXPECT_EQ(datetime_text(c.dt), c.expected);
}

TEST(DateTimeTest, DateOnlyAndDayDistances) {
    EXPECT_EQ(date_only(make_datetime(2024, 1, 5, 23, 59, 59)), make_datetime(2024, 1, 5));
    EXPECT_EQ(date_only(DateTime{45296.99999999}), make_datetime(2024, 1, 6));  // rounds first
    // -1.25 becomes -1.0, day -1 with its time removed, not floor's -2.
    EXPECT_EQ(date_only(DateTime{-1.25}), DateTime{-1.0});
    struct Case {
        DateTime first, last;
        int expected;
    };
    // days_from_to counts calendar days and ignores the time: 13:05 on 7 Sept to 10 Sept is 3, and
    // the reverse order gives -3. -1.25 and 0.25 are days -1 and 0, one apart.
    const Case cases[] = {
        {make_datetime(2014, 9, 7, 13, 5), make_datetime(2014, 9, 10), 3},
        {make_datetime(2014, 9, 10), make_datetime(2014, 9, 7, 23, 0), -3},
        {make_datetime(2012, 2, 28), make_datetime(2012, 3, 1), 2},
        {DateTime{-1.25}, DateTime{0.25}, 1},
        {make_datetime(2010, 9, 3), make_datetime(2026, 12, 12), 5944},
    };
    for (const Case& c : cases) EXPECT_EQ(days_from_to(c.first, c.last), c.expected);
}

TEST(DateTimeTest, DayNumberLeavesOutTheTimeOfDayOnBothSidesOfDayZero) {
    struct Case {
        DateTime dt;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {DateTime{0.0}, 0, "day 0 is 1899-12-30"},
        {DateTime{0.75}, 0, "18:00 on day 0"},
        {DateTime{-0.5}, 0, "-0.5 is day 0 at 12:00: the fraction is a positive time of day"},
        {DateTime{-1.25}, -1, "1899-12-29 06:00, not day -2"},
        {make_datetime(1899, 12, 29, 23, 59, 59), -1, "a second before day 0"},
        {make_datetime(1800, 1, 1, 13, 0), day_number(make_datetime(1800, 1, 1)),
         "long before day 0, the time of day does not count"},
        {make_datetime(2010, 9, 3, 12), 40424, "the first day of the draws, at noon"},
        {DateTime{45296.99999999}, 45297, "rounded to the second first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // day_number must always equal the whole value of date_only, so the two ways of dropping
        // the time of day agree.
        EXPECT_EQ(day_number(c.dt), c.expected);
        EXPECT_EQ(day_number(c.dt), static_cast<int>(date_only(c.dt).value));
    }
}

TEST(DateTimeTest, NowIsTheLocalClockInWholeSeconds) {
    DateTime now = now_datetime();
    // The day's fraction times 86400 is the number of seconds since midnight, which must lie
    // within 1e-4 of a whole number.
    double seconds = (now.value - std::floor(now.value)) * 86400.0;
    EXPECT_NEAR(seconds, std::round(seconds), 1e-4);
    EXPECT_GT(year_of(now), 2000);
}

// Every day of the calendar against std::chrono's: the day text reads back as the same day,
// and one day on or back agrees with the independent calendar.
TEST(DateTimeTest, EveryDayAgreesWithStdChrono) {
    using namespace std::chrono;
    // Day 0 in std::chrono terms, so (d - epoch).count() is each day's DateTime value.
    const sys_days epoch = sys_days{year{1899} / December / 30};
    const sys_days first = sys_days{year{100} / January / 1};
    const sys_days last = sys_days{year{9999} / December / 31};
    int failures = 0;
    // The sweep covers about 3.6 million days; failures < 5 stops it after five bad ones.
    for (sys_days d = first; d <= last && failures < 5; d += days{1}) {
        year_month_day ymd{d};
        DateTime dt{static_cast<double>((d - epoch).count())};
        // Each day must give the same year, month and day as std::chrono, and its format_ymd text
        // must read back as the same day.
        bool ok = year_of(dt) == static_cast<int>(ymd.year()) &&
                  month_of(dt) == static_cast<int>(static_cast<unsigned>(ymd.month())) &&
                  day_of(dt) == static_cast<int>(static_cast<unsigned>(ymd.day())) &&
                  // Before year 1000 the day text has fewer than four year digits.
                  parse_datetime(format_ymd(dt)) == (ymd.year() >= year{1000} ? dt : DATETIME_MIN);
        // The neighbour checks are skipped at the ends of the range, where the day before or after
        // falls outside years 100..9999.
        if (d < last)
            ok = ok && add_days(dt, 1).value == static_cast<double>((d + days{1} - epoch).count());
        if (d > first)
            ok = ok && add_days(dt, -1).value == static_cast<double>((d - days{1} - epoch).count());
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "day " << (d - epoch).count() << " " << format_ymd(dt).str();
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kl8
