#pragma once
// Calendar dates as OLE automation dates: days since 1899-12-30 (day 0), the fraction being
// the time of day. For a negative value the integer part is taken toward zero and the fraction
// read as a positive time of day (-1.25 is 1899-12-29 06:00). Proleptic Gregorian calendar,
// one-second precision.
//
// Field readers clamp to [DATETIME_MIN, DATETIME_MAX] and round to the nearest second first.
// Nothing here fails: a text that is not a date parses as DATETIME_MIN.

#include "foundation/text.h"

namespace kl8 {

struct DateTime {
    double value = 0.0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

inline constexpr DateTime DATETIME_MIN{-657434.0};  // 100-01-01 00:00:00
inline constexpr DateTime DATETIME_MAX{2958465.0};  // 9999-12-31 00:00:00

// Fields must already be valid; the composition of the fields, day 0 being 1899-12-30.
DateTime make_datetime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Reads year, month, day, hour, minute, second with optional separators ("/", "-", ":", ".",
// and 年 月 日 时 分; a space after the day), full-width forms folded; anything after 秒 is
// ignored. The year has exactly four digits (1000 to 9999); a month or day without a
// separator before it has two ("20240105"). DATETIME_MIN when the text is not a valid date,
// so a text never reads as DATETIME_MIN's own day.
DateTime parse_datetime(const Text& text);
// A day as people type it, read exactly: the whole text is the date and nothing else, in one
// of the forms "2024-01-05", "2024/1/5", "2024.1.5" (one kind of separator, the month and the
// day of one or two digits), "20240105" (eight digits) or "2024年1月5日" (日 may be left
// out), full-width forms folded, the year of four digits (1000 to 9999). A time of day may
// follow after one space (or right after 日): "8:30", "08:30:15" or "8时30分15秒"; it must be
// a valid time and is dropped. Anything else after the day is refused: "2024-01-019",
// "202401011" and "2024/1/1/1" name no day. The day at 00:00:00, or DATETIME_MIN when the
// text is not one.
DateTime read_day(const Text& text);
// n days later (earlier for n < 0), same time of day; n == 0 returns dt bit for bit. The
// result is not clamped.
DateTime add_days(DateTime dt, int n);

int year_of(DateTime dt);
int month_of(DateTime dt);
int day_of(DateTime dt);
int hour_of(DateTime dt);
int minute_of(DateTime dt);
int second_of(DateTime dt);

// Midnight of dt's calendar day (after clamping and rounding to the second), the form in
// which a plan compares days.
DateTime date_only(DateTime dt);
// The number of dt's calendar day: days since 1899-12-30 (day 0), negative before it, the
// time of day left out (date_only(dt).value). 1899-12-29 06:00 (-1.25) is day -1.
int day_number(DateTime dt);
// Calendar days from first's day to last's day: 0 for the same day, negative when last's day
// comes first.
int days_from_to(DateTime first, DateTime last);

// The local date and time, the fraction of the second dropped. The system's clock: one file per
// platform (clock_posix.cpp, clock_win32.cpp).
DateTime now_datetime();

// "2024/1/5": no leading zeros.
Text format_ymd(DateTime dt);
// "2024年1月5日", with "8时", "8时30分" or "8时30分15秒" after it when the time of day is not
// midnight (the shortest of these that shows every non-zero field from the right).
Text datetime_text(DateTime dt);

}  // namespace kl8
