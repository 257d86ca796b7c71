#include "quality/draw_convert.h"

#include <gtest/gtest.h>

namespace kl8 {
namespace {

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
        {"2024-01-05 09:05 ", nullptr, "something after it"},
        {"2024-01-05 09:05:3", nullptr, "a one-digit second"},
        {"2024-01-05 09-05", nullptr, "another separator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        char time[6] = "xxxxx";
        const bool read = read_draw_time(c.field, time);
        EXPECT_EQ(read, c.time != nullptr);
        if (c.time != nullptr) {
            EXPECT_STREQ(time, c.time);
        }
    }
}

}  // namespace
}  // namespace kl8
