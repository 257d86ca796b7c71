/*
 * Turns the export command's argument list into ExportOptions or a one-line refusal, without
 * touching the network or the record file. parse_options first splits the arguments against the
 * option table. Help and version then answer at once, and each remaining option is checked and
 * stored in the order given, with the first bad one ending the parse. The range checks that depend
 * on the current time (--to against tomorrow, --from against its end) run only after every option
 * is read, so they see both ends of the range.
 */
#include "cli/export_options.h"

#include <charconv>

#include "foundation/codepage.h"
#include "foundation/command_options.h"
#include "foundation/file_path.h"
#include "foundation/translate.h"
#include "harvest/harvest_state.h"

namespace kl8 {
namespace {

// Accepts only a whole decimal count from 0 to 86400000, one day in milliseconds. from_chars takes
// no '+' sign, no spaces and no trailing text, so "10s", "", "-1" and a number too large for long
// all give nullopt.
std::optional<long> parse_millis(const std::string& text) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 86400000)
        return std::nullopt;
    return value;
}

}  // namespace

// read_day marks an unreadable day with DATETIME_MIN, which becomes nullopt here, so callers never
// see the sentinel.
std::optional<DateTime> parse_day(const std::string& utf8) {
    const DateTime day = read_day(trim_spaces(utf8_to_text(utf8)));
    if (day == DATETIME_MIN) return std::nullopt;
    return day;
}

namespace {

// The export's options, the id column of its table.
enum class ExportOption {
    from,
    to,
    site,
    out,
    proxy,
    refetch,
    quiet,
    retry_delay,
    timeout,
    help,
    version
};

// The table stores plain ints, and the loop casts them back to ExportOption, so each row's id must
// be one of these enumerators.
constexpr int id(ExportOption option) { return static_cast<int>(option); }

}  // namespace

ParsedExport parse_export_args(const std::vector<std::string>& args, DateTime now) {
    using enum ExportOption;
    static constexpr OptionRule TABLE[] = {
        {"from", 0, true, id(from)},        {"to", 0, true, id(to)},
        {"site", 0, true, id(site)},        {"out", 0, true, id(out)},
        {"proxy", 0, true, id(proxy)},      {"refetch", 0, false, id(refetch)},
        {"quiet", 'q', false, id(quiet)},   {"retry-delay", 0, true, id(retry_delay)},
        {"timeout", 0, true, id(timeout)},  {"help", 'h', false, id(help)},
        {"version", 0, false, id(version)},
    };
    ParsedExport result;
    ExportOptions options;
    // Sets the error and returns a copy of result. options is copied into result only at the very
    // end, so every refusal leaves result.options empty, which is how callers tell a refusal from
    // a run.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    const ParsedOptions parsed = parse_options(args, TABLE);
    if (!parsed.ok()) return fail(parsed.error);
    // Checked before operands and option values, so "--help --from junk" still shows the help; an
    // option list that parse_options rejects is refused before this.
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
        const ExportOption option = static_cast<ExportOption>(given.id);
        switch (option) {
            case refetch:
                options.refetch = true;
                break;
            case quiet:
                options.quiet = true;
                break;
            case proxy:
                options.proxy = value;
                break;
            case from:
            case to: {
                std::optional<DateTime> day = parse_day(value);
                if (!day)
                    return fail(
                        format_message(_("bad date for %s: '%s' is not a valid day"), name, value));
                // Negative when the given day lies before first_sales_day; the day just before it
                // gives -1 and is refused.
                if (days_from_to(first_sales_day(), *day) < 0) {
                    // The site has no draw list before its first draw day.
                    return fail(
                        format_message(_("bad date for %s: %s is before %s, the first draw day"),
                                       name, value, "2010-09-03"));
                }
                (option == from ? options.from : options.to) = *day;
                break;
            }
            case site:
                // An empty --site (--site= or --site '') is refused, while an empty --proxy above
                // is kept as the request for a direct connection.
                if (value.empty()) return fail(_("--site needs a host, such as 127.0.0.1:8543"));
                options.site = value;
                break;
            case out:
                if (value.empty()) return fail(_("--out needs a file name"));
                options.out = path_from_utf8(value);
                break;
            case retry_delay:
            case timeout: {
                std::optional<long> millis = parse_millis(value);
                if (!millis)
                    return fail(format_message(
                        _("bad value for %s: '%s' is not a count of milliseconds"), name, value));
                if (option == timeout && *millis == 0) {
                    // No time at all to connect or to wait for a byte: every request would fail.
                    return fail(format_message(_("bad value for %s: '%s', the time-out must be "
                                                 "at least 1 millisecond"),
                                               name, value));
                }
                (option == timeout ? options.timeout : options.retry_delay) =
                    std::chrono::milliseconds(*millis);
                break;
            }
            case help:
            case version:
                break;  // answered above, before any other option is read
        }
    }
    // Tomorrow is the day after now's date: now 2024-05-10 15:00 gives 2024-05-11 00:00, and --to
    // 2024-05-12 makes days_from_to(to, tomorrow) -1, which is refused.
    const DateTime tomorrow = add_days(date_only(now), 1);
    if (options.to && days_from_to(*options.to, tomorrow) < 0) {
        // No draw list exists yet for a later day, and a far one would mean millions of
        // requests.
        return fail(format_message(_("--to %s is after tomorrow, %s"),
                                   text_to_utf8(format_ymd(*options.to)),
                                   text_to_utf8(format_ymd(tomorrow))));
    }
    if (options.from) {
        // plan_days measures the range from --from to --to, or to tomorrow without --to. Zero days
        // means the start lies past that end, and plan.last_day names the end in the message.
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
