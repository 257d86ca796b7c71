#include "quality/record_check.h"

#include <algorithm>
#include <climits>

#include "record/day_rules.h"

namespace kl8 {

namespace {

// The extra number and the twenty drawn ones of a row that keeps every rule, in 32 bits
// (FNV-1a): lines of one draw number whose fingerprints differ hold different draws. Never 0,
// which stands for a line whose numbers break a rule.
std::uint32_t numbers_fingerprint(const RowCheck& row) {
    std::uint32_t h = 2166136261u;
    auto add = [&](unsigned value) {
        h ^= value;
        h *= 16777619u;
    };
    add(static_cast<unsigned>(row.extra_number));
    for (std::uint8_t n : row.numbers) add(n);
    return h == 0 ? 1 : h;
}

}  // namespace

void RecordChecker::add_problem(std::int64_t line, RowProblem problem) {
    ++report_.rule_break_count;
    if (report_.rule_breaks.size() < MAX_LISTED) {
        report_.rule_breaks.push_back({line, std::move(problem)});
    }
}

void RecordChecker::count_day(int day) {
    // Lines of one day come together, so the last day's entry is nearly always the one.
    if (last_day_ == day_counts_.end() || last_day_->first != day) {
        last_day_ = day_counts_.try_emplace(day, 0).first;
    }
    ++last_day_->second;
}

void RecordChecker::add_line(const RecordLine& line) {
    ++report_.lines;
    rows_.check(line.content, row_);

    const std::int64_t breaks_before = report_.rule_break_count;
    if (line.cut) {
        add_problem(line.number, row_problem(RowRule::line_length));
    }
    for (RowProblem& p : row_.problems) add_problem(line.number, std::move(p));
    if (line.end != LineEnd::crlf) add_problem(line.number, row_problem(RowRule::line_end));
    if (report_.rule_break_count != breaks_before) {
        ++report_.rule_break_lines;
    } else {
        ++report_.good_rows;
    }

    if (row_.day) count_day(*row_.day);
    if (row_.draw_number) {
        const std::int64_t number = *row_.draw_number;
        ++report_.numbered_lines;
        draws_->add({number, static_cast<std::uint32_t>(line.number),
                     row_.day ? static_cast<std::int32_t>(*row_.day) : NO_DAY,
                     row_.ok() ? numbers_fingerprint(row_) : 0});
        auto point = [&] {
            return DrawPoint{number, std::string(row_.draw_time.substr(0, MAX_VALUE_BYTES)),
                             line.number};
        };
        if (!report_.first_draw || number < report_.first_draw->number) {
            report_.first_draw = point();
        }
        if (!report_.last_draw || number > report_.last_draw->number) report_.last_draw = point();
    }
}

void RecordChecker::find_duplicates_and_gaps() {
    // The entries come in (number, line) order, one number's lines together, the first of
    // them first; only one number's lines are held at a time.
    draws_->finish();
    auto day_of = [](const DrawEntry& e) -> std::optional<int> {
        if (e.day == NO_DAY) return std::nullopt;
        return e.day;
    };
    // The last duplicate range found, which the next number may extend.
    std::optional<std::int64_t> range_last;
    int range_times = 0;
    bool range_listed = false;
    std::vector<std::int64_t> lines;
    std::optional<DrawEntry> next = draws_->next();
    while (next) {
        const DrawEntry first = *next;
        const std::int64_t number = first.number;
        int times = 1;
        lines.assign(1, first.line);
        // A draw whose lines hold different numbers: the site corrected it (or the lines come
        // from different files). Lines that break a rule (fingerprint 0) are no version of it.
        std::uint32_t seen = first.numbers;
        bool differs = false;
        for (next = draws_->next(); next && next->number == number; next = draws_->next()) {
            ++times;
            if (lines.size() < MAX_LISTED_LINES) lines.push_back(next->line);
            if (next->numbers != 0) {
                if (seen != 0 && next->numbers != seen) differs = true;
                seen = next->numbers;
            }
            // A day holds draws, not lines: the lines after the first of a number do not
            // count for their day, so a day written twice does not make its neighbours short.
            if (next->day == NO_DAY) continue;
            const auto day = day_counts_.find(next->day);
            if (day != day_counts_.end() && --day->second == 0) day_counts_.erase(day);
        }

        if (times > 1) {
            ++report_.duplicate_numbers;
            report_.duplicate_lines += times - 1;
            if (differs) {
                ++report_.correction_count;
                if (report_.corrections.size() < MAX_LISTED) {
                    report_.corrections.push_back(Correction{number, lines});
                }
            }
            if (range_last && *range_last + 1 == number && range_times == times) {
                range_last = number;
                if (range_listed) report_.duplicates.back().last = number;
            } else {
                ++report_.duplicate_range_count;
                range_last = number;
                range_times = times;
                range_listed = report_.duplicates.size() < MAX_LISTED;
                if (range_listed) report_.duplicates.push_back({number, number, times, lines});
            }
        }

        if (next && next->number > number + 1) {
            ++report_.gap_count;
            report_.missing_numbers += next->number - number - 1;
            if (report_.gaps.size() < MAX_LISTED) {
                report_.gaps.push_back(
                    {number + 1, next->number - 1, day_of(first), day_of(*next)});
            }
        }
    }
    draws_ = std::make_unique<DrawSorter>(draws_in_memory_);
}

void RecordChecker::find_missing_and_short_days() {
    if (day_counts_.empty()) return;
    report_.first_day = day_counts_.begin()->first;
    report_.last_day = day_counts_.rbegin()->first;
    report_.days_with_draws = static_cast<std::int64_t>(day_counts_.size());

    std::vector<std::pair<int, int>> days(day_counts_.begin(), day_counts_.end());
    for (std::size_t i = 1; i < days.size(); ++i) {
        const int before = days[i - 1].first;
        const int after = days[i].first;
        if (after > before + 1) {
            ++report_.missing_day_range_count;
            report_.missing_days += after - before - 1;
            if (report_.missing_day_ranges.size() < MAX_LISTED) {
                report_.missing_day_ranges.push_back({before + 1, after - 1});
            }
        }
    }

    // Days still in progress are left out of the judgement: their draws are still coming.
    if (today_) {
        days.erase(
            std::lower_bound(days.begin(), days.end(), std::pair<int, int>(*today_, INT_MIN)),
            days.end());
    }
    const auto draws_at = [&](std::size_t k) { return std::int64_t{days[k].second}; };
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::optional<std::int64_t> usual = usual_draw_count(days.size(), i, draws_at);
        if (usual && days[i].second < *usual) {
            ++report_.short_day_count;
            if (report_.short_days.size() < MAX_LISTED) {
                report_.short_days.push_back(
                    {days[i].first, days[i].second, static_cast<int>(*usual)});
            }
        }
    }
}

CheckReport RecordChecker::finish() {
    find_duplicates_and_gaps();
    find_missing_and_short_days();
    CheckReport out = std::move(report_);
    report_ = {};
    day_counts_.clear();
    last_day_ = day_counts_.end();
    return out;
}

CheckResult check_record_file(const std::filesystem::path& path, std::optional<int> today) {
    RecordChecker checker(today);
    CheckResult result;
    result.read = read_record_lines(path, [&](const RecordLine& line) { checker.add_line(line); });
    result.report = checker.finish();
    return result;
}

}  // namespace kl8
