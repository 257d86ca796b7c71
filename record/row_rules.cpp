/*
 * Applies the record-line rules: it splits a line at commas, trims the padding, and reads the draw
 * number, the date part, the time of day and the drawn numbers. RowChecker::check splits the line
 * once and takes the draw number and day from fields 1 and 2 even when the field count is wrong.
 * It judges the remaining fields only when the line has exactly RECORD_FIELDS of them, and it
 * records every problem found rather than stopping at the first. DayReader keeps the last date
 * part and its day, so lines of the same day parse the date only once. A RowChecker keeps its
 * reader across checks, while check_row and record_line_day start from a fresh one on each call.
 */
#include "record/row_rules.h"

#include "foundation/datetime.h"
#include "foundation/text.h"

namespace kl8 {
namespace {

// Only space and tab count as padding, so a CR or any other whitespace stays in the value and
// makes it fail the digit rules.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool all_digits(std::string_view s) {
    // An empty value, such as a field holding only padding, is not digits, so it fails both the
    // draw-number rule and the range rule.
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// 0 when s is not a number from 1 to 80.
int drawn_number(std::string_view s) {
    // The value is rebuilt digit by digit and given up as soon as it passes 80, so a long digit
    // string cannot overflow. "007" reads 0, 0, 7 and gives 7, while "081" reaches 81 and gives 0;
    // "0" gives 0 and so counts as out of range.
    if (!all_digits(s)) return 0;
    int value = 0;
    for (char c : s) {
        value = value * 10 + (c - '0');
        if (value > HIGHEST_NUMBER) return 0;
    }
    return value;
}

RowProblem field_problem(RowRule rule, int field, std::string_view value) {
    // Only the first MAX_VALUE_BYTES bytes of the raw field are kept, padding included, so an
    // overlong field keeps the report small.
    RowProblem p = row_problem(rule, field);
    p.value = std::string(value.substr(0, MAX_VALUE_BYTES));
    return p;
}

}  // namespace

// The loop runs once per comma plus once more. An empty line gives one empty field, and "a,,b"
// gives three fields with an empty middle one. The count keeps growing past RECORD_FIELDS, so a
// line with too many fields reports its real count; slots past the count are left as they were.
int split_record_line(std::string_view line, std::array<std::string_view, RECORD_FIELDS>& fields) {
    int count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        // Only the first RECORD_FIELDS fields are stored; later ones are counted but not kept.
        if (count < RECORD_FIELDS) fields[count] = line.substr(start, end - start);
        ++count;
        if (comma == std::string_view::npos) return count;
        start = comma + 1;
    }
}

// A field of nothing but spaces and tabs trims down to empty.
std::string_view field_value(std::string_view field) {
    while (!field.empty() && is_blank(field.front())) field.remove_prefix(1);
    while (!field.empty() && is_blank(field.back())) field.remove_suffix(1);
    return field;
}

std::optional<std::int64_t> read_draw_number(std::string_view field) {
    const std::string_view value = field_value(field);
    // Limiting the value to 18 digits keeps the int64_t from overflowing, since 18 digits stay
    // below 9.2e18. The limit counts digits, not size, so a 19-digit "0000000000000000001" is
    // refused.
    if (!all_digits(value) || value.size() > MAX_DRAW_NUMBER_DIGITS) return std::nullopt;
    std::int64_t number = 0;
    for (char c : value) number = number * 10 + (c - '0');
    return number;
}

std::string_view date_part_of(std::string_view field) {
    // Trimming first means leading padding is not mistaken for the end of the date: "  2024-01-05
    // 09:00" gives "2024-01-05".
    const std::string_view value = field_value(field);
    std::size_t end = 0;
    while (end < value.size() && !is_blank(value[end])) ++end;
    return value.substr(0, end);
}

bool read_draw_time(std::string_view field, char (&time)[6]) {
    const std::string_view value = field_value(field);
    // value is already trimmed, so its date part is a prefix of it and the rest starts at the
    // first blank. With "2024-01-05 9:05:30", t is " 9:05:30", and after the blanks are dropped it
    // is "9:05:30".
    std::string_view t = value.substr(date_part_of(value).size());
    if (t.empty()) return false;  // a date without a time
    while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto two = [&](std::string_view s) { return s.size() >= 2 && digit(s[0]) && digit(s[1]); };
    int hour = 0;
    // Hours may have one or two digits: "9:05" reads hour 9, and "09:05" reads hour 9 as well.
    if (two(t)) {
        hour = (t[0] - '0') * 10 + (t[1] - '0');
        t.remove_prefix(2);
    } else if (!t.empty() && digit(t[0])) {
        hour = t[0] - '0';
        t.remove_prefix(1);
    } else {
        return false;
    }
    // A minute needs a colon and then exactly two digits, so "9:5" is refused.
    if (t.empty() || t[0] != ':' || !two(t.substr(1))) return false;
    const int minute = (t[1] - '0') * 10 + (t[2] - '0');
    t.remove_prefix(3);
    if (!t.empty()) {
        // Seconds are optional, but anything after the minutes must be exactly ":SS", so ":30.5"
        // or " PM" is refused.
        if (t.size() != 3 || t[0] != ':' || !two(t.substr(1))) return false;
        if ((t[1] - '0') * 10 + (t[2] - '0') > 59) return false;
    }
    // Ranges are checked only after parsing, so "24:00" and "12:60" are refused here. The seconds
    // were already limited to 59 above.
    if (hour > 23 || minute > 59) return false;
    // The buffer is written only on success, as zero-padded "HH:MM" followed by a zero byte:
    // "9:05:30" becomes "09:05".
    time[0] = static_cast<char>('0' + hour / 10);
    time[1] = static_cast<char>('0' + hour % 10);
    time[2] = ':';
    time[3] = static_cast<char>('0' + minute / 10);
    time[4] = static_cast<char>('0' + minute % 10);
    time[5] = '\0';
    return true;
}

