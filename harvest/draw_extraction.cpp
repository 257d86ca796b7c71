#include "harvest/draw_extraction.h"

#include <time.h>

#include <cstdio>

#include "foundation/codepage.h"
#include "foundation/gbk_literals.h"
#include "harvest/draw_row_pattern.h"
#include "harvest/record_file.h"
#include "pattern/engine_thread.h"
#include "pattern/regex_engine.h"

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

DrawExtractor::DrawExtractor() : units_(std::make_shared<std::u16string>()) {}

// The engine goes before the thread's environment it holds may (pattern/engine_thread.h).
DrawExtractor::~DrawExtractor() { engine_.reset(); }

ExtractResult DrawExtractor::extract(const Text& page, RecordFile* file,
                                     std::optional<int> page_day) {
    ExtractResult result;
    const double started = thread_cpu_seconds();
    if (!engine_) {
        // Set up as RegexMatcher::create sets its engine up for the row pattern: IgnoreCase,
        // neither Multiline nor Singleline (the write is refused, as there), Global, and the
        // quote marker turned into a double quote.
        engine_ = RegexEngine::create(EngineThread::enter());
        if (engine_) {
            engine_->put_property("IgnoreCase", true);
            engine_->put_property("Multiline", false);
            engine_->put_property("Singleline", true);
            engine_->put_property("Global", true);
            engine_->set_pattern(text_to_u16(replace_text(
                draw_row_pattern(), Text(gbk::QUOTE_MARKER), Text("\""), /*case_sensitive=*/true)));
        }
    }
    // Units still held elsewhere (an engine that kept its last subject) are left to their
    // holder: the page then goes into new storage.
    if (units_.use_count() != 1) units_ = std::make_shared<std::u16string>();
    text_to_u16(page.view(), *units_);
    std::shared_ptr<const RegexMatches> matches =
        engine_ ? engine_->execute(std::shared_ptr<const std::u16string>(units_)) : nullptr;
    const double matched = thread_cpu_seconds();
    result.match_cpu_seconds = matched - started;
    if (matches) {
        const int n = matches->count();
        for (int i = 1; i <= n; ++i) {
            const std::optional<RegexMatch> match = matches->item(i - 1);
            // Each field is converted straight onto the line: the conversion of joined units
            // is the join of their conversions, since the units of a page never hold U+0000.
            line_.clear();
            int bad_field = 0;
            char16_t bad_unit = 0;
            for (int j = 1; j <= DRAW_ROW_FIELDS; ++j) {
                if (j > 1) line_ += ',';
                if (const auto capture = match->submatch(j - 1)) {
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
            if (page_day) {
                const std::optional<int> day = record_line_day(line);
                if (day && *day != *page_day) ++result.rows_of_other_days;
            }
            const InsertResult queued = file ? file->queue_line(line) : InsertResult::no_file;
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
        result.failure = engine_ ? engine_->last_error() : "no regular-expression engine";
    }
    // The matches hold the page's units: let go of them so the next page reuses the storage.
    matches.reset();
    result.write_cpu_seconds = thread_cpu_seconds() - matched;
    return result;
}

}  // namespace kl8
