#include "harvest/harvest_runner.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "foundation/codepage.h"
#include "harvest/draw_extraction.h"
#include "harvest/harvest_state.h"
#include "record/held_days.h"
#include "record/record_file.h"
#include "web/cancel.h"
#include "web/draw_site.h"
#include "web/fetch.h"
#include "web/proxy_choice.h"
#include "web/url.h"

namespace kl8 {
namespace {

struct Chain;

// The next day's page, fetched while the current day is being extracted and written.
struct Prefetched {
    Text url;
    DayReport report;  // tries, failed, failure
    Bytes body;
};

// Fetches the next day's page on one thread for the chain's life, one request at a time: the
// fetch for day k + 1 is asked for once day k's page is in, and taken before day k + 1 is
// worked on. The worker asks and takes; the thread fetches; the mutex hands the page over.
class Prefetcher {
   public:
    Prefetcher() = default;
    Prefetcher(const Prefetcher&) = delete;
    Prefetcher& operator=(const Prefetcher&) = delete;
    ~Prefetcher() { close(); }

    // Starts fetching url's page for day_text; false when the thread cannot be started (the
    // worker then fetches the page itself). Only when no page is asked for and not taken.
    bool ask(Chain* chain, const Text& url, const Text& day_text);
    // Waits for the page asked for last and takes it; nothing when none was asked for.
    std::optional<Prefetched> take();
    // Lets the fetch under way, if any, end (a cancel cuts it short), then ends the thread.
    void close();

