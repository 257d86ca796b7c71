#pragma once
// The rules of a day's draws, written once for the export's judgement of the days a record file
// holds (record/held_days.h) and for check (quality/record_check.h):
// - a day's draws are its distinct draw numbers: a line that repeats a draw number adds nothing
//   to its day, so a day with every number present is complete however many copies it holds;
// - a day is short when it has fewer draws than the usual count of its neighbours: the lower
//   median of the counts of the DAY_NEIGHBOURS nearest days with draws on each side (fewer at
//   the ends; a lone day has none and is never short). The lower median lets a lasting change
//   in the daily count pass. Days from today on are still drawing: they are never short and
//   are no neighbours;
// - a record file's days lie from the first draw day, 2010-09-03, to tomorrow: lines dated
//   outside them are no draws of this game and take no part in the judgement of days.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace kl8 {

inline constexpr int DAY_NEIGHBOURS = 3;

// The usual count of draws of day i among days days (0 to days - 1, in day order):
// count_at(k) gives day k's count. Nothing for a lone day.
template <typename CountAt>
std::optional<std::int64_t> usual_draw_count(std::size_t days, std::size_t i, CountAt count_at) {
    std::array<std::int64_t, 2 * DAY_NEIGHBOURS> counts{};
    std::size_t n = 0;
    for (std::size_t k = 1; k <= DAY_NEIGHBOURS; ++k) {
        if (i >= k) counts[n++] = count_at(i - k);
        if (i + k < days) counts[n++] = count_at(i + k);
    }
    if (n == 0) return std::nullopt;
    // At most six counts: sorted in place by insertion.
    for (std::size_t a = 1; a < n; ++a) {
        for (std::size_t b = a; b > 0 && counts[b] < counts[b - 1]; --b) {
            std::swap(counts[b], counts[b - 1]);
        }
    }
    return counts[(n - 1) / 2];
}

// 2010-09-03, the game's first draw day, as day_number gives it.
int first_draw_day();
// Whether a record file's line may be dated day: from first_draw_day() to tomorrow (today + 1);
// without a today, from first_draw_day() on.
bool day_in_record_range(int day, std::optional<int> today);

}  // namespace kl8
