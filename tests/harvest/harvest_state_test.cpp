/*
 * Tests how HarvestState plans and walks a harvest's days, and how a HarvestSummary becomes the
 * finish notice. begin_plan fixes the range: from the start day to either the day after now's date
 * or a given end day. It leaves current_date one day before the start. advance_day then steps
 * forward, set_day_url builds the page URL from site_host and the day text, and is_finished marks
 * the last day. Separate tests cover how cause_group, cause_message and same_cause sort failed
 * requests, how finish_notice_text words its lines, and the URL built by draw_list_url.
 */
#include "harvest/harvest_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/gbk_literals.h"
#include "harvest/harvest_runner.h"
#include "web/draw_site.h"

namespace kl8 {
namespace {

const char PREFIX[] = "\xB5\xB1\xC7\xB0\xB5\xBC\xB3\xF6\xCA\xFD\xBE\xDD\xA3\xBA";  // 当前导出数据：
// Byte strings that long_day puts after the year, month and day numbers. The tests compare bytes,
// so these must match what progress_text emits.
const char NIAN[] = "\xC4\xEA", YUE[] = "\xD4\xC2", RI[] = "\xC8\xD5";

// Builds a day's long form without zero padding. For example, long_day(2014, 9, 7) is "2014" NIAN
// "9" YUE "7" RI.
Text long_day(int y, int m, int d) {
    return Text(std::to_string(y) + NIAN + std::to_string(m) + YUE + std::to_string(d) + RI);
}

// One turn of run_plan: the day text advance_day returned, and whether the state reported itself
// finished right after it.
struct Step {
    Text day_text;
    bool finished;
};

// Drives the plan as a harvest does, at most limit steps.
std::vector<Step> run_plan(HarvestState& state, int limit = 100) {
    std::vector<Step> steps;
    for (int i = 0; i < limit; ++i) {
        // The URL is set from the returned text before asking is_finished, so a finished step
        // still leaves day_url on the last day.
        Text day = state.advance_day();
        state.set_day_url(day);
        steps.push_back({day, state.is_finished()});
        // Stopping at the first finished step makes it the only finished Step. The limit keeps an
        // is_finished that never turns true from looping forever.
        if (steps.back().finished) break;
    }
    return steps;
}

TEST(HarvestStateTest, WalksFromTheStartDayToTomorrow) {
    HarvestState state;
    state.site_host = "example.com";
    ASSERT_EQ(state.begin_plan(make_datetime(2014, 9, 7), make_datetime(2014, 9, 9, 15, 20)).result,
              PlanResult::ok);
    // Now is 2014/9/9 15:20, so the end is the next date, 2014/9/10; now's time of day plays no
    // part.
    EXPECT_EQ(state.end_text, Text("2014/9/10"));
    // current_date sits one day before the start, so the first advance_day returns the start day
    // itself.
    EXPECT_EQ(state.current_date, make_datetime(2014, 9, 6));

    std::vector<Text> expected_days = {"2014/9/7", "2014/9/8", "2014/9/9", "2014/9/10"};
    // The walk runs on a copy so that state stays at its start for the progress check at the end.
    HarvestState copy = state;
    std::vector<Step> steps = run_plan(copy);
    ASSERT_EQ(steps.size(), expected_days.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].day_text, expected_days[i]);
        // Only the fourth step, 2014/9/10, reports finished.
        EXPECT_EQ(steps[i].finished, i + 1 == steps.size());
    }
    EXPECT_EQ(copy.day_url, Text("http://example.com/lottery/draw/list/543?d=2014/9/10"));

    // One advance on the untouched state moves to 2014/9/7. progress_text names that day in long
    // form after PREFIX, with no time part because the start had none.
    state.advance_day();
    EXPECT_EQ(state.progress_text(), concat_text(Text(PREFIX), long_day(2014, 9, 7)));
}