   private:
    void run(Chain* chain);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;    // a request waits for the thread or is being fetched
    bool done_ = false;     // its page is in, not yet taken
    bool closing_ = false;  // the thread ends once no request is left
    Prefetched page_;
    std::thread thread_;
};

}  // namespace

// What a Harvest shares with its running chain: whether one runs, and its cancel token while
// it does. Kept alive by both, so that the chain's last worker can signal its end after the
// owner stopped waiting.
struct HarvestControl {
    std::mutex mutex;
    std::condition_variable idle;
    bool running = false;
    // The running chain's cancel token, cleared once the chain reports its end.
    CancelToken* cancel = nullptr;
    // The worker that reports the chain's end (from just before the finished callback until
    // running is cleared); none before.
    std::thread::id ending;
};

namespace {

// What one chain carries from day to day. Owned by the chain's running worker (the prefetch
// thread writes only its own Prefetch); the owner's thread only raises the cancel token
// through HarvestControl.
struct Chain {
    std::shared_ptr<HarvestControl> control;
    HarvestState state;
    HarvestSettings settings;
    HarvestFrontEnd front_end;
    HarvestSummary summary;
    CancelToken cancel;
    DateTime today;     // the start's today, at midnight
    DateTime last_day;  // the plan's last day
    // Days not to fetch (whole days, sorted): the record file held them, complete, at the start,
    // or they lie outside the asked days and were walked only to reach the cut line's day.
    std::vector<int> skipped_days;
    // Days fetched without failing, before today: checked for their draws at the end.
    std::vector<int> fetched_days;
    Prefetcher prefetcher;
    // Made by the worker on its first day and kept for the chain: its engine belongs to the
    // worker's thread, where the chain is also let go of (end_chain).
    std::unique_ptr<DrawExtractor> extractor;
    // Days in a row that failed without a connection or an answer.
    std::vector<Text> unreachable_run;
    // Past days in a row whose pages held no draw row and did not say they have none.
    std::vector<Text> rowless_run;
    // Past days in a row without draws (failed days aside), whether their pages said so or not:
    // a break, or pages no longer understood, until a later day tells which.
    std::vector<Text> stretch;
    // Past days in a row whose pages said they hold draws and gave none (failed days aside).
    std::vector<Text> misread_run;
    DateTime stretch_start{};
    std::size_t stretch_empty_from = 0;  // where the stretch's days start in summary.empty_days
    bool looked_ahead = false;           // the stretch's look-ahead was made
    // The next day's page, taken from the prefetcher before a look-ahead's request (one
    // request at a time), for the next step.
    std::optional<Prefetched> taken;
};

int whole_day(DateTime day) { return day_number(day); }

bool is_skipped(const Chain& chain, DateTime day) {
    return std::binary_search(chain.skipped_days.begin(), chain.skipped_days.end(), whole_day(day));
}

// The days of a plan that a harvest skips: every day before the file's latest day that the
// file holds complete, or that had no draws (held_days.h); judged is the caller's judgement of
// them, if any. Nothing when some line does not tell its day.
DayJudgement days_to_skip(const RecordFile* file, bool refetch,
                          const std::optional<DayJudgement>& judged, int today, bool& unreadable) {
    unreadable = false;
    if (refetch || file == nullptr || !file->is_open()) return {};
    const HeldDays& held = file->held_days();
    unreadable = held.lines_without_day > 0;
    if (unreadable) return {};
    if (judged) return *judged;
    return judge_record_days(held, today).value_or(DayJudgement{});
}

// How many of the sorted days lie in [from, to].
int count_between(const std::vector<int>& days, int from, int to) {
    return static_cast<int>(std::upper_bound(days.begin(), days.end(), to) -
                            std::lower_bound(days.begin(), days.end(), from));
}

// Delta-seconds of a Retry-After header line, or -1 when there is none (an HTTP date is not
// honoured: the usual delay applies).
int retry_after_seconds(const Text& response_headers) {
    Text value = trim_spaces(text_between(response_headers, "Retry-After:", "\r\n", 0, true));
    if (value.empty()) return -1;
    for (char c : value.str()) {
        if (c < '0' || c > '9') return -1;
    }
    return value.length() > 6 ? 1000000 : text_to_int(value);
}

// A failed day whose next day would fail the same way: no connection to the site or the
// proxy, or a time-out (a peer that accepts and never answers, stalls after its header block
// or part of the page, or dribbles the page slower than a request may take).
bool peer_gone(const DayFailure& cause) {
    return cause.outcome == FetchOutcome::could_not_connect ||
           cause.outcome == FetchOutcome::timed_out;
}

// A failed day whose next day would be refused the same way: the site asked to come back later
// than the harvest waits, or the proxy asks for credentials it was not given.
bool peer_refuses(const DayFailure& cause, std::chrono::milliseconds max_retry_after) {
    if (cause.outcome != FetchOutcome::http_error) return false;
    return cause_group(cause) == CauseGroup::proxy_auth ||
           (cause.retry_after >= 0 && std::chrono::seconds(cause.retry_after) > max_retry_after);
}

bool ends_in_a_row(const DayFailure& cause, const HarvestSettings& settings) {
    return peer_gone(cause) || peer_refuses(cause, settings.max_retry_after);
}

// Fetches the day's page with retries. An empty body on failure.
Bytes fetch_with_retries(Chain& chain, const Text& url, DayReport& report) {
    const HarvestSettings& s = chain.settings;
    std::chrono::milliseconds delay = s.first_retry_delay;
    for (int attempt = 1; attempt <= std::max(1, s.max_tries); ++attempt) {
        report.tries = attempt;
        FetchOptions options;
        options.method = 0;
        options.cancel = &chain.cancel;
        options.connect_timeout = s.connect_timeout;
        options.idle_timeout = s.idle_timeout;
        options.proxy = s.proxy;
        Bytes body = fetch_page(url, options);
        if (options.outcome == FetchOutcome::ok && !body.empty()) {
            report.failed = false;
            return body;
        }
        report.failed = true;
        report.cause = DayFailure{.outcome = options.outcome,
                                  .http_status = options.http_status,
                                  .through_proxy = !options.proxy.empty(),
                                  .body_empty = body.empty(),
                                  .retry_after = retry_after_seconds(options.response_headers),
                                  .message = options.error_message};
        report.failure = describe_failure(report.cause);
        if (chain.cancel.is_cancelled() || attempt >= s.max_tries) break;
        std::chrono::milliseconds wait = delay;
        if (const int asked = report.cause.retry_after; asked >= 0) {
            // A try before the time the site asked for would only be refused again.
            if (std::chrono::seconds(asked) > s.max_retry_after) break;
            wait = std::chrono::seconds(asked);
            if (wait >= LONG_RETRY_WAIT && chain.front_end.long_wait) {
                chain.front_end.long_wait(report.day_text, std::chrono::seconds(asked));
            }
        }
        delay *= 2;
        if (chain.cancel.wait_for(wait)) break;
    }
    return {};
}

bool Prefetcher::ask(Chain* chain, const Text& url, const Text& day_text) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this, chain] { run(chain); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    page_ = Prefetched{};
    page_.url = url;
    page_.report.day_text = day_text;
    asked_ = true;
    done_ = false;
    changed_.notify_all();
    return true;
}

std::optional<Prefetched> Prefetcher::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !asked_; });
    if (!done_) return std::nullopt;
    done_ = false;
    return std::move(page_);
}

