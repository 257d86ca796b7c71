/*
 * Builds the window's words: the progress caption, the finish notice and the notes that say why a
 * start makes no request. The finish notice is assembled as GBK Text, one "\r\n"-separated line
 * per part of a HarvestSummary that has something to say, in a fixed order. The session converts
 * that Text to UTF-8 itself. The notes are returned as UTF-8 strings, ready for the shell: each is
 * a GBK heading converted by words(), then "\r\n" and the detail it is given.
 */
#include "window/window_words.h"

#include <string>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/gbk_literals.h"

namespace kl8 {

// The session converts this Text to UTF-8 before handing it to show_progress.
Text progress_text(DateTime day) {
    return concat_text(Text(gbk::PROGRESS_PREFIX), datetime_text(day));
}

namespace {

// Maps a failure's cause group to the words for it. Only site_error carries a number: a status of
// 503 gives CAUSE_SITE_ERROR followed by "(HTTP 503)". The failed group, and any group the switch
// does not name, leaves the switch and gets CAUSE_FAILED.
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

// day_list joins days with single spaces and shows at most days_listed of them. When more remain,
// " ..." follows. With days_listed 2, the days a, b and c give "a b ...", while exactly two days
// give "a b" with no dots. A days_listed of 0 gives " ..." alone for any non-empty list. A
// negative one never equals shown, so every day is listed.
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
    // Every later part starts with "\r\n", so the notice never ends with a blank line, and parts
    // with nothing to report add nothing.
    Text notice(gbk::FINISH_NOTICE);
    if (summary.days_skipped > 0) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::SKIPPED_DAYS_LABEL),
                             int_text(summary.days_skipped));
    }
    if (summary.held_days_refetched > 0) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::REFETCHED_DAYS_LABEL),
                             int_text(summary.held_days_refetched));
    }
    // cut_line_day is already Text and is appended as it stands.
    if (!summary.cut_line_day.empty()) {
        notice =
            concat_text(notice, Text("\r\n"), Text(gbk::CUT_LINE_DAY_LABEL), summary.cut_line_day);
    }
    if (summary.held_days_unreadable) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::DAYS_NOT_READ_NOTE));
    }
    // Each list part takes two lines: its label and the full count, then the days. The count is
    // the whole list's size even when day_list cuts the days short.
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
    if (!summary.outside_days_pages.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::OUTSIDE_DAYS_LABEL),
                             int_text(static_cast<int>(summary.outside_days_pages.size())),
                             Text("\r\n"), day_list(summary.outside_days_pages));
    }
    // These days are given as a count only, with no list of days.
    if (summary.days_without_draws > 0) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::BREAK_DAYS_LABEL),
                             int_text(summary.days_without_draws));
    }
    // The count follows the rowless_since day, which sits between the two halves of the label.
    if (summary.rowless_days > 0) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::ROWLESS_SINCE_BEFORE),
                             summary.rowless_since, Text(gbk::ROWLESS_SINCE_AFTER),
                             int_text(summary.rowless_days));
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
    // One line per failure cause, in the summary's order: its words, then the days it hit with
    // DAYS_UNIT in parentheses. cause_message is UTF-8, so it is converted to Text, and it is
    // added after ": " only when it is non-empty.
    for (const FailureCause& cause : summary.failure_causes) {
        notice =
            concat_text(notice, Text("\r\n"), Text(gbk::FAILURE_CAUSE_LABEL), cause_words(cause),
                        Text(" ("), int_text(cause.days), Text(gbk::DAYS_UNIT), Text(")"));
        if (const std::string message = cause_message(cause.cause); !message.empty()) {
            notice = concat_text(notice, Text(": "), utf8_to_text(message));
        }
    }
    // The retry hint comes once, after all the causes, and only when there is at least one.
    if (!summary.failure_causes.empty()) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::RETRY_HINT));
    }
    // An early end's site, its proxy and the days in a row.
    auto peer_and_days = [&summary] {
        // The proxy part is added only when a proxy was used. For site s, proxy p and three days,
        // the result reads: s (THROUGH_PROXY p) (3 DAYS_UNIT).
        Text peer = utf8_to_text(summary.unreachable_site);
        if (!summary.unreachable_proxy.empty()) {
            peer = concat_text(peer, Text(" ("), Text(gbk::THROUGH_PROXY),
                               utf8_to_text(summary.unreachable_proxy), Text(")"));
        }
        return concat_text(peer, Text(" ("),
                           int_text(static_cast<int>(summary.early_end_days.size())),
                           Text(gbk::DAYS_UNIT), Text(")"));
    };
    // early_end holds one value, so at most one of the four early-end lines below is written.
    if (summary.early_end == EarlyEnd::unreachable) {
        // The cause is on its line above; the site and the proxy here.
        notice = concat_text(notice, Text("\r\n"), Text(gbk::UNREACHABLE_NOTE), peer_and_days());
    }
    if (summary.early_end == EarlyEnd::no_draw_rows) {
        // The days are on the line of the days without draw rows above.
        notice = concat_text(notice, Text("\r\n"), Text(gbk::NO_DRAW_ROWS_NOTE), peer_and_days());
    }
    // The status and Retry-After come from early_end_cause. A status of 429 with 120 adds " (HTTP
    // 429, Retry-After: 120)" after the days.
    if (summary.early_end == EarlyEnd::come_back_later) {
        notice = concat_text(notice, Text("\r\n"), Text(gbk::COME_BACK_LATER_NOTE), peer_and_days(),
                             Text(" (HTTP "), int_text(summary.early_end_cause.http_status),
                             Text(", Retry-After: "), int_text(summary.early_end_cause.retry_after),
                             Text(")"));
    }
    // This line does not use peer_and_days, so the site is left out. The proxy and the day count
    // come first, and the hint follows on its own line.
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
    // Both record-file strings are UTF-8 and are converted to Text. The error line uses the same
    // NO_RECORD_FILE_NOTE heading as the session's start note.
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

