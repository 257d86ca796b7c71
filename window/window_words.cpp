#include "window/window_words.h"

#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/gbk_literals.h"

namespace kl8 {

Text progress_text(DateTime day) {
    return concat_text(Text(gbk::PROGRESS_PREFIX), datetime_text(day));
}

namespace {

Text cause_words(const FailureCause& cause) {
    switch (cause_group(cause.cause)) {
        case CauseGroup::unreachable:
            return Text(gbk::CAUSE_UNREACHABLE);
        case CauseGroup::proxy_unreachable:
            return Text(gbk::CAUSE_PROXY_UNREACHABLE);
        case CauseGroup::proxy_auth:
            return Text(gbk::CAUSE_PROXY_AUTH);
        case CauseGroup::timed_out:
            return Text(gbk::CAUSE_TIMED_OUT);
        case CauseGroup::site_error:
            return concat_text(Text(gbk::CAUSE_SITE_ERROR), Text("(HTTP "),
                               int_text(cause.cause.http_status), Text(")"));
        case CauseGroup::too_large:
            return Text(gbk::CAUSE_TOO_LARGE);
        case CauseGroup::empty:
            return Text(gbk::CAUSE_EMPTY);
        case CauseGroup::not_searched:
            return Text(gbk::CAUSE_NOT_SEARCHED);
        case CauseGroup::stopped:
            return Text(gbk::CAUSE_STOPPED);
        case CauseGroup::failed:
            break;
    }
    return Text(gbk::CAUSE_FAILED);
}

}  // namespace

Text finish_notice_text(const HarvestSummary& summary, int days_listed) {
    auto day_list = [days_listed](const std::vector<Text>& days) {
        Text line;
        int shown = 0;
        for (const Text& day : days) {
            if (shown == days_listed) {
                line += Text(" ...");
                break;
            }
            line += Text(shown == 0 ? "" : " ") + day;
            ++shown;
        }
        return line;
    };
    Text notice(gbk::FINISH_NOTICE);
    if (summary.days_skipped > 0) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::SKIPPED_DAYS_LABEL),
                             int_text(summary.days_skipped));
    }
    if (summary.held_days_refetched > 0) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::REFETCHED_DAYS_LABEL),
                             int_text(summary.held_days_refetched));
    }
    if (!summary.cut_line_day.empty()) {
        notice =
            concat_text(notice, Text("\r\n"), Text(gbk::CUT_LINE_DAY_LABEL), summary.cut_line_day);
    }
    if (summary.held_days_unreadable) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::DAYS_NOT_READ_NOTE));
    }
    if (!summary.failed_days.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::FAILED_DAYS_LABEL),
                             int_text(static_cast<int>(summary.failed_days.size())), Text("\r\n"),
                             day_list(summary.failed_days));
    }
    if (!summary.damaged_days.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::DAMAGED_DAYS_LABEL),
                             int_text(static_cast<int>(summary.damaged_days.size())), Text("\r\n"),
                             day_list(summary.damaged_days));
    }
    if (!summary.zero_byte_days.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::ZERO_BYTE_DAYS_LABEL),
                             int_text(static_cast<int>(summary.zero_byte_days.size())),
                             Text("\r\n"), day_list(summary.zero_byte_days));
    }
    if (!summary.other_day_pages.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::OTHER_DAY_ROWS_LABEL),
                             int_text(static_cast<int>(summary.other_day_pages.size())),
                             Text("\r\n"), day_list(summary.other_day_pages));
    }
    if (!summary.short_days.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::SHORT_DAYS_LABEL),
                             int_text(static_cast<int>(summary.short_days.size())), Text("\r\n"),
                             day_list(summary.short_days));
    }
    if (!summary.empty_days.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::EMPTY_DAYS_LABEL),
                             int_text(static_cast<int>(summary.empty_days.size())), Text("\r\n"),
                             day_list(summary.empty_days));
    }
    for (const FailureCause& cause : summary.failure_causes) {
        notice =
            concat_text(notice, Text("\r\n"), Text(gbk::FAILURE_CAUSE_LABEL), cause_words(cause),
                        Text(" ("), int_text(cause.days), Text(gbk::DAYS_UNIT), Text(")"));
        if (const std::string message = cause_message(cause.cause); !message.empty()) {
            notice = concat_text(notice, Text(": "), utf8_to_text(message));
        }
    }
    if (!summary.failure_causes.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::RETRY_HINT));
    }
    // An early end's site, its proxy and the days in a row.
    auto peer_and_days = [&summary] {
        Text peer = utf8_to_text(summary.unreachable_site);
        if (!summary.unreachable_proxy.empty()) {
            peer = concat_text(peer, Text(" ("), Text(gbk::THROUGH_PROXY),
                               utf8_to_text(summary.unreachable_proxy), Text(")"));
        }
        return concat_text(peer, Text(" ("),
                           int_text(static_cast<int>(summary.early_end_days.size())),
                           Text(gbk::DAYS_UNIT), Text(")"));
    };
    if (summary.early_end == EarlyEnd::unreachable) {
        // The cause is on its line above; the site and the proxy here.
        notice = concat_text(notice, Text("\r\n"), Text(gbk::UNREACHABLE_NOTE), peer_and_days());
    }
    if (summary.early_end == EarlyEnd::no_draw_rows) {
        // The days are on the line of the days without draw rows above.
        notice = concat_text(notice, Text("\r\n"), Text(gbk::NO_DRAW_ROWS_NOTE), peer_and_days());
    }
    if (summary.early_end == EarlyEnd::come_back_later) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::COME_BACK_LATER_NOTE), peer_and_days(),
                             Text(" (HTTP "), int_text(summary.early_end_cause.http_status),
                             Text(", Retry-After: "), int_text(summary.early_end_cause.retry_after),
                             Text(")"));
    }
    if (summary.early_end == EarlyEnd::proxy_auth) {
        // The proxy is the peer that refuses; the site was never reached.
        notice =
            concat_text(notice, Text("\r\n"), Text(gbk::PROXY_AUTH_NOTE),
                        utf8_to_text(summary.unreachable_proxy), Text(" ("),
                        int_text(static_cast<int>(summary.early_end_days.size())),
                        Text(gbk::DAYS_UNIT), Text(")"), Text("\r\n"), Text(gbk::PROXY_AUTH_HINT));
    }
    if (summary.stopped) notice = concat_text(notice, Text("\r\n"), Text(gbk::STOPPED_NOTE));
    if (summary.worker_failed) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::WORKER_FAILED_NOTE));
    }
    if (!summary.record_file_changed.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::RECORD_FILE_CHANGED_NOTE),
                             utf8_to_text(summary.record_file_changed));
    }
    if (!summary.record_file_error.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::NO_RECORD_FILE_NOTE),
                             utf8_to_text(summary.record_file_error));
    }
    return notice;
}

}  // namespace kl8