void Prefetcher::close() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void Prefetcher::run(Chain* chain) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return asked_ || closing_; });
        if (!asked_) return;
        // The request is the thread's while it fetches: the worker asks for no other before
        // it has taken this one.
        const Text url = page_.url;
        DayReport report = std::move(page_.report);
        lock.unlock();
        Bytes body = fetch_with_retries(*chain, url, report);
        lock.lock();
        page_.report = std::move(report);
        page_.body = std::move(body);
        asked_ = false;
        done_ = true;
        changed_.notify_all();
    }
}

// The days fetched in this chain whose draws are still not complete: the site serves them so.
void note_short_days(Chain* chain) {
    const RecordFile* file = chain->state.record_file.get();
    if (chain->fetched_days.empty() || file == nullptr || !file->is_open()) return;
    const std::vector<int> short_days =
        judge_held_days(file->held_days(), std::nullopt, whole_day(chain->today)).short_of_draws;
    std::sort(chain->fetched_days.begin(), chain->fetched_days.end());
    for (int day : short_days) {
        if (std::binary_search(chain->fetched_days.begin(), chain->fetched_days.end(), day)) {
            chain->summary.short_days.push_back(format_ymd(DateTime{static_cast<double>(day)}));
        }
    }
}

void end_chain(Chain* chain) {
    chain->prefetcher.close();
    note_short_days(chain);
    const std::shared_ptr<HarvestControl> control = chain->control;
    {
        // The chain is over: a stop has nothing left to cancel.
        std::lock_guard lock(control->mutex);
        control->ending = std::this_thread::get_id();
        control->cancel = nullptr;
    }
    if (chain->front_end.finished) chain->front_end.finished(chain->summary);
    // The record file, the texts and the front end's callbacks go before the owner hears of
    // the end: once stop returns, nothing of the chain holds them.
    delete chain;
    // Signalled under the lock: a waiter can only go on once this thread has let go of the
    // mutex. control outlives the lock, and the owner may be gone once it is released.
    std::lock_guard lock(control->mutex);
    control->running = false;
    control->ending = std::thread::id();
    control->idle.notify_all();
}

// Starts fetching day's page on the prefetch thread; when that thread cannot be started, the
// worker fetches the page itself on that day.
void start_prefetch(Chain* chain, DateTime day) {
    const Text day_text = format_ymd(day);
    (void)chain->prefetcher.ask(chain, draw_list_url(chain->state.site_host, day_text), day_text);
}

bool harvest_step(Chain* chain);

// The chain's worker: one thread for the whole chain, detached (nobody joins it; the chain's
// end is signalled through HarvestControl::idle instead), working one day after another until
// a day ends the chain.
void run_chain(Chain* chain) {
    while (harvest_step(chain)) {
    }
    // Nothing touches the chain after the day that ended it: end_chain let go of it.
}

