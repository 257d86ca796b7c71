#include "harvest/draw_extraction.h"

#include <time.h>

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

ExtractResult extract_draws(const Text& page, RecordFile* file) {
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
            int comma_field = 0;
            for (int j = 1; j <= DRAW_ROW_FIELDS; ++j) {
                if (j > 1) units += u',';
                if (const auto capture = matcher.submatch_units(i, j)) {
                    if (comma_field == 0 && capture->find(u',') != std::u16string_view::npos) {
                        comma_field = j;
                    }
                    units += *capture;
                }
            }
            const Text line = u16_to_text(units);
            // A line longer than a record file may hold would make the file refused at its
            // next opening.
            const bool too_long = line.view().size() > MAX_RECORD_LINE;
            if (comma_field != 0 || too_long) {
                if (result.rows_damaged++ == 0) {
                    result.damage = "row " + std::to_string(i) + ": " +
                                    (comma_field != 0
                                         ? "field " + std::to_string(comma_field) + " holds a comma"
                                         : "the line is longer than " +
                                               std::to_string(MAX_RECORD_LINE) + " bytes");
                }
                continue;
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
