/*
 * Turns a CheckReport into either a translated text report or an English JSON report. The text
 * form writes line, day and draw totals, then one section per kind of problem through
 * write_section, each showing the report's kept items plus a count of the rest, and ends with the
 * problem total. The JSON form builds an ordered nlohmann object holding the same figures and kept
 * items, then prints it through write_json's own layout rather than dump(). Both forms take their
 * rule-break wording from rule_break_text, which translates only for the text report.
 */
#include "quality/check_report.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "foundation/join.h"
#include "foundation/translate.h"
#include "quality/report_text.h"

namespace kl8 {
namespace {

// Only these four rules get their offending value printed, in the text report after the message
// and in the JSON report as "value".
bool has_value(const RowProblem& p) {
    return p.rule == RowRule::draw_number || p.rule == RowRule::draw_time ||
           p.rule == RowRule::number_range || p.rule == RowRule::repeated_number;
}

// "%s" in one or many filled in with n: the catalog's form for n when translated (Chinese has
// one), English's otherwise. xgettext reads the two texts as a plural pair (po/CMakeLists.txt).
std::string plural(std::int64_t n, const char* one, const char* many, bool translated = true) {
    // translate_count picks the catalog's form for n; untranslated, only n == 1 takes the
    // singular, so plural(0, "%s day", "%s days", false) gives "0 days".
    const char* format =
        translated ? translate_count(one, many, static_cast<long>(n)) : (n == 1 ? one : many);
    return format_message(format, n);
}

std::string number_range_text(std::int64_t first, std::int64_t last) {
    // A range of one draw reads "draw 5", and a longer one reads "draws 5 to 9".
    if (first == last) return format_message(_("draw %s"), first);
    return format_message(_("draws %s to %s"), first, last);
}

std::string day_range_text(int first, int last) {
    if (first == last) return iso_day(first);
    return format_message(_("%s to %s"), iso_day(first), iso_day(last));
}

std::string optional_day_text(const std::optional<int>& day) {
    return day ? iso_day(*day) : std::string(_("an unknown day"));
}

void more_line(std::ostringstream& out, std::int64_t total, std::size_t listed) {
    // The line is printed only when items were left out of the list; a total of 12 with 10 listed
    // adds "... and 2 more".
    if (total > static_cast<std::int64_t>(listed)) {
        out << format_message(_("  ... and %s more\n"), total - static_cast<std::int64_t>(listed));
    }
}

// One section of the text report: "title: none" when there is nothing to report; otherwise
// "title: " + the summary, one indented line per listed item, and how many more there are
// (total counts the items, listed or not).
template <typename Item, typename Summary, typename WriteItem>
void write_section(std::ostringstream& out, const char* title, bool none, Summary summary,
                   const std::vector<Item>& listed, std::int64_t total, WriteItem write_item) {
    out << format_message(_("%s: "), title);
    if (none) {
        out << _("none") << "\n";
        return;
    }
    // summary and write_item write straight into out, so the caller's lambdas must capture this
    // same stream.
    summary();
    out << "\n";
    for (const Item& item : listed) {
        out << "  ";
        write_item(item);
        out << "\n";
    }
    more_line(out, total, listed.size());
}

}  // namespace

namespace {

// translated: in the user's language (the text report), or English (the JSON report, whose
// texts machines may compare).
std::string rule_break_text(const RowProblem& p, bool translated) {
    // N_ only marks the texts for xgettext; the catalog lookup happens in tr, and only when
    // translated is set.
    auto tr = [translated](const char* english) { return translated ? _(english) : english; };
    const std::string field = std::to_string(p.field);
    // Each listed RowRule returns inside the switch, so the line after it is reached only for a
    // value outside these enumerators.
    switch (p.rule) {
        case RowRule::field_count:
            // A row with 5 fields gives "has 5 fields, not " followed by RECORD_FIELDS.
            return format_message(tr(N_("has %s, not %s")),
                                  plural(p.field_count, "%s field", "%s fields", translated),
                                  RECORD_FIELDS);
        case RowRule::draw_number:
            return format_message(tr(N_("field %s is not a draw number (1 to %s digits)")), field,
                                  MAX_DRAW_NUMBER_DIGITS);
        case RowRule::draw_time:
            return format_message(tr(N_("field %s is not a draw time")), field);
        case RowRule::number_range:
            return format_message(tr(N_("field %s is not a number from %s to %s")), field,
                                  LOWEST_NUMBER, HIGHEST_NUMBER);
        case RowRule::repeated_number:
            return format_message(tr(N_("field %s repeats the number of field %s")), field,
                                  p.other_field);
        case RowRule::line_end:
            return tr(N_("does not end in CR LF"));
        case RowRule::line_length:
            return format_message(tr(N_("is longer than %s bytes")), MAX_LINE_BYTES);
    }
    return tr(N_("breaks a rule"));
}

}  // namespace

// The untranslated form is what JSON "message" holds, so it stays the same whatever the user's
// language.
std::string rule_break_message(const RowProblem& p) { return rule_break_text(p, false); }
std::string rule_break_message_translated(const RowProblem& p) { return rule_break_text(p, true); }

std::string format_check_text(const CheckReport& r, const std::string& file_label) {
    std::ostringstream out;
    out << format_message(_("Record file: %s\n"), valid_utf8(file_label));
    out << format_message(_("Lines: %s (%s keep every rule)\n"), r.lines, r.good_rows);
    // A day range needs both ends, and the covered count includes both, so days 100 to 102 give 3
    // days.
    if (r.first_day && r.last_day) {
        out << format_message(
            _("Days: %s, %s, %s with draws\n"), day_range_text(*r.first_day, *r.last_day),
            plural(*r.last_day - *r.first_day + 1, "%s day", "%s days"), r.days_with_draws);
    } else {
        out << _("Days: none\n");
    }
    // label is itself a format with one %s, filled either with the draw's number, time and line or
    // with "none".
    auto draw_line = [&](const char* label, const std::optional<DrawPoint>& p) {
        if (p) {
            out << format_message(label, format_message(_("%s, %s (line %s)"), p->number,
                                                        display_bytes(p->time), p->line));
        } else {
            out << format_message(label, _("none"));
        }
    };
    draw_line(_("First draw: %s\n"), r.first_draw);
    draw_line(_("Last draw: %s\n"), r.last_draw);
    if (r.no_draws()) out << _("The file holds no draws.\n");

    out << "\n";
    // Each section gets the test for "none", a summary lambda, the kept items and the full total
    // that more_line compares against.
    write_section(
        out, _("Rule breaks"), r.rule_break_count == 0,
        [&] {
            out << format_message(_("%s on %s"), r.rule_break_count,
                                  plural(r.rule_break_lines, "%s line", "%s lines"));
        },
        r.rule_breaks, r.rule_break_count,
        [&](const RuleBreak& b) {
            out << format_message(_("line %s: %s"), b.line, rule_break_text(b.problem, true));
            if (has_value(b.problem)) out << ": \"" << display_bytes(b.problem.value) << "\"";
        });
    write_section(
        out, _("Duplicate draw numbers"), r.duplicate_numbers == 0,
        [&] {
            out << plural(r.duplicate_numbers, "%s number", "%s numbers") << ", "
                << plural(r.duplicate_lines, "%s extra line", "%s extra lines");
        },
        r.duplicates, r.duplicate_range_count,
        [&](const DuplicateRange& d) {
            std::string lines = join(d.lines, ", ");
            // When times exceeds the kept line numbers, some lines were not kept and a trailing
            // "..." says so; times 5 with 3 lines kept gives "12, 40, 77, ...".
            if (static_cast<std::size_t>(d.times) > d.lines.size()) lines += ", ...";
            // A single number leaves out "each"; for a range, the listed lines are labelled as
            // those of its first draw.
            if (d.first == d.last) {
                out << format_message(_("%s: %s times (on lines %s)"),
                                      number_range_text(d.first, d.last), d.times, lines);
            } else {
                out << format_message(_("%s: %s times each (draw %s on lines %s)"),
                                      number_range_text(d.first, d.last), d.times, d.first, lines);
            }
        });
    write_section(
        out, _("Draws with different numbers"), r.correction_count == 0,
        [&] { out << r.correction_count; }, r.corrections, r.correction_count,
        [&](const Correction& c) {
            std::string lines = join(c.lines, ", ");
            out << format_message(_("%s: different numbers on lines %s (convert keeps the last)"),
                                  c.number, lines);
        });
    write_section(
        out, _("Gaps in draw numbers"), r.gap_count == 0,
        [&] {
            out << format_message(_("%s, %s missing"), r.gap_count,
                                  plural(r.missing_numbers, "%s number", "%s numbers"));
        },
        r.gaps, r.gap_count,
        [&](const NumberGap& g) {
            // A gap from 1005 to 1007 reads "draws 1005 to 1007 missing (3), ".
            const std::string missing = format_message(
                _("%s missing (%s), "), number_range_text(g.first, g.last), g.last - g.first + 1);
            // The day_before check comes first because two empty optionals compare equal; only a
            // known, matching pair gives "on", and otherwise optional_day_text writes "an unknown
            // day" for a missing end.
            if (g.day_before && g.day_before == g.day_after) {
                out << missing << format_message(_("on %s"), iso_day(*g.day_before));
            } else {
                out << missing
                    << format_message(_("between %s and %s"), optional_day_text(g.day_before),
                                      optional_day_text(g.day_after));
            }
        });
    write_section(
        out, _("Days without draws"), r.missing_days == 0,
        [&] {
            out << format_message(_("%s in %s"), plural(r.missing_days, "%s day", "%s days"),
                                  plural(r.missing_day_range_count, "%s range", "%s ranges"));
        },
        r.missing_day_ranges, r.missing_day_range_count,
        [&](const DayRange& d) {
            out << day_range_text(d.first, d.last) << " ("
                << plural(d.last - d.first + 1, "%s day", "%s days") << ")";
        });
    write_section(
        out, _("Short days"), r.short_day_count == 0, [&] { out << r.short_day_count; },
        r.short_days, r.short_day_count,
        [&](const ShortDay& d) {
            out << format_message(_("%s: %s, its neighbours usually %s"), iso_day(d.day),
                                  plural(d.draws, "%s draw", "%s draws"), d.usual);
        });

    // problem_count() decides both "no problems" and the count, just as it feeds the JSON's
    // "problems" and "ok".
    const std::int64_t problems = r.problem_count();
    out << "\n"
        << format_message(_("Result: %s\n"), problems == 0
                                                 ? std::string(_("no problems"))
                                                 : plural(problems, "%s problem", "%s problems"));
    return out.str();
}

namespace {

using Json = nlohmann::ordered_json;

// An unknown day becomes JSON null.
Json json_day_value(const std::optional<int>& day) { return day ? Json(iso_day(*day)) : Json(); }

Json draw_point_value(const std::optional<DrawPoint>& p) {
    if (!p) return nullptr;
    return {{"number", p->number}, {"time", display_bytes(p->time)}, {"line", p->line}};
}

// The report's layout: the top object one member a line, each member's value on that line
// ({"a": 1, "b": [2, 3]}), except the "listed" arrays, one item a line. Strings are written by
// json_string (quality/report_text.h), which every report of the project shares.
void write_json(std::string& out, const Json& value, int depth, bool listed = false) {
    // Only the top object (depth 0) puts each member on its own line, indented two spaces; deeper
    // objects stay on one line.
    if (value.is_object()) {
        out += depth == 0 ? "{\n" : "{";
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) out += depth == 0 ? ",\n" : ", ";
            first = false;
            if (depth == 0) out += "  ";
            out += json_string(key) + ": ";
            // Only a "listed" member of a section object directly inside the top one gets the
            // item-per-line array form; its items are written with listed false, so each stays on
            // one line.
            write_json(out, member, depth + 1, depth == 1 && key == "listed");
        }
        out += depth == 0 ? "\n}\n" : "}";
    } else if (value.is_array()) {
        out += "[";
        bool first = true;
        for (const Json& item : value) {
            if (listed)
                out += first ? "\n    " : ",\n    ";
            else if (!first)
                out += ", ";
            first = false;
            write_json(out, item, depth + 1);
        }
        // An empty listed array closes as "[]" on the same line, while a filled one closes on its
        // own line indented two spaces.
        out += listed && !value.empty() ? "\n  ]" : "]";
    } else if (value.is_string()) {
        out += json_string(value.get_ref<const std::string&>());
    } else {
        // Numbers, booleans and null fall back to the library's dump().
        out += value.dump();
    }
}

}  // namespace