bool start_worker(Chain* chain) {
    try {
        std::thread(run_chain, chain).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Notes in the summary why the chain ends early, the site, the proxy and the days.
void name_early_end(Chain* chain, EarlyEnd why, const std::vector<Text>& days) {
    HarvestSummary& summary = chain->summary;
    summary.early_end = why;
    summary.unreachable_site = chain->settings.site_host.str();
    if (!chain->settings.proxy.empty()) {
        summary.unreachable_proxy = proxy_for_people(chain->settings.proxy.str());
    }
    summary.early_end_days = days;
}

// The plan's latest past day: the last day of the plan before today.
DateTime latest_past_day(const Chain& chain) {
    const DateTime yesterday = add_days(chain.today, -1);
    return days_from_to(chain.last_day, yesterday) < 0 ? yesterday : chain.last_day;
}

// Whether the plan's latest past day, after the current one, gives draws: one request, made
// once the next day's page (if asked for) is in, so that one request runs at a time. Its rows
// are not written here (they would stand before the days between); its day is fetched in its
// turn. True also when there is no later past day (the stretch reaches the end of the past
// days already: the plan's end tells) or when the page cannot be had (nothing to conclude).
bool draws_ahead(Chain* chain) {
    const DateTime latest = latest_past_day(*chain);
    if (days_from_to(chain->state.current_date, latest) <= 0) return true;
    chain->taken = chain->prefetcher.take();
    DayReport ahead;
    ahead.day_text = format_ymd(latest);
    const Bytes body =
        fetch_with_retries(*chain, draw_list_url(chain->state.site_host, ahead.day_text), ahead);
    if (ahead.failed || chain->cancel.is_cancelled()) return true;
    // Rows, not what the page says of them: a page that says it holds draws and gives none
    // is not understood either.
    const ExtractResult rows = chain->extractor->extract(bytes_to_text(body), nullptr);
    return rows.rows > 0 || !rows.failure.empty();
}

// Notes the stretch of past days without draws that reaches the end of the run, if any: a
// break still going on, or, from break_days_limit days on, pages no longer understood.
void note_rowless_end(Chain* chain) {
    if (chain->stretch.empty()) return;
    HarvestSummary& summary = chain->summary;
    summary.rowless_since = format_ymd(chain->stretch_start);
    summary.rowless_days = days_from_to(chain->stretch_start, latest_past_day(*chain)) + 1;
    if (summary.rowless_days >= chain->settings.break_days_limit) {
        name_early_end(chain, EarlyEnd::no_draw_rows, chain->stretch);
    }
}

// One day of the chain; false once the chain has ended (end_chain ran: the chain is gone).
bool harvest_step(Chain* chain) {
    HarvestState& state = chain->state;
    HarvestSummary& summary = chain->summary;
    if (chain->cancel.is_cancelled()) {
        summary.stopped = true;
        end_chain(chain);
        return false;
    }
    DayReport report;
    report.day_text = state.advance_day();
    while (is_skipped(*chain, state.current_date)) {
        if (state.is_finished()) {
            end_chain(chain);
            return false;
        }
        report.day_text = state.advance_day();
    }
    state.set_day_url(report.day_text);

    Bytes body;
    const auto wait_started = std::chrono::steady_clock::now();
    std::optional<Prefetched> prefetched =
        chain->taken ? std::move(chain->taken) : chain->prefetcher.take();
    chain->taken.reset();
    if (prefetched && prefetched->url == state.day_url) {
        body = std::move(prefetched->body);
        report.tries = prefetched->report.tries;
        report.failed = prefetched->report.failed;
        report.failure = std::move(prefetched->report.failure);
        report.cause = std::move(prefetched->report.cause);
    } else {
        body = fetch_with_retries(*chain, state.day_url, report);
    }
    summary.fetch_wait_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wait_started).count();
    summary.retries += std::max(0, report.tries - 1);
    bool cancelled = chain->cancel.is_cancelled();
    // A day that makes the unreachable days reach their limit ends the chain: no next day.
    const bool last_unreachable = report.failed && ends_in_a_row(report.cause, chain->settings) &&
                                  chain->settings.unreachable_days_limit > 0 &&
                                  static_cast<int>(chain->unreachable_run.size()) + 1 >=
                                      chain->settings.unreachable_days_limit;
    if (!cancelled && !state.is_finished() && !last_unreachable) {
        DateTime next = add_days(state.current_date, 1);
        while (is_skipped(*chain, next) && days_from_to(next, chain->last_day) > 0) {
            next = add_days(next, 1);
        }
        if (!is_skipped(*chain, next)) start_prefetch(chain, next);
    }
    // The page's text ends at a zero byte: the rows after one are not read, and the day is
    // named as damaged.
    if (const std::size_t zero = body.str().find('\0'); zero != std::string::npos) {
        report.zero_byte_at = static_cast<std::int64_t>(zero);
        summary.zero_byte_days.push_back(report.day_text);
    }
    state.set_page_text(bytes_to_text(std::move(body)));
    body = Bytes();

    if (!chain->extractor) chain->extractor = std::make_unique<DrawExtractor>();
    report.stated_rows = stated_draw_count(state.page_text.str()).value_or(-1);
    ExtractResult extracted = chain->extractor->extract(state.page_text, state.record_file.get(),
                                                        whole_day(state.current_date));
    if (extracted.rows_of_other_days > 0) {
        report.rows_of_other_days = extracted.rows_of_other_days;
        summary.other_day_pages.push_back(report.day_text);
        summary.rows_of_other_days += extracted.rows_of_other_days;
    }
    if (extracted.rows_outside_days > 0) {
        report.rows_outside_days = extracted.rows_outside_days;
        summary.outside_days_pages.push_back(report.day_text);
        summary.rows_outside_days += extracted.rows_outside_days;
    }
    report.rows = extracted.rows;
    report.lines_written = extracted.lines_written;
    report.lines_present = extracted.lines_present;
    report.lines_failed = extracted.lines_failed;
    report.rows_damaged = extracted.rows_damaged;
    report.damage = std::move(extracted.damage);
    if (report.rows_damaged > 0) {
        summary.damaged_days.push_back(report.day_text);
        summary.rows_damaged += report.rows_damaged;
    }
    summary.lines_written += extracted.lines_written;
    summary.lines_present += extracted.lines_present;
    summary.lines_failed += extracted.lines_failed;
    summary.match_cpu_seconds += extracted.match_cpu_seconds;
    summary.write_cpu_seconds += extracted.write_cpu_seconds;
    if (!report.failed && !extracted.failure.empty()) {
        // The page came but the pattern could not run over it: the day is failed, with why.
        report.failed = true;
        report.failure = "the page could not be searched: " + extracted.failure;
        report.cause = DayFailure{.not_searched = true, .message = extracted.failure};
    }

    if (cancelled && report.failed) {
        // The stop cut the day short: it is neither done nor failed.
        summary.stopped = true;
        end_chain(chain);
        return false;
    }
    ++summary.days_done;
    const bool past_day = days_from_to(state.current_date, chain->today) > 0;
    if (report.failed && ends_in_a_row(report.cause, chain->settings)) {
        chain->unreachable_run.push_back(report.day_text);
    } else {
        chain->unreachable_run.clear();
    }
    // A page that says it holds draws and gives fewer rows was not understood, whatever else
    // comes; one that gives none is no day without draws.
    const bool misread = !report.failed && report.stated_rows > report.rows && past_day;
    if (misread) summary.stated_short_days.push_back(report.day_text);
    if (!report.failed && report.rows > 0) {
        // Draws again: the days without draws before were a break.
        if (!chain->stretch.empty()) {
            summary.days_without_draws += static_cast<int>(chain->stretch.size());
            summary.empty_days.resize(chain->stretch_empty_from);
        }
        chain->stretch.clear();
        chain->rowless_run.clear();
        chain->misread_run.clear();
        chain->looked_ahead = false;
    } else if (misread) {
        chain->misread_run.push_back(report.day_text);
    } else if (!report.failed && past_day) {
        if (chain->stretch.empty()) {
            chain->stretch_start = state.current_date;
            chain->stretch_empty_from = summary.empty_days.size();
        }
        chain->stretch.push_back(report.day_text);
        if (report.stated_rows != 0) chain->rowless_run.push_back(report.day_text);
    }
    if (report.failed) {
        summary.failed_days.push_back(report.day_text);
        auto cause =
            std::find_if(summary.failure_causes.begin(), summary.failure_causes.end(),
                         [&](const FailureCause& c) { return same_cause(c.cause, report.cause); });
        if (cause == summary.failure_causes.end()) {
            summary.failure_causes.push_back({report.cause, 0});
            cause = summary.failure_causes.end() - 1;
        }
        ++cause->days;
    } else if (report.rows == 0 && past_day && report.stated_rows < 0) {
        summary.empty_days.push_back(report.day_text);
    }
    if (!report.failed && past_day) {
        chain->fetched_days.push_back(whole_day(state.current_date));
    }
    bool rowless_to_the_end = false;
    if (chain->settings.rowless_days_limit > 0 &&
        static_cast<int>(chain->misread_run.size()) >= chain->settings.rowless_days_limit) {
        // The pages say they hold draws that none of them gives: no longer understood, without
        // a look ahead. Said also when this was the plan's last day.
        name_early_end(chain, EarlyEnd::no_draw_rows, chain->misread_run);
        rowless_to_the_end = true;
    } else if (chain->settings.rowless_days_limit > 0 && !chain->looked_ahead && !cancelled &&
               static_cast<int>(chain->rowless_run.size()) >= chain->settings.rowless_days_limit) {
        chain->looked_ahead = true;
        rowless_to_the_end = !draws_ahead(chain);
    }
    if (summary.early_end == EarlyEnd::none && (rowless_to_the_end || state.is_finished())) {
        note_rowless_end(chain);
    }
    if (chain->front_end.day_done) chain->front_end.day_done(report, summary);

    if (rowless_to_the_end) {
        // The next day's fetch, if any is under way, would only bring another such page.
        chain->cancel.cancel();
        end_chain(chain);
        return false;
    }
    if (state.is_finished()) {
        end_chain(chain);
        return false;
    }
    if (state.record_file && state.record_file->changed_by_another()) {
        // Every further day would only be fetched to be refused.
        summary.record_file_changed = state.record_file->error();
        chain->cancel.cancel();
        end_chain(chain);
        return false;
    }
    if (chain->settings.unreachable_days_limit > 0 &&
        static_cast<int>(chain->unreachable_run.size()) >= chain->settings.unreachable_days_limit) {
        EarlyEnd why = EarlyEnd::unreachable;
        if (peer_refuses(report.cause, chain->settings.max_retry_after)) {
            why = cause_group(report.cause) == CauseGroup::proxy_auth ? EarlyEnd::proxy_auth
                                                                      : EarlyEnd::come_back_later;
        }
        name_early_end(chain, why, chain->unreachable_run);
        summary.early_end_cause = report.cause;
        // The next day's fetch, already under way, would only fail the same way.
        chain->cancel.cancel();
        end_chain(chain);
        return false;
    }
    if (chain->cancel.is_cancelled()) {
        summary.stopped = true;
        end_chain(chain);
        return false;
    }
    if (chain->front_end.show_progress) chain->front_end.show_progress(state.current_date);
    return true;
}

}  // namespace

