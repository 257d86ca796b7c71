#pragma once
// Checks a whole record file: the row rules of every line (record/row_rules.h), the line
// ends, and what the lines say together about the draw numbers and the days.
//
// Decisions:
// - A line's draw number takes part in the duplicate and gap search when field 1 keeps its
//   rule, and its day is counted when field 2 keeps its rule, whatever else the line breaks;
//   the line is reported once, as a rule break. Only lines keeping every rule are counted as
//   good rows.
// - First and last draw are the lowest and highest draw numbers, with field 2 as written
//   on the first line that holds them.
// - Duplicates: a draw number on more than one line. Consecutive numbers that each appear the
//   same number of times are reported as one range, with the lines of its first number.
//   A duplicated number whose lines (those keeping every rule) hold different numbers is a
//   correction, reported once more on its own with its lines.
// - Gaps: numbers missing between the lowest and the highest, as ranges, each with the day of
//   the draw before and after it (its first line's day; none when field 2 is not a date).
// - Days: grouping is by field 2's date; a day counts its draws, so the lines after the first
//   of a duplicated draw number do not count for their day. Days without draws between the
//   first and the last day are reported as ranges. Short days by the median rule of
//   record/day_rules.h, the one the export judges its days by. Days from the checker's today
//   on (today and tomorrow) are still drawing: they are never short and are no neighbours.
//   Without a today every day is judged, the last one included.
// - A file without any line (or without any line holding a draw number) is a problem: it
//   holds no draws.
// - Lists keep their first MAX_LISTED entries; the counts cover all of them.
//
// Memory: bounded whatever the line count: a fixed part, the entries of at most
// MAX_DRAWS_IN_MEMORY lines with a draw number (24 bytes each: the number, the line, the day and
// a fingerprint of the numbers; a file with more lines sorts them in runs in a temporary file,
// quality/external_sort.h) and a few bytes per day. Line numbers are kept in 32 bits for the
// duplicate listing (files of up to 4 billion lines).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quality/external_sort.h"
#include "record/record_reader.h"
#include "record/row_rules.h"

namespace kl8 {

inline constexpr std::size_t MAX_LISTED = 1000;
inline constexpr std::size_t MAX_LISTED_LINES = 10;
// About 32 MiB of draw entries (24 bytes each): the full history (about a million lines)
// stays in memory.
inline constexpr std::size_t MAX_DRAWS_IN_MEMORY = (std::size_t{32} << 20) / 24;

// Texts from the file are stored as their raw code page 936 bytes (cut to MAX_VALUE_BYTES);
// the formatters convert them for display.
struct DrawPoint {
    std::int64_t number = 0;
    std::string time;  // field 2 as written
    std::int64_t line = 0;
};

struct RuleBreak {
    std::int64_t line = 0;
    RowProblem problem;
};

struct DuplicateRange {
    std::int64_t first = 0;  // draw numbers first to last each appear `times` times
    std::int64_t last = 0;
    int times = 0;
    std::vector<std::int64_t> lines;  // the lines of `first`, at most MAX_LISTED_LINES
};

// A draw number whose lines hold different numbers (a correction, or merged files).
struct Correction {
    std::int64_t number = 0;
    std::vector<std::int64_t> lines;  // its lines, at most MAX_LISTED_LINES
};

struct NumberGap {
    std::int64_t first = 0;  // the missing numbers, first to last
    std::int64_t last = 0;
    std::optional<int> day_before;
    std::optional<int> day_after;
};

struct DayRange {
    int first = 0;
    int last = 0;
};

struct ShortDay {
    int day = 0;
    int draws = 0;
    int usual = 0;
};

struct CheckReport {
    std::int64_t lines = 0;
    std::int64_t good_rows = 0;
    std::int64_t numbered_lines = 0;  // lines with a valid draw number
    std::optional<int> first_day;
    std::optional<int> last_day;
    std::int64_t days_with_draws = 0;
    std::optional<DrawPoint> first_draw;
    std::optional<DrawPoint> last_draw;

    std::int64_t rule_break_count = 0;  // problems, possibly several per line
    std::int64_t rule_break_lines = 0;
    std::vector<RuleBreak> rule_breaks;

    std::int64_t duplicate_numbers = 0;  // distinct numbers on more than one line
    std::int64_t duplicate_lines = 0;    // lines beyond the first of each such number
    std::vector<DuplicateRange> duplicates;
    std::int64_t duplicate_range_count = 0;

    // Draw numbers among the duplicates whose lines hold different numbers (also counted
    // as duplicates; convert keeps the later line of each).
    std::int64_t correction_count = 0;
    std::vector<Correction> corrections;

    std::int64_t gap_count = 0;
    std::int64_t missing_numbers = 0;
    std::vector<NumberGap> gaps;

    std::int64_t missing_day_range_count = 0;
    std::int64_t missing_days = 0;
    std::vector<DayRange> missing_day_ranges;

    std::int64_t short_day_count = 0;
    std::vector<ShortDay> short_days;

    bool no_draws() const { return numbered_lines == 0; }
    // Every reported fault: each rule break, duplicate range, gap, missing-day range and short
    // day, and one for a file without draws.
    std::int64_t problem_count() const {
        return rule_break_count + duplicate_range_count + correction_count + gap_count +
               missing_day_range_count + short_day_count + (no_draws() ? 1 : 0);
    }
};

class RecordChecker {
   public:
    // today: the day number (days since 1899-12-30, as DateTime counts them) of the local
    // today, from which on days are still in progress. draws_in_memory: how many lines' draw
    // numbers are held before they go to a temporary file (tests make it small).
    explicit RecordChecker(std::optional<int> today = std::nullopt,
                           std::size_t draws_in_memory = MAX_DRAWS_IN_MEMORY)
        : today_(today),
          draws_in_memory_(draws_in_memory),
          draws_(std::make_unique<DrawSorter>(draws_in_memory)) {}
    void add_line(const RecordLine& line);
    // The report of the lines added so far; the checker is left empty.
    CheckReport finish();

   private:
    struct DrawEntry {
        std::int64_t number;
        std::uint32_t line;
        std::int32_t day;       // NO_DAY when field 2 is not a date
        std::uint32_t numbers;  // the numbers' fingerprint; 0 when the line breaks a rule
    };
    struct DrawOrder {
        bool operator()(const DrawEntry& a, const DrawEntry& b) const {
            return a.number != b.number ? a.number < b.number : a.line < b.line;
        }
    };
    static constexpr std::int32_t NO_DAY = INT32_MIN;

    void add_problem(std::int64_t line, RowProblem problem);
    void count_day(int day);
    void find_duplicates_and_gaps();
    void find_missing_and_short_days();

    std::optional<int> today_;
    std::size_t draws_in_memory_;
    RowChecker rows_;
    RowCheck row_;
    CheckReport report_;
    using DrawSorter = ExternalSorter<DrawEntry, DrawOrder>;
    std::unique_ptr<DrawSorter> draws_;
    std::map<int, int> day_counts_;
    std::map<int, int>::iterator last_day_ = day_counts_.end();
};

struct CheckResult {
    ReadResult read;
    CheckReport report;
};

// today: as for RecordChecker.
[[nodiscard]] CheckResult check_record_file(const std::filesystem::path& path,
                                            std::optional<int> today = std::nullopt);

}  // namespace kl8
