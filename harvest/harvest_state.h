#pragma once
// The state one harvest works on, and its day-by-day plan.
//
// A harvest fetches every day from the start day up to and including its last day, which is
// the end day when one is given and otherwise tomorrow as seen at begin_plan: the first
// advance_day yields the start day, is_finished turns true once the last day has been
// advanced to. The current date keeps the start day's time of day.
//
// Ownership: each harvest's chain owns its state (harvest/harvest_runner.h). The thread that
// starts the harvest touches it for begin_plan, then the chain's worker thread alone.

#include <memory>
#include <optional>

#include "foundation/datetime.h"
#include "foundation/text.h"

namespace kl8 {

class RecordFile;

enum class PlanResult {
    ok,
    // The start day lies after the last day: such a plan would never finish. Nothing was
    // changed.
    start_after_end,
};

// The days a plan fetches: start_day up to and including last_day, which is the end day when
// one is given, else the day after now's day (tomorrow). days is (last_day - start_day) + 1,
// or 0 when the start day lies after last_day. Times of day do not count.
struct PlanDays {
    DateTime last_day;
    int days = 0;
};
PlanDays plan_days(DateTime start_day, DateTime now,
                   std::optional<DateTime> end_day = std::nullopt);

struct Plan {
    PlanResult result = PlanResult::ok;
    int days = 0;  // the days the plan fetches; 0 when refused
};

class HarvestState {
   public:
    // The record file extract_draws writes through; set from the harvest's settings.
    std::shared_ptr<RecordFile> record_file;
    // The draw-list site's host (host or host:port); set from the harvest's settings.
    Text site_host;
    DateTime current_date;
    Text end_text;  // format_ymd of the last day to fetch
    Text day_url;
    Text page_text;

    // Fixes end_text and sets current_date to the day before the start day, as plan_days
    // sees the days; refuses a start day after the last day and then changes nothing.
    [[nodiscard]] Plan begin_plan(DateTime start_day, DateTime now,
                                  std::optional<DateTime> end_day = std::nullopt);
    // Moves current_date one day on and returns its day text, such as "2014/9/9".
    Text advance_day();
    // day_url = draw_list_url(site_host, day_text).
    void set_day_url(const Text& day_text);
    void set_page_text(Text page);
    bool is_finished() const;
    void release_texts();
};

// 2010-09-03, the first day of sales: where a full export starts.
DateTime first_sales_day();

}  // namespace kl8
