/*
 * Converts between the date box's UTF-8 text and a day, both ways through whole_day, so no time of
 * day survives.
 */
#include "window/window_date_text.h"

#include "foundation/codepage.h"

namespace kl8 {

DateTime initial_date_box_day() { return make_datetime(2010, 9, 3); }

DateTime whole_day(DateTime dt) { return make_datetime(year_of(dt), month_of(dt), day_of(dt)); }

std::string date_box_text(DateTime day) { return text_to_utf8(datetime_text(whole_day(day))); }

std::optional<DateTime> read_date_box_text(std::string_view utf8) {
    DateTime parsed = read_day(trim_spaces(utf8_to_text(utf8)));
    // read_day answers DATETIME_MIN for a text it cannot read.
    if (parsed == DATETIME_MIN) return std::nullopt;
    return whole_day(parsed);
}

}  // namespace kl8