std::string format_check_json(const CheckReport& r, const std::string& file_label) {
    Json report;
    report["file"] = valid_utf8(file_label);
    report["lines"] = r.lines;
    report["good_rows"] = r.good_rows;
    // "days" is set to null first so the key keeps its place in the ordered object, whether or not
    // a range replaces it later.
    report["days"] = nullptr;
    if (r.first_day && r.last_day) {
        report["days"] = {{"first", json_day_value(r.first_day)},
                          {"last", json_day_value(r.last_day)},
                          {"covered", *r.last_day - *r.first_day + 1},
                          {"with_draws", r.days_with_draws}};
    }
    report["first_draw"] = draw_point_value(r.first_draw);
    report["last_draw"] = draw_point_value(r.last_draw);

    Json rule_breaks = Json::array();
    for (const RuleBreak& b : r.rule_breaks) {
        Json item = {{"line", b.line},
                     {"rule", row_rule_name(b.problem.rule)},
                     {"message", rule_break_text(b.problem, false)}};
        // "field" is added only when positive, so problems with field 0 leave it out.
        if (b.problem.field > 0) item["field"] = b.problem.field;
        if (b.problem.rule == RowRule::repeated_number) item["other_field"] = b.problem.other_field;
        if (b.problem.rule == RowRule::field_count) item["field_count"] = b.problem.field_count;
        if (has_value(b.problem)) item["value"] = display_bytes(b.problem.value);
        rule_breaks.push_back(std::move(item));
    }
    report["rule_breaks"] = {
        {"count", r.rule_break_count}, {"lines", r.rule_break_lines}, {"listed", rule_breaks}};

    Json duplicates = Json::array();
    for (const DuplicateRange& d : r.duplicates) {
        duplicates.push_back(
            {{"first", d.first}, {"last", d.last}, {"times", d.times}, {"lines", d.lines}});
    }
    Json corrections = Json::array();
    for (const Correction& c : r.corrections) {
        corrections.push_back({{"draw_number", c.number}, {"lines", c.lines}});
    }
    // "corrections" is inserted before "duplicates", so the ordered output lists it first, the
    // opposite of the text report.
    report["corrections"] = {{"count", r.correction_count}, {"listed", corrections}};
    report["duplicates"] = {{"numbers", r.duplicate_numbers},
                            {"extra_lines", r.duplicate_lines},
                            {"ranges", r.duplicate_range_count},
                            {"listed", duplicates}};

    Json gaps = Json::array();
    for (const NumberGap& g : r.gaps) {
        gaps.push_back({{"first", g.first},
                        {"last", g.last},
                        {"missing", g.last - g.first + 1},
                        {"day_before", json_day_value(g.day_before)},
                        {"day_after", json_day_value(g.day_after)}});
    }
    report["gaps"] = {
        {"count", r.gap_count}, {"missing_numbers", r.missing_numbers}, {"listed", gaps}};

    Json missing_days = Json::array();
    for (const DayRange& d : r.missing_day_ranges) {
        missing_days.push_back({{"first", json_day_value(d.first)},
                                {"last", json_day_value(d.last)},
                                {"days", d.last - d.first + 1}});
    }
    report["missing_days"] = {
        {"ranges", r.missing_day_range_count}, {"days", r.missing_days}, {"listed", missing_days}};

    Json short_days = Json::array();
    for (const ShortDay& d : r.short_days) {
        short_days.push_back(
            {{"day", json_day_value(d.day)}, {"draws", d.draws}, {"usual", d.usual}});
    }
    report["short_days"] = {{"count", r.short_day_count}, {"listed", short_days}};

    report["no_draws"] = r.no_draws();
    report["problems"] = r.problem_count();
    // "ok" is true exactly when problem_count() is 0.
    report["ok"] = r.problem_count() == 0;
    std::string out;
    // write_json is used instead of dump() to get the section layout and the shared json_string
    // escaping.
    write_json(out, report, 0);
    return out;
}

}  // namespace kl8