TEST(HarvestStateTest, DaySequences) {
    struct Case {
        DateTime start, now;
        std::vector<Text> days;
        const char* why;
    };
    // The end is always the day after now's date, and the walk includes both the start and the
    // end. A start of 2014/9/10 with now on 2014/9/9 gives one day; a start of 2014/12/31 with now
    // on 2015/1/1 gives three days, ending on 2015/1/2.
    const Case cases[] = {
        {make_datetime(2014, 9, 10),
         make_datetime(2014, 9, 9),
         {"2014/9/10"},
         "start tomorrow: one day"},
        {make_datetime(2014, 9, 9),
         make_datetime(2014, 9, 9),
         {"2014/9/9", "2014/9/10"},
         "start today"},
        {make_datetime(2014, 12, 31),
         make_datetime(2015, 1, 1),
         {"2014/12/31", "2015/1/1", "2015/1/2"},
         "year end"},
        {make_datetime(2012, 2, 28),
         make_datetime(2012, 2, 29),
         {"2012/2/28", "2012/2/29", "2012/3/1"},
         "leap day"},
        {make_datetime(2014, 9, 9),
         make_datetime(2014, 9, 9, 23, 59, 59),
         {"2014/9/9", "2014/9/10"},
         "begun a second before midnight: the end stays fixed"},
        {make_datetime(2014, 9, 9, 13, 5),
         make_datetime(2014, 9, 9),
         {"2014/9/9", "2014/9/10"},
         "a time of day on the start day does not matter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HarvestState state;
        const Plan plan = state.begin_plan(c.start, c.now);
        ASSERT_EQ(plan.result, PlanResult::ok);
        std::vector<Step> steps = run_plan(state);
        std::vector<Text> days;
        for (const Step& s : steps) days.push_back(s.day_text);
        EXPECT_EQ(days, c.days);
        EXPECT_TRUE(steps.back().finished);
        // plan.days counts start to end inclusive. For example, 2012/2/28 to 2012/3/1 across the
        // leap day is 3.
        EXPECT_EQ(plan.days, static_cast<int>(c.days.size()));
    }
}

TEST(HarvestStateTest, ProgressTextKeepsTheStartTimeOfDay) {
    HarvestState state;
    // The start carries 13:05, and that hour and minute go into the progress text.
    ASSERT_EQ(state.begin_plan(make_datetime(2014, 9, 7, 13, 5), make_datetime(2014, 9, 9)).result,
              PlanResult::ok);
    state.advance_day();
    // After the long day come the hour and the minute, each followed by its own byte pair. The
    // minute is not zero-padded, so it is "5" and not "05".
    EXPECT_EQ(state.progress_text(), concat_text(Text(PREFIX), long_day(2014, 9, 7),
                                                 Text("13\xCA\xB1"
                                                      "5\xB7\xD6")));
}

TEST(HarvestStateTest, StartAfterTomorrowIsRefusedAndChangesNothing) {
    HarvestState state;
    ASSERT_EQ(state.begin_plan(make_datetime(2014, 9, 7), make_datetime(2014, 9, 9)).result,
              PlanResult::ok);
    state.set_page_text("page");
    // Now is a second before midnight on 2014/9/9, so tomorrow is still 2014/9/10. A start of
    // 2014/9/11 lies past it.
    const Plan refused =
        state.begin_plan(make_datetime(2014, 9, 11), make_datetime(2014, 9, 9, 23, 59, 59));
    EXPECT_EQ(refused.result, PlanResult::start_after_end);
    EXPECT_EQ(refused.days, 0);
    // A refused plan keeps the first plan's end_text and current_date; it does not reset them.
    EXPECT_EQ(state.end_text, Text("2014/9/10"));
    EXPECT_EQ(state.current_date, make_datetime(2014, 9, 6));
}

TEST(HarvestStateTest, SecondPlanAndRelease) {
    HarvestState state;
    ASSERT_EQ(state.begin_plan(make_datetime(2014, 9, 7), make_datetime(2014, 9, 9)).result,
              PlanResult::ok);
    state.set_day_url(state.advance_day());
    state.set_page_text("page");
    Text url = state.day_url;
    // A second plan replaces end_text but leaves day_url and page_text as the earlier walk left
    // them. Only release_texts empties all three.
    ASSERT_EQ(state.begin_plan(make_datetime(2020, 1, 1), make_datetime(2020, 1, 1)).result,
              PlanResult::ok);
    EXPECT_EQ(state.end_text, Text("2020/1/2"));
    EXPECT_EQ(state.day_url, url);
    EXPECT_EQ(state.page_text, Text("page"));
    state.release_texts();
    EXPECT_TRUE(state.end_text.empty());
    EXPECT_TRUE(state.day_url.empty());
    EXPECT_TRUE(state.page_text.empty());
}

TEST(HarvestStateTest, AnEndDayReplacesTomorrow) {
    struct Case {
        DateTime start, end;
        std::vector<Text> days;
        const char* why;
    };
    const DateTime now = make_datetime(2014, 9, 9, 15, 20);
    // A given end day replaces tomorrow, even when it is later than tomorrow. Both the start's and
    // the end's times of day are ignored.
    const Case cases[] = {
        {make_datetime(2014, 9, 7),
         make_datetime(2014, 9, 8),
         {"2014/9/7", "2014/9/8"},
         "an end day before tomorrow"},
        {make_datetime(2014, 9, 7),
         make_datetime(2014, 9, 7),
         {"2014/9/7"},
         "start and end the same day"},
        {make_datetime(2014, 9, 10),
         make_datetime(2014, 9, 12),
         {"2014/9/10", "2014/9/11", "2014/9/12"},
         "an end day after tomorrow"},
        {make_datetime(2014, 9, 7, 13, 5),
         make_datetime(2014, 9, 8, 1, 2),
         {"2014/9/7", "2014/9/8"},
         "times of day do not count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HarvestState state;
        const Plan plan = state.begin_plan(c.start, now, c.end);
        ASSERT_EQ(plan.result, PlanResult::ok);
        EXPECT_EQ(plan.days, static_cast<int>(c.days.size()));
        std::vector<Text> days;
        for (const Step& s : run_plan(state)) days.push_back(s.day_text);
        EXPECT_EQ(days, c.days);
    }
    HarvestState state;
    const Plan refused =
        state.begin_plan(make_datetime(2014, 9, 8), now, make_datetime(2014, 9, 7));
    EXPECT_EQ(refused.result, PlanResult::start_after_end);
    EXPECT_EQ(refused.days, 0);
    EXPECT_TRUE(state.end_text.empty()) << "a refused plan changes nothing";
}

TEST(DrawSiteTest, DayUrlIsTheHostPathAndDayText) {
    EXPECT_EQ(draw_list_url(Text("127.0.0.1:9000"), Text("2014/9/9")),
              Text("http://127.0.0.1:9000/lottery/draw/list/543?d=2014/9/9"));
    EXPECT_EQ(draw_list_url(Text(DEFAULT_SITE_HOST), Text("2010/9/3")),
              Text("http://127.0.0.1:8543/lottery/draw/list/543?d=2010/9/3"));
}

}  // namespace
}  // namespace kl8

