#include "record/held_days.h"

#include <algorithm>

namespace kl8 {
namespace {

// The lower median of the counts of the nearest judged days on each side of index i.
std::optional<std::int64_t> usual_count(const HeldDays& held, std::size_t i, std::size_t end) {
    std::vector<std::int64_t> counts;
    for (std::size_t k = 1; k <= HELD_DAY_NEIGHBOURS; ++k) {
        if (i >= k) counts.push_back(held.days[i - k].lines);
        if (i + k < end) counts.push_back(held.days[i + k].lines);
    }
    if (counts.empty()) return std::nullopt;
    std::sort(counts.begin(), counts.end());
    return counts[(counts.size() - 1) / 2];
}

}  // namespace

DayJudgement judge_held_days(const HeldDays& held, std::optional<int> before,
                             std::optional<int> today) {
    DayJudgement judged;
    // Days from today on take no part at all: [0, end) are the days judged.
    std::size_t end = held.days.size();
    if (today) {
        end = static_cast<std::size_t>(
            std::lower_bound(held.days.begin(), held.days.end(), *today,
                             [](const DayDraws& d, int day) { return d.day < day; }) -
            held.days.begin());
    }
    for (std::size_t i = 0; i < end; ++i) {
        const DayDraws& d = held.days[i];
        if (before && d.day >= *before) break;
        const bool whole_numbers = d.numbered && d.last - d.first + 1 == d.lines;
        const std::optional<std::int64_t> usual = usual_count(held, i, end);
        if (!whole_numbers || (usual && d.lines < *usual)) {
            judged.short_of_draws.push_back(d.day);
            continue;
        }
        // Only the numbers of the day before and the day after tell whether the day's first
        // and last draws are there: across days without lines, a break in the numbers is
        // those days' (they are fetched), not this day's. The day after may be still drawing:
        // its numbers continue all the same.
        const bool after_previous =
            i == 0 || held.days[i - 1].day + 1 != d.day ||
            (held.days[i - 1].numbered && held.days[i - 1].last + 1 == d.first);
        const bool before_next =
            i + 1 == held.days.size() || d.day + 1 != held.days[i + 1].day ||
            (held.days[i + 1].numbered && d.last + 1 == held.days[i + 1].first);
        if (after_previous && before_next) judged.settled.push_back(d.day);
    }
    // The days between two held days across which the numbers continue had no draws.
    for (std::size_t i = 0; i + 1 < end; ++i) {
        const DayDraws& d = held.days[i];
        const DayDraws& next = held.days[i + 1];
        if (before && next.day > *before) break;
        if (d.numbered && next.numbered && d.last + 1 == next.first) {
            for (int day = d.day + 1; day < next.day; ++day) {
                judged.settled.push_back(day);
            }
        }
    }
    std::sort(judged.settled.begin(), judged.settled.end());
    return judged;
}

std::optional<DayJudgement> judge_record_days(const HeldDays& held, int today) {
    if (held.lines_without_day > 0 || !held.last_day) return std::nullopt;
    return judge_held_days(held, held.last_day, today);
}

std::optional<int> first_day_to_fetch(const HeldDays& held, std::optional<int> today) {
    if (held.lines_without_day > 0 || !held.last_day || held.days.empty()) return std::nullopt;
    return first_day_to_fetch(held, judge_held_days(held, held.last_day, today));
}

std::optional<int> first_day_to_fetch(const HeldDays& held, const DayJudgement& judged) {
    if (held.lines_without_day > 0 || !held.last_day || held.days.empty()) return std::nullopt;
    const std::vector<int>& settled = judged.settled;
    for (int day = held.days.front().day; day < *held.last_day; ++day) {
        if (!std::binary_search(settled.begin(), settled.end(), day)) return day;
    }
    return held.last_day;
}

}  // namespace kl8