std::optional<int> DayReader::day_of(std::string_view date_part) {
    // A cache hit returns the cached nothing as well, so a bad date part that repeats is not
    // parsed again. The cache compares exact bytes.
    if (has_last_ && date_part == last_date_part_) return last_day_;
    std::optional<int> day;
    // Text stops at a zero byte, which would let "2024-01-05<NUL>junk" read as a date.
    if (!date_part.empty() && date_part.find('\0') == std::string_view::npos) {
        const DateTime dt = parse_datetime(Text(date_part));
        // parse_datetime's DATETIME_MIN is taken to mean the text is not a date.
        if (dt != DATETIME_MIN) day = day_number(dt);
    }
    // Failures are cached too, so the cache always describes the last date part asked about.
    last_date_part_.assign(date_part);
    last_day_ = day;
    has_last_ = true;
    return day;
}

std::optional<int> record_line_day(std::string_view line) {
    std::array<std::string_view, RECORD_FIELDS> fields;
    // A line with no comma has no second field. Unlike check, this function does not need all 23
    // fields, only field 2.
    if (split_record_line(line, fields) < 2) return std::nullopt;
    return DayReader().day_of(date_part_of(fields[1]));
}

RowProblem row_problem(RowRule rule, int field) {
    RowProblem p;
    p.rule = rule;
    p.field = field;
    return p;
}

const char* row_rule_name(RowRule rule) {
    switch (rule) {
        case RowRule::field_count:
            return "field_count";
        case RowRule::draw_number:
            return "draw_number";
        case RowRule::draw_time:
            return "draw_time";
        case RowRule::number_range:
            return "number_range";
        case RowRule::repeated_number:
            return "repeated_number";
        case RowRule::line_end:
            return "line_end";
        case RowRule::line_length:
            return "line_length";
    }
    // Reached only for a value outside the listed rules, such as one made by a cast.
    return "unknown";
}

void RowChecker::check(std::string_view line, RowCheck& out) {
    // out may be reused from line to line, so the per-line results are reset first; clear() keeps
    // the vector's capacity.
    out.problems.clear();
    out.draw_number.reset();
    out.day.reset();
    out.draw_time = {};

    std::array<std::string_view, RECORD_FIELDS> fields;
    const int count = split_record_line(line, fields);

    // split_record_line always yields at least one field, so fields[0] is always set.
    out.draw_number = read_draw_number(fields[0]);
    bool time_ok = false;
    if (count >= 2) {
        out.draw_time = field_value(fields[1]);
        out.day = days_.day_of(date_part_of(fields[1]));
        // The time is read only when the date is a day, so a bad date gives a single draw_time
        // problem and not two.
        time_ok = out.day && read_draw_time(fields[1], out.time);
    }

    if (count != RECORD_FIELDS) {
        RowProblem p = row_problem(RowRule::field_count);
        p.field_count = count;
        out.problems.push_back(std::move(p));
        // With a wrong count the other fields are not judged, but the draw number and day taken
        // above stay in out.
        return;
    }
    if (!out.draw_number) out.problems.push_back(field_problem(RowRule::draw_number, 1, fields[0]));
    if (!time_ok) out.problems.push_back(field_problem(RowRule::draw_time, 2, fields[1]));
    // A value of 0 marks field 3 as broken. Field 3 is not entered in seen_in, so it may equal one
    // of the twenty drawn numbers.
    out.extra_number = drawn_number(field_value(fields[2]));
    if (out.extra_number == 0) {
        out.problems.push_back(field_problem(RowRule::number_range, 3, fields[2]));
    }
    // The field (from 1) where each number was first seen among fields 4 to 23.
    std::array<int, HIGHEST_NUMBER + 1> seen_in{};
    // seen_in is indexed by number from 1 to 80, and 0 means the number has not been seen yet.
    // This works because field numbers start at 4 and so are never 0.
    for (int i = 0; i < DRAWN_NUMBERS; ++i) {
        const int field = FIRST_DRAWN_FIELD + i;
        const std::string_view text = fields[field - 1];
        const int value = drawn_number(field_value(text));
        if (value == 0) {
            out.problems.push_back(field_problem(RowRule::number_range, field, text));
            continue;
        }
        // If fields 4 and 9 both hold "17", then at field 9 seen_in[17] is 4, and a
        // repeated_number problem is recorded with field 9 and other_field 4. numbers[5] is left
        // unset.
        if (seen_in[value] != 0) {
            RowProblem p = field_problem(RowRule::repeated_number, field, text);
            p.other_field = seen_in[value];
            out.problems.push_back(std::move(p));
            continue;
        }
        seen_in[value] = field;
        out.numbers[i] = static_cast<std::uint8_t>(value);
    }
}

RowCheck check_row(std::string_view line) {
    // A fresh checker starts with an empty day cache.
    RowChecker checker;
    RowCheck out;
    checker.check(line, out);
    return out;
}

}  // namespace kl8
