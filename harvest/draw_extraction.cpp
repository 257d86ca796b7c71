#include "harvest/draw_extraction.h"

#include <time.h>

#include <cstdio>

#include "foundation/codepage.h"
#include "harvest/draw_row_pattern.h"
#include "harvest/record_file.h"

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
    DrawExtractor extractor;
    return extractor.extract(page, file, page_day);
}

ExtractResult DrawExtractor::extract(const Text& page, RecordFile* file,
                                     std::optional<int> page_day) {
    ExtractResult result;
    const double started = thread_cpu_seconds();
    const bool ran = set_up_ ? matcher_.rerun(page)
                             : matcher_.create(draw_row_pattern(), page, /*case_sensitive=*/false,
                                               /*multiline=*/false, /*global=*/true,
                                               /*quote_marker=*/true);
    // Until an engine could be made (the RegExp object may not be), each page tries anew.
    if (!set_up_) set_up_ = ran || !matcher_.pattern_text().empty();
    const double matched = thread_cpu_seconds();
    result.match_cpu_seconds = matched - started;
    if (ran) {
        const int n = matcher_.match_count();
        for (int i = 1; i <= n; ++i) {
            // Each field is converted straight onto the line: the conversion of joined units
            // is the join of their conversions, since the units of a page never hold U+0000.
            line_.clear();
            int bad_field = 0;
            char16_t bad_unit = 0;
            for (int j = 1; j <= DRAW_ROW_FIELDS; ++j) {
                if (j > 1) line_ += ',';
                if (const auto capture = matcher_.submatch_units(i, j)) {
                    if (bad_field == 0) {
                        for (char16_t unit : *capture) {
                            if (unfit_in_field(unit)) {
                                bad_field = j;
                                bad_unit = unit;
                                break;
                            }
                        }
                    }
                    append_u16_as_text(*capture, line_);
                }
            }
            const std::string_view line = line_;
            // A line longer than a record file may hold would make the file refused at its
            // next opening.
            const bool too_long = line.size() > MAX_RECORD_LINE;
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
            const InsertResult queued = file ? file->queue_line(line) : InsertResult::no_file;
            if (page_day && queued != InsertResult::day_outside) {
                const std::optional<int> day = record_line_day(line);
                if (day && *day != *page_day) ++result.rows_of_other_days;
            }
            switch (queued) {
                case InsertResult::queued:
                    break;
                case InsertResult::already_present:
                    ++result.lines_present;
                    break;
                case InsertResult::day_outside:
                    ++result.rows_outside_days;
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
        result.failure = matcher_.failure();
    }
    result.write_cpu_seconds = thread_cpu_seconds() - matched;
    return result;
}

}  // namespace kl8