Harvest::Harvest() : control_(std::make_shared<HarvestControl>()) {}

Harvest::~Harvest() { stop(); }

StartResult Harvest::start(const HarvestSettings& settings, HarvestFrontEnd front_end) {
    std::unique_lock lock(control_->mutex);
    if (control_->running) {
        // A chain that has reported its end only lets go of what it held: a start that its
        // finished report made possible (the window's 开始, enabled again with the notice)
        // waits for that rather than being refused. From the finished callback itself it
        // would wait for its own thread: refused.
        if (control_->ending == std::thread::id() ||
            control_->ending == std::this_thread::get_id()) {
            return StartResult::already_running;
        }
        control_->idle.wait(lock, [this] { return !control_->running; });
    }

    auto chain = std::make_unique<Chain>();
    chain->control = control_;
    HarvestState& state = chain->state;
    const DateTime now = settings.now.value_or(now_datetime());
    const PlanDays asked = plan_days(settings.start_day, now, settings.end_day);
    if (asked.days == 0) return StartResult::start_after_end;
    // The day of a partial line cut off at opening is fetched whatever days were asked: its
    // draw is missing from the file. The days walked past to reach it are not fetched.
    DateTime first_day = date_only(settings.start_day);
    DateTime last_day = asked.last_day;
    std::optional<int> cut_day;
    if (settings.record_file && settings.record_file->is_open()) {
        cut_day = settings.record_file->cut_line_day();
    }
    if (cut_day && *cut_day < whole_day(first_day))
        first_day = DateTime{static_cast<double>(*cut_day)};
    if (cut_day && *cut_day > whole_day(last_day))
        last_day = DateTime{static_cast<double>(*cut_day)};
    const Plan plan = state.begin_plan(first_day, now, last_day);
    if (plan.result != PlanResult::ok) return StartResult::start_after_end;
    state.record_file = settings.record_file;
    state.site_host = settings.site_host;

    chain->settings = settings;
    chain->front_end = std::move(front_end);
    chain->today = date_only(now);
    chain->last_day = last_day;
    const DayJudgement held =
        days_to_skip(state.record_file.get(), settings.refetch, settings.held_days,
                     whole_day(chain->today), chain->summary.held_days_unreadable);
    const int from = whole_day(settings.start_day);
    const int to = whole_day(asked.last_day);
    chain->skipped_days = held.settled;
    chain->summary.days_skipped = count_between(held.settled, from, to);
    chain->summary.held_days_refetched = count_between(held.short_of_draws, from, to);
    if (cut_day && (*cut_day < from || *cut_day > to)) {
        for (int day = whole_day(first_day); day <= whole_day(last_day); ++day) {
            if ((day < from || day > to) && day != *cut_day) chain->skipped_days.push_back(day);
        }
        std::sort(chain->skipped_days.begin(), chain->skipped_days.end());
        chain->skipped_days.erase(
            std::unique(chain->skipped_days.begin(), chain->skipped_days.end()),
            chain->skipped_days.end());
    }
    if (cut_day) chain->summary.cut_line_day = format_ymd(DateTime{static_cast<double>(*cut_day)});
    chain->summary.days_planned =
        plan.days - count_between(chain->skipped_days, whole_day(first_day), whole_day(last_day));
    if (state.record_file && state.record_file->is_open()) {
        // No draw is dated before the first day of sales or after tomorrow: such a row (a
        // stray row some page carries) is not written.
        state.record_file->set_today(whole_day(chain->today));
    }
    if (!state.record_file || !state.record_file->is_open()) {
        chain->summary.record_file_error =
            state.record_file ? state.record_file->error() : "no record file was opened";
    }
    control_->running = true;
    control_->cancel = &chain->cancel;
    Chain* raw = chain.release();
    lock.unlock();
    if (!start_worker(raw)) {
        raw->summary.worker_failed = true;
        end_chain(raw);
    }
    return StartResult::started;
}

