/*
 * Reports a harvest's days on standard error through one ProgressReporter that the worker threads
 * share under its mutex. day_done prints a day's failure, damaged rows or zero byte first. Then,
 * unless quiet, it prints a progress line, at most one per 100 ms on a terminal or one per second
 * otherwise, and always for the last day. On a terminal the line is redrawn in place, so
 * open_line_ marks a line still waiting for its newline, and end_open_line ends it before any
 * other message. A write that finds the reader gone turns quiet on for good.
 */
#include "cli/progress_reporter.h"

#include <cstdio>

#include "cli/console_lines.h"
#include "cli/export_summary.h"
#include "foundation/codepage.h"
#include "foundation/translate.h"
#include "harvest/harvest_runner.h"

namespace kl8 {
namespace {

// Rounds to whole seconds, with a negative estimate counted as 0, and keeps two units at most:
// 3725.4 s gives "1h02m", 125 s gives "2m05s", and 59.6 s rounds to 60 and gives "1m00s".
std::string duration_text(double seconds) {
    long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
    char out[32];
    if (s >= 3600) {
        std::snprintf(out, sizeof out, "%ldh%02ldm", s / 3600, s / 60 % 60);
    } else if (s >= 60) {
        std::snprintf(out, sizeof out, "%ldm%02lds", s / 60, s % 60);
    } else {
        std::snprintf(out, sizeof out, "%lds", s);
    }
    return out;
}

}  // namespace

ProgressReporter::ProgressReporter(bool quiet)
    : quiet_(quiet), terminal_(is_console(ConsoleStream::err)), start_(Clock::now()) {}

void ProgressReporter::day_done(const DayReport& day, const HarvestSummary& so_far) {
    std::lock_guard lock(mutex_);
    const int planned = so_far.days_planned;
    Clock::time_point now = Clock::now();
    // A failure, damaged rows and a zero byte are reported even when quiet; each first ends an
    // open bar line, so the message starts on a line of its own.
    if (day.failed) {
        end_open_line();
        const std::string message = cause_message(day.cause);
        print_err(format_message(
            _("day %s failed after %s tries: %s\n"), text_to_utf8(day.day_text), day.tries,
            message.empty() ? cause_words(day.cause) : cause_words(day.cause) + ": " + message));
    }
    if (day.rows_damaged > 0) {
        end_open_line();
        print_err(format_message(_("day %s: %s rows not written, not fit for a record line "
                                   "(%s)\n"),
                                 text_to_utf8(day.day_text), day.rows_damaged, day.damage));
    }
    if (day.zero_byte_at >= 0) {
        end_open_line();
        print_err(format_message(_("day %s: the page holds a zero byte at byte %s; the rows "
                                   "after it were not read\n"),
                                 text_to_utf8(day.day_text), day.zero_byte_at));
    }
    if (quiet_) return;
    // The last day skips the throttle, so the final counts always show.
    bool last = so_far.days_done >= planned;
    if (!last && now - last_print_ <
                     (terminal_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000)))
        return;
    last_print_ = now;
    double elapsed = std::chrono::duration<double>(now - start_).count();
    // For example, 50 days done in 10 s is 5 days/s, so the 50 left of 100 planned take 10 s;
    // before any time has passed both values stay 0.
    double rate = elapsed > 0 ? so_far.days_done / elapsed : 0;
    double left = rate > 0 ? (planned - so_far.days_done) / rate : 0;
    const std::string line =
        format_message(_("%s/%s days  %s  lines %s  failed %s  %s days/s  left %s"),
                       so_far.days_done, planned, text_to_utf8(day.day_text), so_far.lines_written,
                       so_far.failed_days.size(), decimal_text(rate, 1), duration_text(left));
    if (terminal_) {
        const int width = 24;
        // Multiplying before dividing keeps the fraction: 30 of 120 days gives 6 '#' then 18 '.'.
        // No planned days gives a full bar, and resize caps it at 24.
        int filled = planned > 0 ? width * so_far.days_done / planned : width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(width, '.');
        progress_line("\r[" + bar + "] " + line + "\033[K");
        // progress_line may just have turned quiet_ on because the reader went away; then no line
        // is left open.
        open_line_ = !quiet_;
    } else {
        progress_line(line + "\n");
    }
}

void ProgressReporter::long_wait(const Text& day, std::chrono::seconds wait) {
    std::lock_guard lock(mutex_);
    if (quiet_) return;
    end_open_line();
    progress_line(format_message(
        _("kl8-export: day %s: the site asks to wait %s s before the next try; waiting\n"),
        text_to_utf8(day), wait.count()));
}

void ProgressReporter::finish_line() {
    std::lock_guard lock(mutex_);
    end_open_line();
}

void ProgressReporter::end_open_line() {
    if (open_line_) print_err("\n");
    open_line_ = false;
}

// A reader that has gone (progress piped into head) takes no more progress; the harvest goes
// on, and what went wrong is still tried on standard error.
void ProgressReporter::progress_line(const std::string& utf8) {
    if (write_console(ConsoleStream::err, utf8) == ConsoleWrite::reader_gone) quiet_ = true;
}

}  // namespace kl8
