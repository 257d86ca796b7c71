/*
 * Turns the export command's arguments into ExportOptions, or into the first error met. --refetch
 * stands alone, and every other known option takes the next argument as its value. A repeated
 * option keeps its last value. Once all arguments are read, the days are checked against now: --to
 * first, then --from through plan_days, which must leave at least one day.
 */
#include "app/cli_options.h"

#include <charconv>

#include "foundation/codepage.h"
#include "foundation/file_path.h"
#include "harvest/harvest_state.h"

namespace kl8 {
namespace {

// Accepts only a whole decimal count from 0 to 86400000. "1500" gives 1500, while "", "-1", "+5"
// and "15s" give nothing, since from_chars takes no plus sign and trailing text is refused.
std::optional<long> parse_millis(const std::string& text) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 86400000)
        return std::nullopt;
    return value;
}

}  // namespace

// Fails when parse_datetime yields DATETIME_MIN, so that value can never be given as a day.
std::optional<DateTime> parse_day(const std::string& utf8) {
    const DateTime day = parse_datetime(utf8_to_text(utf8));
    if (day == DATETIME_MIN) return std::nullopt;
    return day;
}

ParsedExport parse_export_args(const std::vector<std::string>& args, DateTime now) {
    ParsedExport result;
    ExportOptions options;
    // Sets only the error. result.options is assigned just at the end, so a failed parse carries
    // no options.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--refetch") {
            options.refetch = true;
            continue;
        }
        bool known = name == "--from" || name == "--to" || name == "--site" || name == "--out" ||
                     name == "--retry-delay" || name == "--timeout";
        if (!known) return fail("unknown option '" + name + "'");
        if (i + 1 >= args.size()) return fail("option " + name + " needs a value");
        // The value is taken as is, even one starting with "--": "--out --from" names a file
        // "--from".
        const std::string& value = args[++i];
        if (name == "--from" || name == "--to") {
            std::optional<DateTime> day = parse_day(value);
            if (!day) return fail("bad date for " + name + ": '" + value + "' is not a valid day");
            if (name == "--from") {
                options.from = *day;
            } else {
                options.to = *day;
            }
        } else if (name == "--site") {
            if (value.empty()) return fail("--site needs a host, such as 127.0.0.1:8543");
            options.site = value;
        } else if (name == "--out") {
            if (value.empty()) return fail("--out needs a file name");
            options.out = path_from_utf8(value);
        } else {
            std::optional<long> millis = parse_millis(value);
            if (!millis)
                return fail("bad value for " + name + ": '" + value +
                            "' is not a count of milliseconds");
            (name == "--timeout" ? options.timeout : options.retry_delay) =
                std::chrono::milliseconds(*millis);
        }
    }
    // Checked before --from, so plan_days is never given a --to after tomorrow.
    const DateTime tomorrow = add_days(date_only(now), 1);
    if (options.to && days_from_to(*options.to, tomorrow) < 0) {
        // No draw list exists yet for a later day, and a far one would mean millions of
        // requests.
        return fail("--to " + text_to_utf8(format_ymd(*options.to)) + " is after tomorrow, " +
                    text_to_utf8(format_ymd(tomorrow)));
    }
    if (options.from) {
        const PlanDays plan = plan_days(*options.from, now, options.to);
        // Zero days means --from lies past the plan's last day, which is --to when given and
        // otherwise tomorrow.
        if (plan.days == 0) {
            return fail("--from " + text_to_utf8(format_ymd(*options.from)) + " is after " +
                        (options.to ? "--to " : "tomorrow, ") +
                        text_to_utf8(format_ymd(plan.last_day)));
        }
    }
    result.options = options;
    return result;
}

}  // namespace kl8
