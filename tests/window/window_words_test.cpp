// The words the window shows about a harvest: the progress line and the finish notice.

#include "window/window_words.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/gbk_literals.h"
#include "harvest/harvest_state.h"

namespace kl8 {
namespace {

// Every expected progress line starts with these bytes, and the comparison is byte for byte, so
// they must match the text progress_text makes exactly.
const char PREFIX[] = "\xB5\xB1\xC7\xB0\xB5\xBC\xB3\xF6\xCA\xFD\xBE\xDD\xA3\xBA";  // 当前导出数据：
const char NIAN[] = "\xC4\xEA", YUE[] = "\xD4\xC2", RI[] = "\xC8\xD5";

// Builds the expected day as year, NIAN, month, YUE, day, RI, with the numbers unpadded:
// long_day(2014, 9, 7) gives "2014" NIAN "9" YUE "7" RI, never "09" or "07".
Text long_day(int y, int m, int d) {
    return Text(std::to_string(y) + NIAN + std::to_string(m) + YUE + std::to_string(d) + RI);
}

// The day a harvest reports after its first day, as the plan walks it.
TEST(ProgressTextTest, NamesTheDayJustDone) {
    HarvestState state;
    state.site_host = "example.com";
    // ASSERT_EQ ends the test here if the plan is refused, so the progress check below only ever
    // runs on a state that holds a plan.
    ASSERT_EQ(state.begin_plan(make_datetime(2014, 9, 7), make_datetime(2014, 9, 9, 15, 20)).result,
              PlanResult::ok);
    // After one advance_day the expected current_date is the start day, 2014-9-7, which is the day
    // just finished and not the one after it.
    state.advance_day();
    EXPECT_EQ(progress_text(state.current_date), concat_text(Text(PREFIX), long_day(2014, 9, 7)));
}

// A start of 13:05 adds the hour and the minute after the day, each followed by its own unit
// bytes, and the minute is unpadded ("5", not "05").
TEST(ProgressTextTest, KeepsTheStartTimeOfDay) {
    HarvestState state;
    ASSERT_EQ(state.begin_plan(make_datetime(2014, 9, 7, 13, 5), make_datetime(2014, 9, 9)).result,
              PlanResult::ok);
    state.advance_day();
    // The literal is split after the first unit because a hex escape goes on over hex digits:
    // "\xB15" would be read as one escape, not as \xB1 followed by '5'.
    EXPECT_EQ(progress_text(state.current_date), concat_text(Text(PREFIX), long_day(2014, 9, 7),
                                                             Text("13\xCA\xB1"
                                                                  "5\xB7\xD6")));
}

// The expected lines keep a fixed order: the refetched count, the cut-line day, then zero-byte,
// other-day and short days, each as a count followed by its days. Days are joined by spaces, lines
// end in CRLF, and nothing follows the last line. Fields left at their defaults add no line.
TEST(FinishNoticeTest, NamesTheDaysMendedDamagedOrShortOnTheSite) {
    HarvestSummary summary;
    summary.held_days_refetched = 2;
    summary.cut_line_day = Text("2014/1/6");
    summary.zero_byte_days = {Text("2014/1/3")};
    summary.other_day_pages = {Text("2014/1/4")};
    summary.short_days = {Text("2014/1/5"), Text("2014/1/7")};
    EXPECT_EQ(finish_notice_text(summary).str(),
              std::string(gbk::FINISH_NOTICE) + "\r\n" + gbk::REFETCHED_DAYS_LABEL + "2\r\n" +
                  gbk::CUT_LINE_DAY_LABEL + "2014/1/6\r\n" + gbk::ZERO_BYTE_DAYS_LABEL +
                  "1\r\n2014/1/3\r\n" + gbk::OTHER_DAY_ROWS_LABEL + "1\r\n2014/1/4\r\n" +
                  gbk::SHORT_DAYS_LABEL + "2\r\n2014/1/5 2014/1/7");
}

// Each cause is paired with its day count and gives one line, in the order given. The http_error
// cause shows "(HTTP 500)" in place of its message, while the other causes end with their message.
// The retry hint and then the unreachable note follow the causes.
TEST(FinishNoticeTest, NamesEachCauseOnceInWordsAndWhatToDo) {
    HarvestSummary summary;
    summary.failed_days = {Text("2014/1/3"), Text("2014/1/4"), Text("2014/1/5")};
    summary.failure_causes = {
        {{.outcome = FetchOutcome::http_error, .http_status = 500, .message = "HTTP status 500"},
         1},
        {{.outcome = FetchOutcome::failed,
          .message = "the page was cut short before its closing markup"},
         1},
        {{.outcome = FetchOutcome::could_not_connect, .message = "Couldn't connect to server"}, 1}};
    // The three early_end_days make the note end in "(3" plus DAYS_UNIT plus ")".
    summary.early_end = EarlyEnd::unreachable;
    summary.unreachable_site = "127.0.0.1:9";
    summary.unreachable_proxy = "user:***@127.0.0.1:3128";
    summary.early_end_days = {Text("2014/1/3"), Text("2014/1/4"), Text("2014/1/5")};
    const std::string days = std::string(gbk::DAYS_UNIT) + ")";
    EXPECT_EQ(finish_notice_text(summary).str(),
              std::string(gbk::FINISH_NOTICE) + "\r\n" + gbk::FAILED_DAYS_LABEL +
                  "3\r\n2014/1/3 2014/1/4 2014/1/5\r\n" + gbk::FAILURE_CAUSE_LABEL +
                  gbk::CAUSE_SITE_ERROR + "(HTTP 500) (1" + days + "\r\n" +
                  gbk::FAILURE_CAUSE_LABEL + gbk::CAUSE_FAILED + " (1" + days +
                  ": the page was cut short before its closing markup\r\n" +
                  gbk::FAILURE_CAUSE_LABEL + gbk::CAUSE_UNREACHABLE + " (1" + days +
                  ": Couldn't connect to server\r\n" + gbk::RETRY_HINT + "\r\n" +
                  gbk::UNREACHABLE_NOTE + "127.0.0.1:9 (" + gbk::THROUGH_PROXY +
                  "user:***@127.0.0.1:3128) (3" + days);
}

// Each case shares the site, three days and a 503 cause with a Retry-After of 120. In the expected
// text only come_back_later shows that status and wait. proxy_auth names the proxy without the
// site and adds a hint. no_draw_rows adds the THROUGH_PROXY part only when the proxy is not empty.
TEST(FinishNoticeTest, NamesWhyTheRunEndedEarlyWithThePeerAndTheDays) {
    struct Case {
        EarlyEnd early_end;
        std::string proxy;
        std::string expected;  // after the notice's first line
        const char* why;
    };
    const std::string days = std::string(gbk::DAYS_UNIT) + ")";
    const Case cases[] = {
        {EarlyEnd::no_draw_rows, "",
         std::string(gbk::NO_DRAW_ROWS_NOTE) + "127.0.0.1:8543 (3" + days,
         "pages without draw rows: the site"},
        {EarlyEnd::no_draw_rows, "u:***@127.0.0.1:3128",
         std::string(gbk::NO_DRAW_ROWS_NOTE) + "127.0.0.1:8543 (" + gbk::THROUGH_PROXY +
             "u:***@127.0.0.1:3128) (3" + days,
         "pages without draw rows through a proxy: the site and the proxy"},
        {EarlyEnd::come_back_later, "",
         std::string(gbk::COME_BACK_LATER_NOTE) + "127.0.0.1:8543 (3" + days +
             " (HTTP 503, Retry-After: 120)",
         "the site asks to come back later: the status and the wait"},
        {EarlyEnd::proxy_auth, "u:***@127.0.0.1:3128",
         std::string(gbk::PROXY_AUTH_NOTE) + "u:***@127.0.0.1:3128 (3" + days + "\r\n" +
             gbk::PROXY_AUTH_HINT,
         "the proxy asks for authentication: the proxy alone, and what to do"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags a failure with the case's why, because every case reaches the same
        // EXPECT_EQ line.
        SCOPED_TRACE(c.why);
        HarvestSummary summary;
        summary.early_end = c.early_end;
        summary.unreachable_site = "127.0.0.1:8543";
        summary.unreachable_proxy = c.proxy;
        summary.early_end_days = {Text("2014/1/3"), Text("2014/1/4"), Text("2014/1/5")};
        // The message is left empty, so any cause text in the expected notice can only come from
        // the status and retry_after.
        summary.early_end_cause = {.outcome = FetchOutcome::http_error,
                                   .http_status = 503,
                                   .retry_after = 120,
                                   .message = ""};
        EXPECT_EQ(finish_notice_text(summary).str(),
                  std::string(gbk::FINISH_NOTICE) + "\r\n" + c.expected);
    }
}

// In each case only one of the three fields is set. rowless_since is filled every time but is
// expected only when rowless_days is not zero; the first and third cases show that it is dropped
// otherwise.
TEST(FinishNoticeTest, NamesBreaksAndRowsOutsideTheFilesDays) {
    struct Case {
        int days_without_draws;
        int rowless_days;
        bool outside;
        std::string expected;  // after the notice's first line
        const char* why;
    };
    const Case cases[] = {
        {8, 0, false, std::string(gbk::BREAK_DAYS_LABEL) + "8",
         "a break that draws ended: how many days it had"},
        {0, 5, false,
         std::string(gbk::ROWLESS_SINCE_BEFORE) + "2024/2/9" + gbk::ROWLESS_SINCE_AFTER + "5",
         "days without draws up to the end of the run: since when and how many"},
        {0, 0, true, std::string(gbk::OUTSIDE_DAYS_LABEL) + "1\r\n2024/1/2",
         "a row dated outside the file's days: the page's day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HarvestSummary summary;
        summary.days_without_draws = c.days_without_draws;
        summary.rowless_days = c.rowless_days;
        summary.rowless_since = Text("2024/2/9");
        if (c.outside) summary.outside_days_pages = {Text("2024/1/2")};
        EXPECT_EQ(finish_notice_text(summary).str(),
                  std::string(gbk::FINISH_NOTICE) + "\r\n" + c.expected);
    }
}

// Without skipped days or unreadable held days the notice is its first line alone, with no CRLF
// after it. 5944 skipped days add one label line that carries the count.
TEST(FinishNoticeTest, SaysHowManyDaysWereSkippedOrThatNoneCouldBe) {
    struct Case {
        int skipped;
        bool unreadable;
        std::string expected;
        const char* why;
    };
    const std::string finish = gbk::FINISH_NOTICE;
    const Case cases[] = {
        {0, false, finish, "nothing skipped: the notice alone"},
        {5944, false, finish + "\r\n" + gbk::SKIPPED_DAYS_LABEL + "5944", "a re-run"},
        {0, true, finish + "\r\n" + gbk::DAYS_NOT_READ_NOTE, "lines without a day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HarvestSummary summary;
        summary.days_skipped = c.skipped;
        summary.held_days_unreadable = c.unreadable;
        EXPECT_EQ(finish_notice_text(summary).str(), c.expected);
    }
}

// The notes of a 开始 that makes no request, in UTF-8: the Chinese words (written here as UTF-8,
// against the code page 936 escapes they are kept as), then the folder and the English reason as
// given, a line each.
TEST(RefusalNotesTest, SayWhyInChineseThenTheReasonAsGiven) {
    // These notes are compared as UTF-8 strings, not as the code page 936 bytes used above. Each
    // note gives its Chinese line, then CRLF, then the reason unchanged.
    struct Case {
        std::string note;
        std::string expected;
        const char* why;
    };
    // The Hangul character lies outside code page 936, so the expected note shows that the folder
    // name passes into the text unchanged.
    const std::string folder = "C:\\Program Files\\kl8-export 한";
    const Case cases[] = {
        {no_engine_note("the RegExp object cannot be made"),
         "正则表达式引擎无法使用，没有发出任何请求：\r\nthe RegExp object cannot be made",
         "no engine"},
        {record_file_refused_note("the record file x is in use by another program"),
         "记录文件无法打开，没有发出任何请求：\r\nthe record file x is in use by another program",
         "the record file still held at 开始"},
        {unwritable_folder_note(folder, "cannot open the record file: Access denied."),
         "程序所在的文件夹不能写入，无法在那里创建记录文件：\r\n" + folder +
             "\r\n请把程序移到您自己的文件夹（例如“文档”中的一个文件夹）后再运行；"
             "在压缩包中直接打开的程序，请先解压到这样的文件夹。\r\n"
             "cannot open the record file: Access denied.",
         "a folder the program cannot write, named as given (also outside code page 936)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The comparison is of whole strings, so a wrong separator, punctuation mark or line
        // ending fails the case.
        EXPECT_EQ(c.note, c.expected);
    }
}

}  // namespace
}  // namespace kl8