namespace {

// "正则表达式引擎无法使用，没有发出任何请求："
constexpr const char NO_ENGINE_NOTE[] =
    "\xD5\xFD\xD4\xF2\xB1\xED\xB4\xEF\xCA\xBD\xD2\xFD\xC7\xE6\xCE\xDE\xB7\xA8\xCA\xB9\xD3\xC3"
    "\xA3\xAC\xC3\xBB\xD3\xD0\xB7\xA2\xB3\xF6\xC8\xCE\xBA\xCE\xC7\xEB\xC7\xF3\xA3\xBA";
// "记录文件无法打开，没有发出任何请求："
constexpr const char RECORD_FILE_REFUSED_NOTE[] =
    "\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xA3\xAC\xC3\xBB\xD3\xD0"
    "\xB7\xA2\xB3\xF6\xC8\xCE\xBA\xCE\xC7\xEB\xC7\xF3\xA3\xBA";
// "程序所在的文件夹不能写入，无法在那里创建记录文件："
constexpr const char UNWRITABLE_FOLDER_NOTE[] =
    "\xB3\xCC\xD0\xF2\xCB\xF9\xD4\xDA\xB5\xC4\xCE\xC4\xBC\xFE\xBC\xD0\xB2\xBB\xC4\xDC\xD0\xB4"
    "\xC8\xEB\xA3\xAC\xCE\xDE\xB7\xA8\xD4\xDA\xC4\xC7\xC0\xEF\xB4\xB4\xBD\xA8\xBC\xC7\xC2\xBC"
    "\xCE\xC4\xBC\xFE\xA3\xBA";
// "请把程序移到您自己的文件夹（例如“文档”中的一个文件夹）后再运行；在压缩包中直接打开的程序，
// 请先解压到这样的文件夹。"
constexpr const char MOVE_PROGRAM_HINT[] =
    "\xC7\xEB\xB0\xD1\xB3\xCC\xD0\xF2\xD2\xC6\xB5\xBD\xC4\xFA\xD7\xD4\xBC\xBA\xB5\xC4\xCE\xC4"
    "\xBC\xFE\xBC\xD0\xA3\xA8\xC0\xFD\xC8\xE7\xA1\xB0\xCE\xC4\xB5\xB5\xA1\xB1\xD6\xD0\xB5\xC4"
    "\xD2\xBB\xB8\xF6\xCE\xC4\xBC\xFE\xBC\xD0\xA3\xA9\xBA\xF3\xD4\xD9\xD4\xCB\xD0\xD0\xA3\xBB"
    "\xD4\xDA\xD1\xB9\xCB\xF5\xB0\xFC\xD6\xD0\xD6\xB1\xBD\xD3\xB4\xF2\xBF\xAA\xB5\xC4\xB3\xCC"
    "\xD0\xF2\xA3\xAC\xC7\xEB\xCF\xC8\xBD\xE2\xD1\xB9\xB5\xBD\xD5\xE2\xD1\xF9\xB5\xC4\xCE\xC4"
    "\xBC\xFE\xBC\xD0\xA1\xA3";

// "设置文件有误，没有发出任何请求：": the settings file has a bad line, no request was made (the
// line follows).
constexpr const char SETTINGS_PROBLEM_NOTE[] =
    "\xC9\xE8\xD6\xC3\xCE\xC4\xBC\xFE\xD3\xD0\xCE\xF3\xA3\xAC\xC3\xBB\xD3\xD0\xB7"
    "\xA2\xB3\xF6\xC8\xCE\xBA\xCE\xC7\xEB\xC7\xF3\xA3\xBA";
// "无法连接网站：请在设置文件中填写网站地址（site）或代理（proxy）：": the site could not be
// reached: set the site or the proxy in the settings file (its path follows).
constexpr const char SETTINGS_FILE_ADVICE[] =
    "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xCD\xF8\xD5\xBE\xA3\xBA\xC7\xEB\xD4\xDA\xC9"
    "\xE8\xD6\xC3\xCE\xC4\xBC\xFE\xD6\xD0\xCC\xEE\xD0\xB4\xCD\xF8\xD5\xBE\xB5\xD8"
    "\xD6\xB7\xA3\xA8site\xA3\xA9\xBB\xF2\xB4\xFA\xC0\xED\xA3\xA8proxy\xA3\xA9"
    "\xA3\xBA";
// "（已新建，各项均已注释）": (made now, every key commented out).
constexpr const char SETTINGS_FILE_MADE[] =
    "\xA3\xA8\xD2\xD1\xD0\xC2\xBD\xA8\xA3\xAC\xB8\xF7\xCF\xEE\xBE\xF9\xD2\xD1\xD7"
    "\xA2\xCA\xCD\xA3\xA9";

// The constants above are GBK bytes: Text wraps them and text_to_utf8 converts them, because the
// shell takes UTF-8.
std::string words(const char* gbk) { return text_to_utf8(Text(gbk)); }

}  // namespace

