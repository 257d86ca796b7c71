#include "harvest/draw_extraction.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "foundation/codepage.h"
#include "harvest/draw_row_pattern.h"
#include "record/record_file.h"

namespace kl8 {

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

namespace {

// Only what would break the line: a comma splits the field, a CR or an LF the line, and a zero
// byte makes the file one its reader refuses. Spaces, tabs and every other character are
// written as captured; the file's readers read a field's value past its spaces and tabs.
bool unfit_in_field(char16_t unit) {
    return unit == u',' || unit == u'\r' || unit == u'\n' || unit == 0;
}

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

// Where a draw row starts: the start of the pattern's first line (a line feed, the site's
// indent and the draw number's cell), and where it ends.
constexpr std::string_view ROW_START = "\n                \t\t\t\t<td class=\"td1\">";
constexpr std::string_view ROW_END = "</tr>";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where lower (lower-case ASCII) first stands in text from `from` on, without regard to case.
std::size_t find_ignoring_case(std::string_view text, std::string_view lower, std::size_t from) {
    for (std::size_t at = text.find_first_of("<\n", from); at != std::string_view::npos;
         at = text.find_first_of("<\n", at + 1)) {
        if (text.size() - at < lower.size()) return std::string_view::npos;
        std::size_t i = 0;
        while (i < lower.size() && ascii_lower(text[at + i]) == lower[i]) ++i;
        if (i == lower.size()) return at;
    }
    return std::string_view::npos;
}

// The draw rows on the page that hold a line break inside a field: rows that start as the
// pattern's do (the pattern reads its markup without regard to case) but hold more line feeds
// before their end than the pattern's lines, or, on a page whose lines end in LF alone, a
// carriage return. The pattern's fields hold no line break, so such a row is not matched
// (or, matched with a CR in a field, refused): without this count it would be lost unsaid.
int rows_with_line_breaks(std::string_view page) {
    static const auto pattern_lines =
        std::count(draw_row_pattern().view().begin(), draw_row_pattern().view().end(), '\n');
    const std::size_t lf = page.find('\n');
    const bool lf_page = lf != std::string_view::npos && (lf == 0 || page[lf - 1] != '\r');
    int rows = 0;
    for (std::size_t start = find_ignoring_case(page, ROW_START, 0);
         start != std::string_view::npos;) {
        const std::size_t next = find_ignoring_case(page, ROW_START, start + 1);
        const std::size_t end = find_ignoring_case(page, ROW_END, start);
        if (end != std::string_view::npos && (next == std::string_view::npos || end < next)) {
            const std::string_view row = page.substr(start, end - start);
            if (std::count(row.begin(), row.end(), '\n') > pattern_lines ||
                (lf_page && row.find('\r') != std::string_view::npos)) {
                ++rows;
            }
        }
        start = next;
    }
    return rows;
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
        int rows_with_line_break = 0;  // matched, and not written for a CR or an LF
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
                if (bad_unit == u'\r' || bad_unit == u'\n') ++rows_with_line_break;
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
        // Rows with a line break in a field that the pattern did not match.
        if (const int lost = rows_with_line_breaks(page.view()) - rows_with_line_break; lost > 0) {
            if (result.rows_damaged == 0) {
                result.damage = std::to_string(lost) + (lost == 1 ? " row" : " rows") +
                                " of the page could not be read (a line break inside a field)";
            }
            result.rows_damaged += lost;
        }
    } else {
        result.failure = matcher_.failure();
    }
    result.write_cpu_seconds = thread_cpu_seconds() - matched;
    return result;
}

}  // namespace kl8