void Harvest::stop() {
    std::unique_lock lock(control_->mutex);
    if (control_->cancel) control_->cancel->cancel();
    control_->idle.wait(lock, [this] { return !control_->running; });
}

bool Harvest::running() const {
    std::lock_guard lock(control_->mutex);
    return control_->running;
}

std::string describe_failure(const DayFailure& cause) {
    std::string why;
    if (cause.outcome == FetchOutcome::ok && cause.body_empty) {
        why = "empty body";
    } else {
        why = fetch_outcome_name(cause.outcome);
        // Through a proxy, the only connection the program makes is the one to the proxy.
        if (cause.outcome == FetchOutcome::could_not_connect && cause.through_proxy) {
            why += " (proxy)";
        }
        if (cause.http_status != 0) why += " (HTTP " + std::to_string(cause.http_status) + ")";
    }
    if (!cause.message.empty()) why += ": " + cause.message;
    return why;
}

CauseGroup cause_group(const DayFailure& cause) {
    if (cause.not_searched) return CauseGroup::not_searched;
    switch (cause.outcome) {
        case FetchOutcome::ok:
            return cause.body_empty ? CauseGroup::empty : CauseGroup::failed;
        case FetchOutcome::could_not_connect:
            return cause.through_proxy ? CauseGroup::proxy_unreachable : CauseGroup::unreachable;
        case FetchOutcome::timed_out:
            return CauseGroup::timed_out;
        case FetchOutcome::http_error:
            // Only a proxy asks for its own credentials; a site's 407 is an error like others.
            return cause.http_status == 407 && cause.through_proxy ? CauseGroup::proxy_auth
                                                                   : CauseGroup::site_error;
        case FetchOutcome::body_too_large:
            return CauseGroup::too_large;
        case FetchOutcome::cancelled:
            return CauseGroup::stopped;
        case FetchOutcome::failed:
            break;
    }
    return CauseGroup::failed;
}

bool same_cause(const DayFailure& a, const DayFailure& b) {
    const CauseGroup group = cause_group(a);
    if (group != cause_group(b)) return false;
    // An empty page or one not searched is one cause whatever the status; the others are
    // told apart by how the request ended and the status that came.
    if (group == CauseGroup::empty || group == CauseGroup::not_searched) return true;
    return a.outcome == b.outcome && a.http_status == b.http_status;
}

std::string cause_message(const DayFailure& cause) {
    // "HTTP status 503" only repeats the status the words already give.
    const CauseGroup group = cause_group(cause);
    if ((group == CauseGroup::site_error || group == CauseGroup::proxy_auth) &&
        cause.message.starts_with("HTTP status")) {
        return {};
    }
    return cause.message;
}

}  // namespace kl8