// The problem goes on the line under the heading as given, already naming where the bad value came
// from.
std::string settings_problem_note(const std::string& problem) {
    return words(SETTINGS_PROBLEM_NOTE) + "\r\n" + problem;
}

// The path goes on its own line. SETTINGS_FILE_MADE is appended to that same line only when made,
// that is, only when the session's write_settings_template call created the file.
std::string settings_file_note(const std::string& path, bool made) {
    return words(SETTINGS_FILE_ADVICE) + "\r\n" + path + (made ? words(SETTINGS_FILE_MADE) : "");
}

// The reason is the engine check's answer, in English.
std::string no_engine_note(const std::string& reason) {
    return words(NO_ENGINE_NOTE) + "\r\n" + reason;
}

// This is the note shown at a later start; the note at open uses NO_RECORD_FILE_NOTE instead.
std::string record_file_refused_note(const std::string& error) {
    return words(RECORD_FILE_REFUSED_NOTE) + "\r\n" + error;
}

// Four lines: the heading, the folder, the hint to move the program, then the system's error.
std::string unwritable_folder_note(const std::string& folder, const std::string& error) {
    return words(UNWRITABLE_FOLDER_NOTE) + "\r\n" + folder + "\r\n" + words(MOVE_PROGRAM_HINT) +
           "\r\n" + error;
}

}  // namespace kl8