namespace kl8 {
namespace {

// Each part is a label, a count and CR LF. Zero-byte and other-day pages list their days on the
// next line; short days are space-joined on one line. Parts are joined by CR LF with none after
// the last, and a cut line day is printed bare.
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

// Each cause gets one line: its label, the words for its group, and the number of days in
// parentheses. The site error shows "(HTTP 500)" and leaves out its message; the others append ":
// " and the message. A retry hint follows, then the note naming the unreachable site, the proxy as
// given, and all three days.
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

// A failed request as the harvest keeps it.
DayFailure failure_of(FetchOutcome outcome, int status, bool through_proxy, bool body_empty,
                      const char* message) {
    // not_searched keeps its default; only the five given fields are set.
    DayFailure failure;
    failure.outcome = outcome;
    failure.http_status = status;
    failure.through_proxy = through_proxy;
    failure.body_empty = body_empty;
    failure.message = message;
    return failure;
}

TEST(FailureCauseTest, GroupAndWordsComeFromHowTheRequestEnded) {
    struct Case {
        DayFailure cause;
        CauseGroup group;
        std::string message;  // cause_message
        const char* why;
    };
    DayFailure not_searched;
    not_searched.not_searched = true;
    not_searched.message = "a line of 70000 characters";
    const FetchOutcome http_error = FetchOutcome::http_error;
    // The group depends on how the request ended and on whether it went through a proxy. A failed
    // connect through a proxy is proxy_unreachable, and a 407 is proxy_auth only through a proxy.
    // An ok answer with an empty body is empty, and not_searched decides the group whatever the
    // outcome. The HTTP status cases give an empty cause_message.
    const Case cases[] = {
        {failure_of(FetchOutcome::could_not_connect, 0, false, true, "Couldn't connect to server"),
         CauseGroup::unreachable, "Couldn't connect to server", "no connection to the site"},
        {failure_of(FetchOutcome::could_not_connect, 0, true, true, "refused"),
         CauseGroup::proxy_unreachable, "refused",
         "through a proxy, the only connection made is the proxy's"},
        {failure_of(http_error, 407, true, false, "HTTP status 407"), CauseGroup::proxy_auth, "",
         "a proxy's 407: the words say the status"},
        {failure_of(http_error, 407, false, false, "HTTP status 407"), CauseGroup::site_error, "",
         "a site's 407 is an error status like others"},
        {failure_of(FetchOutcome::ok, 200, false, true, ""), CauseGroup::empty, "",
         "a whole answer without a byte of body"},
        {not_searched, CauseGroup::not_searched, "a line of 70000 characters",
         "the pattern's words, not said twice"},
        {failure_of(FetchOutcome::timed_out, 200, false, true, "no data for 3000 ms"),
         CauseGroup::timed_out, "no data for 3000 ms", "a header block, then silence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(cause_group(c.cause), c.group);
        EXPECT_EQ(cause_message(c.cause), c.message);
        EXPECT_TRUE(same_cause(c.cause, c.cause));
    }
    // same_cause tells apart failures with the same status that differ only in through_proxy, as
    // well as failures that differ only in status.
    EXPECT_FALSE(same_cause(cases[2].cause, cases[3].cause)) << "a proxy's 407 and a site's";
    EXPECT_FALSE(same_cause(failure_of(http_error, 500, false, false, "HTTP status 500"),
                            failure_of(http_error, 503, false, false, "HTTP status 503")))
        << "two statuses are two causes";
}

TEST(FinishNoticeTest, NamesWhyTheRunEndedEarlyWithThePeerAndTheDays) {
    struct Case {
        EarlyEnd early_end;
        std::string proxy;
        std::string expected;  // after the notice's first line
        const char* why;
    };
    const std::string days = std::string(gbk::DAYS_UNIT) + ")";
    // The site is printed in each case, and the proxy is added after THROUGH_PROXY when set.
    // come_back_later appends the status and Retry-After taken from early_end_cause. proxy_auth
    // names only the proxy and adds a hint line.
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
        SCOPED_TRACE(c.why);
        HarvestSummary summary;
        summary.early_end = c.early_end;
        summary.unreachable_site = "127.0.0.1:8543";
        summary.unreachable_proxy = c.proxy;
        summary.early_end_days = {Text("2014/1/3"), Text("2014/1/4"), Text("2014/1/5")};
        summary.early_end_cause = {.outcome = FetchOutcome::http_error,
                                   .http_status = 503,
                                   .retry_after = 120,
                                   .message = ""};
        EXPECT_EQ(finish_notice_text(summary).str(),
                  std::string(gbk::FINISH_NOTICE) + "\r\n" + c.expected);
    }
}

TEST(FinishNoticeTest, SaysHowManyDaysWereSkippedOrThatNoneCouldBe) {
    struct Case {
        int skipped;
        bool unreadable;
        std::string expected;
        const char* why;
    };
    const std::string finish = gbk::FINISH_NOTICE;
    // A skipped count of zero adds no line. An unreadable held-days flag adds its note in place of
    // a count.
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

}  // namespace
}  // namespace kl8
