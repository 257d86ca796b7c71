#pragma once
// Runs a harvest as a chain of days, strictly one after another, on one worker thread for the
// whole chain: for each day it takes the day's page, writes the day's draw rows, reports, and
// goes on to the next day. A second thread, also kept for the whole chain, fetches the next
// day's page while the worker writes the current one; one request runs at a time. Harvest::start
// returns at once.
//
// Beyond the bare chain:
// - one harvest at a time for each Harvest: a start while its chain runs is refused, unless
//   the chain has already reported its end (it then waits for the chain to let go);
// - a request that fails (no connection, time-out, status 400 or above, an empty body, a body
//   too large) is tried up to max_tries times in all, waiting first_retry_delay, then twice
//   that, or what a Retry-After header asks (when it asks for more than max_retry_after, the
//   day is not tried again); a day that still fails is counted and named in the summary;
// - the chain ends early when every further day would fail the same way
//   (unreachable_days_limit), or when the pages of past days come without draws up to the end
//   of the run (rowless_days_limit, break_days_limit): the summary's early_end says why;
// - past days without draws are a break (the Spring Festival, a suspension) once a later day
//   gives rows: a stretch of any length never ends the chain when draws resume after it. A page
//   that states it holds no draws ("共 0 期", web/draw_site.h) is such a day at once;
// - rows dated outside the days a record file holds (first_sales_day() to tomorrow) are not
//   written, and named;
// - days the record file already holds are not fetched again: a day before the file's
//   latest day whose draws the file holds complete (record/held_days.h), or that had no
//   draws, is skipped; that last day, days with draws missing, holes and every day after the
//   last day are fetched. When some line of the file does not start its second field with a
//   day, or with refetch, every day is fetched;
// - the day of a partial last line that opening the file cut off is fetched too, whatever
//   days were asked;
// - at the end, the past days fetched whose draws are still not complete are named;
// - Harvest::stop cancels the request in flight and any wait, lets the running worker finish
//   its day's writes (so every line stays whole), and returns once the chain has let go of
//   everything it held: the record file, the texts, the front end's callbacks.
//
// Threads: the front end's callbacks run on the chain's worker thread (long_wait on the prefetch
// thread, or on the worker when it fetches a day itself) and must not block for long; the
// window hands them on to its UI thread, the command line to its main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/datetime.h"
#include "foundation/text.h"
#include "record/held_days.h"
#include "web/fetch_outcome.h"
#include "web/transfer_limits.h"

