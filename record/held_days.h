#pragma once
// Which days of a record file hold their draws complete, judged from the lines alone by the
// rules the record check applies to a whole file:
// - the day's draw numbers have no gap: its highest number less its lowest, plus one, is its
//   count of lines;
// - they continue from the previous day's last draw and into the next day's first, where
//   those days have lines; a day without lines between two held days is a day without draws
//   when the numbers continue across it, and a hole (to fetch) when they do not;
// - the day has no fewer draws than the usual count of its neighbours: the lower median of
//   the counts of the HELD_DAY_NEIGHBOURS nearest held days on each side (a lone day has none).
// Days from today on are still drawing: they are never complete, and are no neighbours.
// A day whose lines do not all start with a draw number cannot be judged: it is not complete.

#include <optional>
#include <vector>

#include "record/record_file.h"

namespace kl8 {

inline constexpr int HELD_DAY_NEIGHBOURS = 3;

// Whole days, as record_line_day gives them.
struct DayJudgement {
    // Days a harvest need not fetch, sorted: held days whose draws are complete, and days
    // without lines between two held days whose draw numbers continue across them.
    std::vector<int> settled;
    std::vector<int> short_of_draws;  // held days with a gap in their numbers or too few draws
};

// Judges the days before `before` (the whole file when left out), with days from today on left
// out (none when today is left out).
DayJudgement judge_held_days(const HeldDays& held, std::optional<int> before = std::nullopt,
                             std::optional<int> today = std::nullopt);

// The days of a whole record file as a harvest sees them: judge_held_days(held, held.last_day,
// today). Nothing for a file without lines or with lines that do not tell their day: then
// every day is fetched.
std::optional<DayJudgement> judge_record_days(const HeldDays& held, int today);

// The first day, from the file's first day on, that a harvest has to fetch: the first day
// before the file's latest day that is not settled, else that latest day. Nothing for a
// file without lines or with lines that do not tell their day.
std::optional<int> first_day_to_fetch(const HeldDays& held, std::optional<int> today);
// The same from the days judged already: judged is judge_record_days(held, today).
std::optional<int> first_day_to_fetch(const HeldDays& held, const DayJudgement& judged);

}  // namespace kl8
