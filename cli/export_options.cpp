#include "cli/export_options.h"

#include <charconv>

#include "foundation/codepage.h"
#include "foundation/command_options.h"
#include "foundation/file_path.h"
#include "foundation/translate.h"
#include "harvest/harvest_state.h"

namespace kl8 {
namespace {

std::optional<long> parse_millis(const std::string& text) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 86400000)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<DateTime> parse_day(const std::string& utf8) {
    const DateTime day = parse_datetime(utf8_to_text(utf8));
    if (day == DATETIME_MIN) return std::nullopt;
    return day;
}

ParsedExport parse_export_args(const std::vector<std::string>& args, DateTime now) {
    static constexpr OptionRule TABLE[] = {
        {"from", 0, true},     {"to", 0, true},          {"site", 0, true},
        {"out", 0, true},      {"proxy", 0, true},       {"refetch", 0, false},
        {"quiet", 'q', false}, {"retry-delay", 0, true}, {"timeout", 0, true},
        {"help", 'h', false},  {"version", 0, false},
    };
    ParsedExport result;
    ExportOptions options;
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    const ParsedOptions parsed = parse_options(args, TABLE);
    if (!parsed.ok()) return fail(parsed.error);
    if (parsed.has("help")) {
        result.action = ExportAction::help;
        return result;
    }
    if (parsed.has("version")) {
        result.action = ExportAction::version;
        return result;
    }
    if (!parsed.operands.empty()) {
        return fail(format_message(_("unexpected argument '%s'"), parsed.operands.front()));
    }
    for (const GivenOption& given : parsed.options) {
        const std::string name = "--" + given.name;
        const std::string& value = given.value;
        if (given.name == "refetch") {
            options.refetch = true;
        } else if (given.name == "quiet") {
            options.quiet = true;
        } else if (given.name == "proxy") {
            options.proxy = value;
        } else if (given.name == "from" || given.name == "to") {
            std::optional<DateTime> day = parse_day(value);
            if (!day)
                return fail(
                    format_message(_("bad date for %s: '%s' is not a valid day"), name, value));
            if (days_from_to(first_sales_day(), *day) < 0) {
                // The site has no draw list before its first draw day.
                return fail(
                    format_message(_("bad date for %s: %s is before %s, the first draw day"), name,
                                   value, "2010-09-03"));
            }
            (given.name == "from" ? options.from : options.to) = *day;
        } else if (given.name == "site") {
            if (value.empty()) return fail(_("--site needs a host, such as 127.0.0.1:8543"));
            options.site = value;
        } else if (given.name == "out") {
            if (value.empty()) return fail(_("--out needs a file name"));
            options.out = path_from_utf8(value);
        } else {
            std::optional<long> millis = parse_millis(value);
            if (!millis)
                return fail(format_message(
                    _("bad value for %s: '%s' is not a count of milliseconds"), name, value));
            if (given.name == "timeout" && *millis == 0) {
                // No time at all to connect or to wait for a byte: every request would fail.
                return fail(format_message(_("bad value for %s: '%s', the time-out must be at "
                                             "least 1 millisecond"),
                                           name, value));
            }
            (given.name == "timeout" ? options.timeout : options.retry_delay) =
                std::chrono::milliseconds(*millis);
        }
    }
    const DateTime tomorrow = add_days(date_only(now), 1);
    if (options.to && days_from_to(*options.to, tomorrow) < 0) {
        // No draw list exists yet for a later day, and a far one would mean millions of
        // requests.
        return fail(format_message(_("--to %s is after tomorrow, %s"),
                                   text_to_utf8(format_ymd(*options.to)),
                                   text_to_utf8(format_ymd(tomorrow))));
    }
    if (options.from) {
        const PlanDays plan = plan_days(*options.from, now, options.to);
        if (plan.days == 0) {
            return fail(format_message(
                options.to ? _("--from %s is after --to %s") : _("--from %s is after tomorrow, %s"),
                text_to_utf8(format_ymd(*options.from)), text_to_utf8(format_ymd(plan.last_day))));
        }
    }
    result.options = options;
    return result;
}

}  // namespace kl8
