#pragma once
// Which days of a record file hold their draws complete, judged from the lines alone by the
// rules the record check applies to a whole file (record/row_rules.h for a line,
// record/day_rules.h for a day):
// - the day's distinct draw numbers have no gap: its highest number less its lowest, plus one,
//   is its count of distinct numbers (a line that repeats a number is a copy, not a draw);
// - they continue from the previous day's last draw and into the next day's first, where
//   those days have lines; a day without lines between two held days is a day without draws
//   when the numbers continue across it, and a hole (to fetch) when they do not;
// - the day has no fewer draws than the usual count of its neighbours (the median rule).
// Days from today on are still drawing: they are never complete, and are no neighbours.
// A day with a line whose draw number or time breaks its rule cannot be judged: it is not
// complete. Lines dated outside 2010-09-03 to tomorrow take no part (they are counted apart),
// but for a file whose days all lie after tomorrow: it is dated ahead of the computer's clock,
// and is judged as it is (its days are still drawing), so that the run starts at its first day
// and names the clock.

#include <optional>
#include <vector>

#include "record/record_file.h"

namespace kl8 {

// Whole days, as record_line_day gives them.
struct DayJudgement {
    // Days a harvest need not fetch, sorted: held days whose draws are complete, and days
    // without lines between two held days whose draw numbers continue across them.
    std::vector<int> settled;
    std::vector<int> short_of_draws;  // held days with a gap in their numbers or too few draws
    // Held days not short whose lines hold some draw more than once (merged files, a draw the
    // site corrected): judged by their distinct numbers, they need no fetch for it.
    std::vector<int> held_twice;
    // Lines dated outside 2010-09-03 to tomorrow (the judgement's today + 1), left out, and
    // the first such day.
    std::int64_t lines_out_of_range = 0;
    std::optional<int> first_day_out_of_range;
};

// Judges the days before `before` (the whole file when left out), with days from today on left
// out (none when today is left out).
DayJudgement judge_held_days(const HeldDays& held, std::optional<int> before = std::nullopt,
                             std::optional<int> today = std::nullopt);

// The latest day of the file within 2010-09-03 to tomorrow (no upper bound without a today).
std::optional<int> latest_day_in_range(const HeldDays& held, std::optional<int> today);

// The days of a whole record file as a harvest sees them: judge_held_days(held,
// latest_day_in_range(held, today), today). Nothing for a file without lines or with lines
// that do not tell their day: then every day is fetched.
std::optional<DayJudgement> judge_record_days(const HeldDays& held, int today);

// The first day, from the file's first day on, that a harvest has to fetch: the first day
// before the file's latest day that is not settled, else that latest day (both within
// 2010-09-03 to tomorrow). Nothing for a file without such lines or with lines that do not
// tell their day.
std::optional<int> first_day_to_fetch(const HeldDays& held, std::optional<int> today);
// The same from the days judged already: judged is judge_record_days(held, today).
std::optional<int> first_day_to_fetch(const HeldDays& held, const DayJudgement& judged,
                                      std::optional<int> today);

}  // namespace kl8
