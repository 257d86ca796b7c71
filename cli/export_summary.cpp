/*
 * Turns a finished harvest's HarvestSummary into what the user reads and into the process's exit
 * code. print_summary writes one counts line to standard output. On standard error it adds a block
 * for each kind of trouble, printed only when its field is non-empty or non-zero; cause_words and
 * day_list supply the wording of causes and the capped day lists. summary_exit_code reads the same
 * summary on its own terms, so some conditions are reported without changing the exit code, and a
 * stop code from a signal wins over everything the summary holds.
 */
#include "cli/export_summary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "cli/console_lines.h"
#include "cli/exit_codes.h"
#include "foundation/codepage.h"
#include "foundation/join.h"
#include "foundation/translate.h"
#include "harvest/settings.h"

namespace kl8 {
namespace {

// "the draw-list site HOST:PORT", and " (through the proxy ...)" when a proxy was used: the peer
// of a run that ended early.
std::string site_for_people(const HarvestSummary& summary) {
    // Translated, so it can be spliced into the translated early-end messages below. An empty
    // unreachable_proxy means the run went direct, and the proxy clause is left off.
    std::string site = format_message(_("the draw-list site %s"), summary.unreachable_site);
    if (!summary.unreachable_proxy.empty()) {
        site += format_message(_(" (through the proxy %s)"), summary.unreachable_proxy);
    }
    return site;
}

// "the draw-list site HOST:PORT (through the proxy ...) could not be reached on 3 days in a
// row (why); the harvest was stopped early", or "did not answer" for a peer that stayed silent.
std::string unreachable_text(const HarvestSummary& summary) {
    std::string peer = "the draw-list site " + summary.unreachable_site;
    if (!summary.unreachable_proxy.empty()) {
        peer += " (through the proxy " + summary.unreachable_proxy + ")";
    }
    // "did not answer" is chosen only when the cause that ended the run was a time-out. The count
    // comes from early_end_days, so three days read "on 3 days in a row", and describe_failure
    // supplies the detail in brackets.
    const bool silent = summary.early_end_cause.outcome == FetchOutcome::timed_out;
    return peer + (silent ? " did not answer" : " could not be reached") + " on " +
           std::to_string(summary.early_end_days.size()) + " days in a row (" +
           describe_failure(summary.early_end_cause) + "); the harvest was stopped early";
}

}  // namespace

std::string cause_words(const DayFailure& cause) {
    // Sorts the cause into a group with cause_group and words the group. The failed group falls
    // out of the switch to the general transfer message. Only site_error uses a field of the cause
    // itself, its HTTP status.
    switch (cause_group(cause)) {
        case CauseGroup::unreachable:
            return _("the site could not be reached");
        case CauseGroup::proxy_unreachable:
            return _("the proxy could not be reached");
        case CauseGroup::proxy_auth:
            return _("the proxy asks for authentication (HTTP 407)");
        case CauseGroup::timed_out:
            return _("the site did not answer in time");
        case CauseGroup::site_error:
            return format_message(_("the site answered with an error (HTTP %s)"),
                                  cause.http_status);
        case CauseGroup::too_large:
            return _("the page was too large");
        case CauseGroup::empty:
            return _("the site sent an empty page");
        case CauseGroup::not_searched:
            return _("the page could not be searched for draws");
        case CauseGroup::stopped:
            return _("the fetch was stopped");
        case CauseGroup::failed:
            break;
    }
    return _("the transfer failed");
}

std::string day_list(const std::vector<Text>& days, std::size_t most) {
    // The span holds at most `most` days. With 25 failed days and the default of 20, the first 20
    // are joined with spaces and " ..." is appended; with 20 or fewer, nothing is appended.
    const std::span<const Text> shown(days.data(), std::min(days.size(), most));
    std::string out = join(shown, " ", [](const Text& day) { return text_to_utf8(day); });
    if (days.size() > most) out += " ...";
    return out;
}

void print_summary(const HarvestSummary& summary, const RecordFile& file,
                   const std::filesystem::path& settings_file) {
    // The counts line goes to standard output on every call, even when nothing went wrong;
    // everything after it goes to standard error.
    print_out(format_message(_("days %s, days skipped as already held %s, lines written %s, lines "
                               "skipped as already present %s, days failed %s\n"),
                             summary.days_done, summary.days_skipped, summary.lines_written,
                             summary.lines_present, summary.failed_days.size()));
    if (!summary.failed_days.empty()) {
        print_err(format_message(_("kl8-export: %s days failed: %s\n"), summary.failed_days.size(),
                                 day_list(summary.failed_days)));
        // The three flags gather over all causes, so each hint after the loop is printed once,
        // however many cause lines fall into its group.
        bool unreachable = false;
        bool proxy_unreachable = false;
        bool proxy_auth = false;
        for (const FailureCause& cause : summary.failure_causes) {
            // An empty cause_message picks the shorter format, so causes without extra detail get
            // no trailing colon.
            const std::string message = cause_message(cause.cause);
            print_err(format_message(message.empty() ? _("kl8-export:   %s on %s days\n")
                                                     : _("kl8-export:   %s on %s days: %s\n"),
                                     cause_words(cause.cause), cause.days, message));
            unreachable = unreachable || cause_group(cause.cause) == CauseGroup::unreachable;
            proxy_unreachable =
                proxy_unreachable || cause_group(cause.cause) == CauseGroup::proxy_unreachable;
            proxy_auth = proxy_auth || cause_group(cause.cause) == CauseGroup::proxy_auth;
        }
        print_err(_("kl8-export: the next run fetches the failed days again\n"));
        if (unreachable) {
            print_err(
                _("kl8-export: if the site's address is wrong, give it with --site or "
                  "KL8_SITE\n"));
        }
        if (proxy_unreachable) {
            print_err(
                _("kl8-export: if the proxy's address is wrong, give it with --proxy (or "
                  "--proxy '' for none) or http_proxy\n"));
        }
        if (proxy_auth) {
            print_err(
                _("kl8-export: the proxy wants a user name and password: give them in its "
                  "address, --proxy USER:PASSWORD@HOST:PORT (or the same in http_proxy), or "
                  "check the ones given\n"));
        }
    }
    if (summary.held_days_refetched > 0) {
        print_err(format_message(
            _("kl8-export: %s days the record file held with draws missing were fetched again\n"),
            summary.held_days_refetched));
    }
    if (!summary.cut_line_day.empty()) {
        print_err(format_message(
            _("kl8-export: the partial last line of the record file was cut off; its day %s "
              "was fetched again\n"),
            text_to_utf8(summary.cut_line_day)));
    }
    if (!summary.short_days.empty()) {
        print_err(format_message(
            _("kl8-export: %s past days are still short of draws after fetching them (a gap in "
              "their draw numbers, or fewer draws than the days around them): the site serves "
              "them so: %s\n"),
            summary.short_days.size(), day_list(summary.short_days)));
    }
    if (!summary.empty_days.empty()) {
        print_err(format_message(_("kl8-export: %s past days gave a page without draw rows: %s\n"),
                                 summary.empty_days.size(), day_list(summary.empty_days)));
    }
    if (summary.days_without_draws > 0) {
        print_err(format_message(
            _("kl8-export: %s past days had no draws (breaks in the draws; the draws went on "
              "after them)\n"),
            summary.days_without_draws));
    }
    if (summary.rowless_days > 0) {
        print_err(format_message(_("kl8-export: %s past days without draws since %s: a break, "
                                   "or the site's pages are no longer understood\n"),
                                 summary.rowless_days, text_to_utf8(summary.rowless_since)));
    }
    if (!summary.stated_short_days.empty()) {
        print_err(format_message(
            _("kl8-export: the pages of %s days gave fewer draw rows than they say they hold: "
              "%s\n"),
            summary.stated_short_days.size(), day_list(summary.stated_short_days)));
    }
    // Rows dated outside the first draw day and tomorrow are dropped. Unlike rows of another day
    // below, they make the exit code EXIT_DAYS_FAILED.
    if (!summary.outside_days_pages.empty()) {
        print_err(format_message(
            _("kl8-export: the pages of %s days held %s rows dated before 2010-09-03 or after "
              "tomorrow; they were not written: %s\n"),
            summary.outside_days_pages.size(), summary.rows_outside_days,
            day_list(summary.outside_days_pages)));
    }
    if (!summary.damaged_days.empty()) {
        print_err(format_message(
            _("kl8-export: %s rows not fit for a record line were not written, on %s days: %s\n"),
            summary.rows_damaged, summary.damaged_days.size(), day_list(summary.damaged_days)));
    }
    if (!summary.zero_byte_days.empty()) {
        print_err(format_message(
            _("kl8-export: the pages of %s days held a zero byte, the rows after it were not "
              "read: %s\n"),
            summary.zero_byte_days.size(), day_list(summary.zero_byte_days)));
    }
    // These rows were written, so they do not count toward the exit code.
    if (!summary.other_day_pages.empty()) {
        print_err(format_message(
            _("kl8-export: the pages of %s days held %s rows dated another day (written all the "
              "same): %s\n"),
            summary.other_day_pages.size(), summary.rows_of_other_days,
            day_list(summary.other_day_pages)));
    }
    // record_file_changed already holds the whole sentence, so it gets only the prefix and does
    // not go through format_message.
    if (!summary.record_file_changed.empty()) {
        print_err("kl8-export: " + summary.record_file_changed + "\n");
    }
    if (summary.lines_failed > 0) {
        // file.error() supplies the wording of the write failure.
        print_err(format_message(_("kl8-export: %s lines could not be written: %s\n"),
                                 summary.lines_failed, file.error()));
    }
    if (summary.worker_failed) print_err(_("kl8-export: could not start a worker thread\n"));
    // early_end holds one value, so at most one of the four early-end blocks prints. Each names,
    // from early_end_days, the days in a row that ended the run.
    if (summary.early_end == EarlyEnd::unreachable) {
        print_err("kl8-export: " + unreachable_text(summary) + "\n");
    }
    if (summary.early_end == EarlyEnd::no_draw_rows) {
        print_err(format_message(
            _("kl8-export: the pages of %s held no draw row on %s past days in a row (%s): the "
              "site's pages are no longer understood (another layout, or an error page sent as "
              "a page); the harvest was stopped early\n"),
            site_for_people(summary), summary.early_end_days.size(),
            day_list(summary.early_end_days)));
    }
    // early_end_cause carries both the HTTP status and the retry_after seconds that the site asked
    // for.
    if (summary.early_end == EarlyEnd::come_back_later) {
        print_err(format_message(
            _("kl8-export: %s answered HTTP %s asking to come back after %s s, later than this "
              "program waits, on %s days in a row (%s); the harvest was stopped early: run it "
              "again later\n"),
            site_for_people(summary), summary.early_end_cause.http_status,
            summary.early_end_cause.retry_after, summary.early_end_days.size(),
            day_list(summary.early_end_days)));
    }
    if (summary.early_end == EarlyEnd::proxy_auth) {
        print_err(format_message(
            _("kl8-export: the proxy %s asked for authentication (HTTP 407) on %s days in a row "
              "(%s); the harvest was stopped early\n"),
            summary.unreachable_proxy, summary.early_end_days.size(),
            day_list(summary.early_end_days)));
    }
    // The settings-file advice needs both a path from the caller and site_unreachable to hold;
    // callers pass an empty path to leave it out.
    if (!settings_file.empty() && site_unreachable(summary)) {
        print_err("kl8-export: " + settings_file_advice(settings_file) + "\n");
    }
    if (summary.retries > 0) {
        print_err(format_message(_("kl8-export: %s retries\n"), summary.retries));
    }
    // Only the presence of KL8_STATS is tested, so even an empty value turns on this timing line,
    // which is left untranslated.
    if (std::getenv("KL8_STATS") != nullptr) {
        print_err(format_message(
            "kl8-export: waiting for pages %s s, matching %s s CPU, reading captures and "
            "writing %s s CPU\n",
            decimal_text(summary.fetch_wait_seconds, 3), decimal_text(summary.match_cpu_seconds, 3),
            decimal_text(summary.write_cpu_seconds, 3)));
    }
}

// A non-zero stop_code returns before the summary is looked at, so a stopped run never reports
// EXIT_DAYS_FAILED, even when days failed.
int summary_exit_code(const HarvestSummary& summary, int stop_code) {
    if (stop_code != 0) return stop_code;
    // held_days_refetched, cut_line_day, short_days, empty_days, days_without_draws, rowless_days,
    // stated_short_days, other_day_pages and retries are only reported. A run whose summary holds
    // nothing but these still ends with EXIT_DONE.
    if (!summary.failed_days.empty() || summary.lines_failed > 0 || summary.worker_failed ||
        summary.early_end != EarlyEnd::none || !summary.damaged_days.empty() ||
        !summary.zero_byte_days.empty() || !summary.record_file_changed.empty() ||
        !summary.outside_days_pages.empty())
        return EXIT_DAYS_FAILED;
    return EXIT_DONE;
}

}  // namespace kl8