namespace kl8 {

class RecordFile;

struct HarvestSettings {
    // Where the lines go; a file that is missing or not open makes a harvest that writes
    // nothing and says so in its summary (record_file_error).
    std::shared_ptr<RecordFile> record_file;
    // The draw-list site's host (host or host:port), as draw_list_url takes it.
    Text site_host;
    // The HTTP proxy ("HOST:PORT") every request goes through; empty for a direct connection.
    // Taken as it is: the caller has chosen it (web/proxy_choice.h).
    Text proxy;
    DateTime start_day;
    // The last day to fetch; tomorrow (as seen at the start) when left out.
    std::optional<DateTime> end_day;
    int max_tries = 3;
    std::chrono::milliseconds first_retry_delay{1000};
    std::chrono::milliseconds max_retry_after{60000};
    std::chrono::milliseconds connect_timeout = DEFAULT_TIMEOUT;
    std::chrono::milliseconds idle_timeout = DEFAULT_TIMEOUT;
    // The chain stops once this many days in a row failed without any connection to the
    // site (name not found, connection refused, no route), timed out (a site or proxy that
    // takes the connection and stays silent, stalls after part of the page, or dribbles it
    // slower than the whole request may take), or refused
    // alike: an error status with a Retry-After longer than max_retry_after (the site asks to
    // come back later than the harvest waits), or a proxy's 407 (Proxy Authentication
    // Required). Every further day would fail the same way. The day that reaches the limit
    // starts no fetch of the next day.
    int unreachable_days_limit = 3;
    // Once this many past days in a row gave a page without a single draw row that does not
    // say it has none, the chain looks ahead: it fetches the plan's latest past day (its rows
    // are not written there). When that day gives rows, the stretch is a break in the draws and
    // the chain goes on; when not, no day up to the end of the run has rows and the chain ends
    // there (see break_days_limit). Today and tomorrow, which may have no draws yet, are not
    // counted; days that failed neither count nor end the stretch. As many past days in a row
    // whose pages say they hold draws ("共 N 期") and give no row end the chain at once: the
    // pages are no longer understood (early_end no_draw_rows).
    int rowless_days_limit = 3;
    // A stretch of past days without draws that reaches the end of the run (rowless_since) is a
    // break still going on while shorter than this; from this length on, the site's pages are
    // taken as no longer understood (early_end no_draw_rows).
    int break_days_limit = 14;
    // The clock, for tests; now_datetime() when left out.
    std::optional<DateTime> now;
    // Fetch every day of the plan, also those the record file already holds.
    bool refetch = false;
    // The record file's days as the caller judged them before the start:
    // judge_record_days(held, today), as the command line does for its first day.
    // Judged at the start when left out.
    std::optional<DayJudgement> held_days;
};

// Why a day failed, as data: how its last try ended and what came back.
struct DayFailure {
    // How the last try's request ended; ok for a page that came but was failed all the same
    // (an empty body, or not searched).
    FetchOutcome outcome = FetchOutcome::ok;
    int http_status = 0;         // the last response's status; 0 when none came
    bool through_proxy = false;  // the request went through a proxy
    bool body_empty = false;     // not a byte of the body came
    bool not_searched = false;   // the page came, but the row pattern could not run over it
    // The seconds the last response's Retry-After asked to wait (delta-seconds only); -1
    // for none.
    int retry_after = -1;
    // The system's words on what went wrong (libcurl's, the pattern's), or empty.
    std::string message{};
};

struct DayReport {
    Text day_text;
    int rows = 0;
    int lines_written = 0;
    int lines_present = 0;
    int lines_failed = 0;
    int rows_damaged = 0;  // rows not written: a field holds a comma or a control character
    std::string damage;    // the first of them, for people
    // Where the page held a zero byte (the rows after it were not read); -1 for none.
    std::int64_t zero_byte_at = -1;
    int rows_of_other_days = 0;  // rows written that are dated another day than the page's
    int rows_outside_days = 0;   // rows not written: dated outside the days the file holds
    // What the page says of its draws ("共 N 期", stated_draw_count); -1 when it says nothing.
    int stated_rows = -1;
    int tries = 0;
    bool failed = false;  // the page could not be fetched after every try, or searched
    std::string failure;  // why, for people, when failed: "timed_out: no data for 3000 ms"
    DayFailure cause;     // why, as data, when failed
};

// Failed days grouped by why they failed.
struct FailureCause {
    DayFailure cause;  // the first of these days'
    int days = 0;
};

// What a failure means, for people: the group it belongs to.
enum class CauseGroup {
    unreachable,        // the site could not be reached
    proxy_unreachable,  // the proxy could not be reached
    proxy_auth,         // the proxy asks for authentication (HTTP 407)
    timed_out,          // nothing came in time
    site_error,         // the site answered with an error status
    too_large,          // the page was too large
    empty,              // an empty page
    not_searched,       // the pattern could not run over the page
    stopped,            // the fetch was stopped
    failed,             // anything else: the system's words say what
};
CauseGroup cause_group(const DayFailure& cause);
// Whether two failed days failed the same way, and are named as one cause.
bool same_cause(const DayFailure& a, const DayFailure& b);
// The system's words on a failure that its group does not already say, or empty.
std::string cause_message(const DayFailure& cause);

// Why a chain stopped before its last day, beyond a stop asked for: every further day would
// only fail, or come without draws, the same way.
enum class EarlyEnd {
    none,
    unreachable,      // no connection, or silence (early_end_cause says which)
    no_draw_rows,     // the pages of past days came without any draw row up to the end of the
                      // run, for break_days_limit days or more
    come_back_later,  // the site's error status asked to wait longer than the harvest waits
    proxy_auth,       // the proxy asks for authentication (HTTP 407)
};

struct HarvestSummary {
    int days_planned = 0;  // days to fetch: the plan's days but those skipped
    int days_done = 0;
    int days_skipped = 0;  // days of the plan the record file already held, not fetched
    // Days of the plan the record file held lines of, but not all their draws: fetched again.
    int held_days_refetched = 0;
    // The day of a partial last line that opening the file cut off, fetched again even
    // outside the days asked; empty when nothing was cut or its day could not be read.
    Text cut_line_day;
    // Past days fetched in this run whose draws are still not complete afterwards (a gap in
    // their numbers, or fewer than their neighbours): the site serves them so.
    std::vector<Text> short_days;
    // The record file's lines do not all start their second field with a day: nothing could
    // be skipped.
    bool held_days_unreadable = false;
    std::vector<Text> failed_days;             // in day order
    std::vector<FailureCause> failure_causes;  // in the order they first came
    // Days with rows that were not written because a field holds a comma, in day order.
    std::vector<Text> damaged_days;
    std::int64_t rows_damaged = 0;
    // Days whose page held a zero byte: the rows after it were not read.
    std::vector<Text> zero_byte_days;
    // Days whose page held rows dated another day (written all the same), and how many.
    std::vector<Text> other_day_pages;
    std::int64_t rows_of_other_days = 0;
    // Days before today whose page came without any draw row and without saying it has none,
    // and that no later day showed to be a break: an error page served with status 200 shows
    // up here instead of passing as a day without draws.
    std::vector<Text> empty_days;
    // Past days without draws that later days showed to be breaks (draws resumed after them),
    // or whose page said it has no draws.
    int days_without_draws = 0;
    // The stretch of past days without draws that reaches the end of the run: its first day and
    // its length, up to the plan's latest past day (the days after the look-ahead's are not
    // fetched); rowless_days is 0 when there is none. A break still going on, or pages no
    // longer understood: at break_days_limit days or more also early_end no_draw_rows.
    Text rowless_since;
    int rowless_days = 0;
    // Past days whose page stated more draws than it gave rows (stated_draw_count): rows the
    // pattern did not match. Such a day is neither a day without draws nor in empty_days.
    std::vector<Text> stated_short_days;
    // Days whose page held rows dated before first_sales_day() or after tomorrow (not written),
    // and how many.
    std::vector<Text> outside_days_pages;
    std::int64_t rows_outside_days = 0;
    std::int64_t lines_written = 0;
    std::int64_t lines_present = 0;
    std::int64_t lines_failed = 0;
    int retries = 0;
    // Where the time went: wall time the workers waited for their pages (not hidden behind
    // the previous day's work), and CPU time of the workers matching and writing.
    double fetch_wait_seconds = 0;
    double match_cpu_seconds = 0;
    double write_cpu_seconds = 0;
    bool stopped = false;        // Harvest::stop ended the chain early
    bool worker_failed = false;  // the chain's worker thread could not be started
    EarlyEnd early_end = EarlyEnd::none;
    // For every early end: the site, the proxy (its password hidden; empty for a direct
    // connection) and the days in a row.
    std::string unreachable_site;
    std::string unreachable_proxy;
    std::vector<Text> early_end_days;
    DayFailure early_end_cause;     // the last of those days' failure, when they failed
    std::string record_file_error;  // the record file is not open: nothing was written
    // Another program changed the record file during the run: the harvest stopped there, and
    // this says what was found.
    std::string record_file_changed;
};

struct HarvestFrontEnd {
    // After each day but the last: the day just done (the start day's time of day kept), for a
    // progress line.
    std::function<void(DateTime day)> show_progress;
    // After every day, the last one included.
    std::function<void(const DayReport& day, const HarvestSummary& so_far)> day_done;
    // Before a wait of LONG_RETRY_WAIT or more that a Retry-After asked for, until the next try
    // of the day: the day and the wait. May run on the thread that fetches the next day while
    // day_done runs for the current one. Left out, nothing is said.
    std::function<void(const Text& day, std::chrono::seconds wait)> long_wait;
    // Once, when the chain ends for any reason.
    std::function<void(const HarvestSummary& summary)> finished;
};

inline constexpr std::chrono::seconds LONG_RETRY_WAIT{5};

enum class StartResult {
    started,
    already_running,  // a harvest runs: nothing was changed
    start_after_end,  // the start day lies after the end day: nothing was started
};

struct HarvestControl;

// One harvest at a time, owned by its caller (the command line's export, the window).
// Its chain's state lives with the chain; the Harvest keeps only what stop and running need.
// A record file is written by one harvest at a time: two Harvests never share one RecordFile.
class Harvest {
   public:
    Harvest();
    // Stops the running chain, if any, and waits as stop does.
    ~Harvest();
    Harvest(const Harvest&) = delete;
    Harvest& operator=(const Harvest&) = delete;

    [[nodiscard]] StartResult start(const HarvestSettings& settings, HarvestFrontEnd front_end);
    // Stops the running chain, if any, and waits until its last worker has let go of it.
    // Returns at once when no chain runs.
    void stop();
    bool running() const;

   private:
    std::shared_ptr<HarvestControl> control_;
};

// A failed fetch for people: "could_not_connect (proxy): Couldn't connect to server",
// "http_error (HTTP 503): HTTP status 503", "empty body".
std::string describe_failure(const DayFailure& cause);

}  // namespace kl8
