#include "harvest/draw_extraction.h"

#include <time.h>

#include <cstdio>

#include "foundation/codepage.h"
#include "harvest/draw_row_pattern.h"
#include "harvest/record_file.h"
#include "pattern/regex_matcher.h"

namespace kl8 {

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

namespace {

// A comma would split the field; a line break, a zero byte or another control character would
// make the line one that the record file's reader refuses (or several lines).
bool unfit_in_field(char16_t unit) { return unit == u',' || unit < 0x20 || unit == 0x7F; }

std::string unit_name(char16_t unit) {
    switch (unit) {
        case u',':
            return "a comma";
        case u'\r':
            return "a carriage return";
        case u'\n':
            return "a line feed";
        case 0:
            return "a zero byte";
        default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(unit));
            return std::string("the control character 0x") + hex;
        }
    }
}

}  // namespace

ExtractResult extract_draws(const Text& page, RecordFile* file, std::optional<int> page_day) {
    ExtractResult result;
    const double started = thread_cpu_seconds();
    RegexMatcher matcher;
    const bool ran = matcher.create(draw_row_pattern(), page, /*case_sensitive=*/false,
                                    /*multiline=*/false, /*global=*/true, /*quote_marker=*/true);
    const double matched = thread_cpu_seconds();
    result.match_cpu_seconds = matched - started;
    if (ran) {
        const int n = matcher.match_count();
        // A line's fields are joined as UTF-16 units and converted once, not field by field:
        // the same bytes, since the units of a page never hold U+0000.
        std::u16string units;
        for (int i = 1; i <= n; ++i) {
            units.clear();
            int bad_field = 0;
            char16_t bad_unit = 0;
            for (int j = 1; j <= DRAW_ROW_FIELDS; ++j) {
                if (j > 1) units += u',';
                if (const auto capture = matcher.submatch_units(i, j)) {
                    if (bad_field == 0) {
                        for (char16_t unit : *capture) {
                            if (unfit_in_field(unit)) {
                                bad_field = j;
                                bad_unit = unit;
                                break;
                            }
                        }
                    }
                    units += *capture;
                }
            }
            const Text line = u16_to_text(units);
            // A line longer than a record file may hold would make the file refused at its
            // next opening.
            const bool too_long = line.view().size() > MAX_RECORD_LINE;
            if (bad_field != 0 || too_long) {
                if (result.rows_damaged++ == 0) {
                    result.damage =
                        "row " + std::to_string(i) + ": " +
                        (bad_field != 0 ? "field " + std::to_string(bad_field) + " holds " +
                                              unit_name(bad_unit)
                                        : "the line is longer than " +
                                              std::to_string(MAX_RECORD_LINE) + " bytes");
                }
                continue;
            }
            if (page_day) {
                const std::optional<int> day = record_line_day(line.view());
                if (day && *day != *page_day) ++result.rows_of_other_days;
            }
            const InsertResult queued =
                file ? file->queue_line(line.view()) : InsertResult::no_file;
            switch (queued) {
                case InsertResult::queued:
                    break;
                case InsertResult::already_present:
                    ++result.lines_present;
                    break;
                default:
                    ++result.lines_failed;
                    break;
            }
        }
        // The day's lines in one write call.
        if (file) {
            const RecordFile::WriteCount count = file->write_queued();
            result.lines_written += count.written;
            result.lines_failed += count.failed;
        }
        result.rows = n;
    } else {
        result.failure = matcher.failure();
    }
    matcher.destroy();
    result.write_cpu_seconds = thread_cpu_seconds() - matched;
    return result;
}

}  // namespace kl8
