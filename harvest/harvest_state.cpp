/*
 * Plans and steps a day-by-day harvest. plan_days turns a start day, the current time and an
 * optional end day into a last day and a day count. begin_plan stores the last day as text and
 * parks current_date just before the start. After that, each advance_day steps one day forward,
 * and is_finished compares the formatted current day with that stored text. So begin_plan must
 * succeed before advance_day or is_finished mean anything.
 */
#include "harvest/harvest_state.h"

#include "foundation/gbk_literals.h"
#include "web/draw_site.h"

namespace kl8 {

PlanDays plan_days(DateTime start_day, DateTime now, std::optional<DateTime> end_day) {
    PlanDays plan;
    plan.last_day = end_day ? date_only(*end_day) : add_days(date_only(now), 1);
    // The count includes both ends: a start three days before the last day gives 3 + 1 = 4 days,
    // while a start two days after it gives -2 + 1 = -1, which is clamped to 0.
    const int days = days_from_to(start_day, plan.last_day) + 1;
    plan.days = days < 0 ? 0 : days;
    return plan;
}

Plan HarvestState::begin_plan(DateTime start_day, DateTime now, std::optional<DateTime> end_day) {
    const PlanDays plan = plan_days(start_day, now, end_day);
    // Returning here, before any field is assigned, is what leaves a refused plan without side
    // effects.
    if (plan.days == 0) return {PlanResult::start_after_end, 0};
    end_text = format_ymd(plan.last_day);
    current_date = add_days(start_day, -1);
    return {PlanResult::ok, plan.days};
}

Text HarvestState::advance_day() {
    current_date = add_days(current_date, 1);
    return format_ymd(current_date);
}

void HarvestState::set_day_url(const Text& day_text) {
    day_url = draw_list_url(site_host, day_text);
}

void HarvestState::set_page_text(Text page) { page_text = std::move(page); }

// The comparison is on day text, so the time of day that current_date carries never matters.
bool HarvestState::is_finished() const { return end_text == format_ymd(current_date); }

Text HarvestState::progress_text() const {
    return concat_text(Text(gbk::PROGRESS_PREFIX), datetime_text(current_date));
}

void HarvestState::release_texts() {
    end_text = Text();
    day_url = Text();
    page_text = Text();
}

DateTime first_sales_day() { return make_datetime(2010, 9, 3); }

}  // namespace kl8
