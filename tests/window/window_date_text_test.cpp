/*
 * Tests the date box's text helpers: the first day it starts at, the long date it shows, the
 * reading of typed text back into a day, and whole_day. The shown text has no leading zeros and no
 * time of day. Reading accepts several separators, full-width digits, surrounding spaces and a
 * trailing time, always gives midnight, and gives nullopt for any text that is not exactly one
 * valid day.
 */
#include "window/window_date_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kl8 {
namespace {

TEST(DateBoxText, StartsAtTheFirstDayOfTheDraws) {
    // A six-argument make_datetime with a zero time must equal the day the box starts at, so the
    // first day carries no time of day.
    EXPECT_EQ(initial_date_box_day(), make_datetime(2010, 9, 3, 0, 0, 0));
    EXPECT_EQ(date_box_text(initial_date_box_day()), "2010年9月3日");
}

TEST(DateBoxText, ShowsTheLongDateWithoutTheTime) {
    struct Case {
        DateTime day;
        std::string expected;
        const char* why;
    };
    const Case cases[] = {
        {make_datetime(2010, 9, 3), "2010年9月3日", "no leading zeros"},
        {make_datetime(2024, 12, 31), "2024年12月31日", "two-digit month and day"},
        {make_datetime(2024, 2, 29, 8, 30, 15), "2024年2月29日", "a time of day is not shown"},
        {make_datetime(100, 1, 1), "100年1月1日", "the first day of the range"},
        {make_datetime(9999, 12, 31), "9999年12月31日", "the last day of the range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(date_box_text(c.day), c.expected);
    }
}

TEST(DateBoxText, ReadsTypedDaysAtMidnight) {
    struct Case {
        std::string typed;
        std::optional<DateTime> expected;
        const char* why;
    };
    // A trailing time is dropped only when it is itself valid, so seconds of 61 refuse the whole
    // text, and any extra digit or field after the day refuses it too.
    const Case cases[] = {
        {"2024-05-01", make_datetime(2024, 5, 1), "ISO form"},
        {"2024/5/1", make_datetime(2024, 5, 1), "the site's day text"},
        {"2024年5月1日", make_datetime(2024, 5, 1), "the box's own text"},
        {"  2024-05-01 ", make_datetime(2024, 5, 1), "spaces around"},
        {"２０２４－０５－０１", make_datetime(2024, 5, 1), "full-width digits"},
        {"2024-05-01 08:30:15", make_datetime(2024, 5, 1), "a time is dropped"},
        {"2024-02-30", std::nullopt, "no such day"},
        {"2024-05-019", std::nullopt, "a digit after the day"},
        {"202405011", std::nullopt, "nine digits"},
        {"2024/5/1/1", std::nullopt, "a field after the day"},
        {"2024-05-01 08:30:61", std::nullopt, "a time that is none"},
        {"", std::nullopt, "empty"},
        {"tomorrow", std::nullopt, "not a date"},
        {"100-01-01", std::nullopt, "the day parse_datetime also gives for a failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Comparing optionals checks both that a value is present and that it is the right day.
        EXPECT_EQ(read_date_box_text(c.typed), c.expected);
    }
}

TEST(DateBoxText, WholeDayKeepsTheDate) {
    const DateTime noon = make_datetime(2015, 6, 7, 12, 0, 1);
    // whole_day keeps the date and sets the time to midnight, so a day already at midnight comes
    // back unchanged.
    EXPECT_EQ(whole_day(noon), make_datetime(2015, 6, 7));
    EXPECT_EQ(whole_day(make_datetime(2015, 6, 7)), make_datetime(2015, 6, 7));
}

}  // namespace
}  // namespace kl8
