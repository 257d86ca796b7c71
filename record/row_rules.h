#pragma once
// The rules of a record line, each written once and read alike by every reader of the file:
// the export's judgement of the days it holds (record/held_days.h), check, convert and chart.
// They are checked on the line's bytes (code page 936, without its CR LF).
//
// A field's value is its bytes past the spaces and tabs around them: a row is written as the
// page gave it (padding included), and read past its padding.
//
// - 23 fields, split at every ",";
// - field 1, the draw number: 1 to 18 ASCII digits (leading zeros allowed, read as decimal);
// - field 2, the draw time: a date, then spaces or tabs, then a time of day. The date (the
//   value's bytes before its first space or tab) must read as a date with parse_datetime; the
//   time is H:MM or HH:MM, optionally with ":SS", from 00:00 to 23:59 (seconds 00 to 59);
// - field 3 and fields 4 to 23: ASCII digits only, value 1 to 80 ("7", "07" and "007" alike);
// - the twenty numbers of fields 4 to 23 distinct (field 3 may equal one of them).
//
// A line with another field count breaks the count rule only: its other fields are not judged,
// since a stray comma shifts every field after it. Its draw number and day are still taken
// when fields 1 and 2 keep their own rules, so that one truncated or split row is reported
// once, not also as a gap and a short day.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record_line.h"

namespace kl8 {

inline constexpr int DRAWN_NUMBERS = 20;
inline constexpr int FIRST_DRAWN_FIELD = 4;
inline constexpr int LOWEST_NUMBER = 1;
inline constexpr int HIGHEST_NUMBER = 80;
inline constexpr int MAX_DRAW_NUMBER_DIGITS = 18;

// The line's fields, split at every comma: the first RECORD_FIELDS of them go to fields (as
// written, padding included); the result is how many there are.
int split_record_line(std::string_view line, std::array<std::string_view, RECORD_FIELDS>& fields);
// A field's value: its bytes without the spaces and tabs before and after them.
std::string_view field_value(std::string_view field);
// Field 1's draw number; nothing when its value is not 1 to 18 ASCII digits.
std::optional<std::int64_t> read_draw_number(std::string_view field);
// Field 2's date part: its value's bytes before the first space or tab (all of it without one).
std::string_view date_part_of(std::string_view field);
// Field 2's time of day, as "HH:MM" and a zero byte in time; false when what follows the date
// part is not a time of day by the rule above.
bool read_draw_time(std::string_view field, char (&time)[6]);
// The day a date part stands for: day_number of parse_datetime's reading; nothing when it is
// not a date. It remembers the last date part read, since the lines of one day share it.
class DayReader {
   public:
    std::optional<int> day_of(std::string_view date_part);

   private:
    std::string last_date_part_;
    std::optional<int> last_day_;
    bool has_last_ = false;
};
// The day a record line stands for: the date part of its second field. Nothing when the line
// has no second field or the field does not start with a day.
std::optional<int> record_line_day(std::string_view line);

enum class RowRule {
    field_count,      // the line does not have 23 fields
    draw_number,      // field 1 is not 1 to 18 digits
    draw_time,        // field 2 is not a date and a time of day
    number_range,     // field 3 or one of 4 to 23 is not a number from 1 to 80
    repeated_number,  // one of fields 4 to 23 repeats an earlier one of them
    line_end,         // the line does not end in CR LF (the reader decides this one)
    line_length,      // the line is longer than the reader keeps (the reader decides this one)
};

// The rule's name, such as "number_range".
const char* row_rule_name(RowRule rule);

struct RowProblem {
    RowRule rule = RowRule::field_count;
    int field = 0;        // the field (from 1) the rule is about; 0 for the whole line
    int other_field = 0;  // repeated_number: the earlier field holding the same number
    int field_count = 0;  // field_count: the fields the line has
    std::string value;    // the offending field's bytes, at most MAX_VALUE_BYTES of them
    friend bool operator==(const RowProblem&, const RowProblem&) = default;
};

// A problem with its rule and field set, the rest left empty.
RowProblem row_problem(RowRule rule, int field = 0);

inline constexpr std::size_t MAX_VALUE_BYTES = 64;

// Days are day_number of the date (whole days of the automation calendar, day 0 being
// 1899-12-30).
struct RowCheck {
    std::vector<RowProblem> problems;
    std::optional<std::int64_t> draw_number;            // when field 1 keeps its rule
    std::optional<int> day;                             // when field 2's date is a date
    std::string_view draw_time;                         // field 2's value (a view into the line)
    char time[6]{};                                     // field 2's "HH:MM" when ok()
    int extra_number = 0;                               // field 3 when ok()
    std::array<std::uint8_t, DRAWN_NUMBERS> numbers{};  // fields 4 to 23 when ok()
    bool ok() const { return problems.empty(); }
};

// Checks lines one after another; each check is independent of the others.
class RowChecker {
   public:
    // Fills out (its views point into line, which must outlive them).
    void check(std::string_view line, RowCheck& out);

   private:
    DayReader days_;
};

// One line on its own, with a fresh checker.
RowCheck check_row(std::string_view line);

}  // namespace kl8
