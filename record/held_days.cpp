#include "record/held_days.h"

#include <algorithm>

#include "foundation/datetime.h"
#include "record/day_rules.h"

namespace kl8 {
namespace {

// The index of the first of held's days on or after day.
std::size_t index_of(const HeldDays& held, int day) {
    return static_cast<std::size_t>(
        std::lower_bound(held.days.begin(), held.days.end(), day,
                         [](const DayDraws& d, int day) { return d.day < day; }) -
        held.days.begin());
}

// The days within 2010-09-03 to tomorrow: [begin, end) of held.days.
struct InRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

InRange in_range(const HeldDays& held, std::optional<int> today) {
    InRange range{index_of(held, first_draw_day()), held.days.size()};
    // Days after tomorrow are stray rows beside days of the game; a file of such days alone is
    // dated ahead of this computer's clock, and is judged as it is so that the run can say so.
    if (today && index_of(held, *today + 2) > range.begin) range.end = index_of(held, *today + 2);
    return range;
}

}  // namespace

std::optional<int> latest_day_in_range(const HeldDays& held, std::optional<int> today) {
    const InRange range = in_range(held, today);
    if (range.begin == range.end) return std::nullopt;
    return held.days[range.end - 1].day;
}

DayJudgement judge_held_days(const HeldDays& held, std::optional<int> before,
                             std::optional<int> today) {
    DayJudgement judged;
    const InRange range = in_range(held, today);
    for (std::size_t i = 0; i < held.days.size(); ++i) {
        if (i >= range.begin && i < range.end) continue;
        judged.lines_out_of_range += held.days[i].lines;
        if (!judged.first_day_out_of_range) judged.first_day_out_of_range = held.days[i].day;
    }
    // Days from today on take no part at all: [begin, end) are the days judged.
    const std::size_t begin = range.begin;
    const std::size_t end = today ? std::max(begin, index_of(held, *today)) : range.end;
    const auto draws_at = [&](std::size_t k) { return held.days[begin + k].draws; };
    for (std::size_t i = begin; i < end; ++i) {
        const DayDraws& d = held.days[i];
        if (before && d.day >= *before) break;
        const bool whole_numbers = d.readable && d.timed && d.last - d.first + 1 == d.draws;
        const std::optional<std::int64_t> usual =
            usual_draw_count(end - begin, i - begin, draws_at);
        if (!whole_numbers || (usual && d.draws < *usual)) {
            judged.short_of_draws.push_back(d.day);
            continue;
        }
        if (d.lines > d.draws) judged.held_twice.push_back(d.day);
        // Only the numbers of the day before and the day after tell whether the day's first
        // and last draws are there: across days without lines, a break in the numbers is
        // those days' (they are fetched), not this day's. The day after may be still drawing:
        // its numbers continue all the same.
        const bool after_previous =
            i == begin || held.days[i - 1].day + 1 != d.day ||
            (held.days[i - 1].readable && held.days[i - 1].last + 1 == d.first);
        const bool before_next =
            i + 1 == range.end || d.day + 1 != held.days[i + 1].day ||
            (held.days[i + 1].readable && d.last + 1 == held.days[i + 1].first);
        if (after_previous && before_next) judged.settled.push_back(d.day);
    }
    // The days between two held days across which the numbers continue had no draws.
    for (std::size_t i = begin; i + 1 < end; ++i) {
        const DayDraws& d = held.days[i];
        const DayDraws& next = held.days[i + 1];
        if (before && next.day > *before) break;
        if (d.readable && next.readable && d.last + 1 == next.first) {
            for (int day = d.day + 1; day < next.day; ++day) {
                judged.settled.push_back(day);
            }
        }
    }
    std::sort(judged.settled.begin(), judged.settled.end());
    return judged;
}

std::optional<DayJudgement> judge_record_days(const HeldDays& held, int today) {
    const std::optional<int> latest = latest_day_in_range(held, today);
    if (held.lines_without_day > 0 || !latest) return std::nullopt;
    return judge_held_days(held, latest, today);
}

std::optional<int> first_day_to_fetch(const HeldDays& held, std::optional<int> today) {
    const std::optional<int> latest = latest_day_in_range(held, today);
    if (held.lines_without_day > 0 || !latest) return std::nullopt;
    return first_day_to_fetch(held, judge_held_days(held, latest, today), today);
}

std::optional<int> first_day_to_fetch(const HeldDays& held, const DayJudgement& judged,
                                      std::optional<int> today) {
    const std::optional<int> latest = latest_day_in_range(held, today);
    if (held.lines_without_day > 0 || !latest) return std::nullopt;
    const std::vector<int>& settled = judged.settled;
    for (int day = held.days[in_range(held, today).begin].day; day < *latest; ++day) {
        if (!std::binary_search(settled.begin(), settled.end(), day)) return day;
    }
    return latest;
}

int first_draw_day() {
    static const int first = day_number(make_datetime(2010, 9, 3));
    return first;
}

bool day_in_record_range(int day, std::optional<int> today) {
    return day >= first_draw_day() && (!today || day <= *today + 1);
}

}  // namespace kl8
