/*
 * Runs the check, chart and convert subcommands on a record file. Each run_ function passes its
 * option table to start_command. That call answers --help, --version, bad arguments and a second
 * file, or yields the record path, which is default_file when none is given. The command then
 * checks its own options, refuses anything but a regular file, does its work through the quality
 * functions, reports on out and problems on err, and returns EXIT_DONE, EXIT_PROBLEMS,
 * EXIT_REFUSED or EXIT_INTERRUPTED. Command's fail adds the pointer to --help; refuse does not.
 */
#include "cli/quality_commands.h"

#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <utility>

#include "cli/exit_codes.h"
#include "cli/export_options.h"
#include "cli/help_text.h"
#include "foundation/ascii.h"
#include "foundation/codepage.h"
#include "foundation/command_options.h"
#include "foundation/datetime.h"
#include "foundation/file_path.h"
#include "foundation/join.h"
#include "foundation/translate.h"
#include "quality/check_report.h"
#include "quality/draw_convert.h"
#include "quality/frequency_chart.h"
#include "quality/record_check.h"
#include "quality/report_text.h"

namespace kl8 {
namespace {

std::string check_help() {
    // The command name goes in through format_message, so the translated usage line keeps its %s
    // and is the same under every locale.
    std::string help = format_message(_("Usage: %s [FILE] [--json]\n"), "kl8-export check");
    help +=
        _("Check a record file (default: 彩票信息.txt beside the program; installed: in\n"
          "~/.local/share/kl8-export): the rules of each\n"
          "line, draw numbers given twice or missing, days without draws, short days.\n"
          "Today and tomorrow, whose draws are still coming, are never short days.\n"
          "\n"
          "Options:\n"
          "      --json     one JSON object instead of the report for people\n"
          "  -h, --help     show this help and exit\n"
          "      --version  show the version and exit\n"
          "\n"
          "Exit status:\n"
          "  0  the file shows no problem\n"
          "  1  the file shows problems (the report names them)\n"
          "  2  bad arguments, or the file cannot be read\n"
          "\n"
          "Examples:\n"
          "  kl8-export check\n"
          "  kl8-export check draws.txt --json\n");
    // The help texts name the Linux data directory; with_platform_data_home puts in this
    // platform's directory.
    return with_platform_data_home(std::move(help));
}

std::string chart_help() {
    std::string help = format_message(
        _("Usage: %s [FILE] --out FILE.svg [--from DAY] [--to DAY]\n"), "kl8-export chart");
    help +=
        _("Draw a bar chart (SVG) of how often each number 1 to 80 was drawn in a record\n"
          "file (default: 彩票信息.txt beside the program; installed: in\n"
          "~/.local/share/kl8-export).\n"
          "\n"
          "Options:\n"
          "  -o, --out FILE.svg  the chart to write (required; the name must end in .svg)\n"
          "      --from DAY      count the draws from this day on (default: the first)\n"
          "      --to DAY        count the draws up to this day (default: the last)\n"
          "  -h, --help          show this help and exit\n"
          "      --version       show the version and exit\n"
          "A DAY is written 2010-09-03, 2010/9/3 or 2010年9月3日.\n"
          "\n"
          "Exit status:\n"
          "  0  the chart was written\n"
          "  2  bad arguments, a file that cannot be read or a chart that cannot be written\n"
          "\n"
          "Examples:\n"
          "  kl8-export chart --out all.svg\n"
          "  kl8-export chart draws.txt --out 2024.svg --from 2024-01-01 --to 2024-12-31\n");
    return with_platform_data_home(std::move(help));
}

std::string convert_help() {
    std::string help = format_message(
        _("Usage: %s [FILE] --out OUT [--format csv|jsonl|sqlite]\n"
          "          [--from DAY] [--to DAY] [--header zh|en|none] [--bom|--no-bom]\n"
          "          [--crlf|--lf] [--force]\n"),
        "kl8-export convert");
    help +=
        _("Convert the draws of a record file (default: 彩票信息.txt beside the program;\n"
          "installed: in ~/.local/share/kl8-export) to CSV, JSON Lines or an SQLite\n"
          "database. Each draw gives draw_number, date (YYYY-MM-DD), time (HH:MM),\n"
          "extra_number and n1 to n20. Lines that are not draws are left out and named.\n"
          "\n"
          "Options:\n"
          "  -o, --out OUT         the file to write (required); an SQLite database is\n"
          "                        made, or gets the draws it does not hold yet\n"
          "  -f, --format FORMAT   csv, jsonl or sqlite (default: by the name of OUT:\n"
          "                        .csv, .jsonl, .sqlite, .sqlite3 or .db)\n"
          "      --from DAY        convert the draws from this day on (default: the first)\n"
          "      --to DAY          convert the draws up to this day (default: the last)\n"
          "      --header LANG     CSV: the header row in zh (Chinese), en (English) or\n"
          "                        none (default: zh under a Chinese locale, else en)\n"
          "      --bom             CSV: begin with a UTF-8 byte order mark (default on\n"
          "                        Windows)\n"
          "      --no-bom          CSV: no byte order mark (default elsewhere)\n"
          "      --crlf, --lf      CSV: end lines in CR LF (default on Windows) or LF\n"
          "      --force           replace an existing CSV or JSON Lines file\n"
          "  -h, --help            show this help and exit\n"
          "      --version         show the version and exit\n"
          "A DAY is written 2010-09-03, 2010/9/3 or 2010年9月3日.\n"
          "\n"
          "Exit status:\n"
          "  0  every line was converted\n"
          "  1  lines that are not draws were left out (the others were converted), or\n"
          "     a draw stands with different numbers on its lines (the later was kept)\n"
          "  2  bad arguments, a file that cannot be read, or an output that cannot be\n"
          "     written (then it is left as it was)\n"
          "\n"
          "Examples:\n"
          "  kl8-export convert --out draws.csv\n"
          "  kl8-export convert draws.txt -o 2024.jsonl --from 2024-01-01 --to 2024-12-31\n"
          "  kl8-export convert --out draws.sqlite\n");
    return with_platform_data_home(std::move(help));
}

std::string try_help(const char* command) {
    return format_message(_("Try '%s --help' for more information.\n"), command);
}

std::string read_failure(const std::filesystem::path& file, const ReadResult& read) {
    return format_message(_("cannot read %s: %s\n"), valid_utf8(path_to_utf8(file)), read.message);
}

// The cause when path names something other than a regular file (a device such as /dev/zero,
// a FIFO, a folder), which a reader would wait on or read for ever; empty otherwise, also
// when it does not exist (the read names that).
std::string not_regular_file(const std::filesystem::path& path) {
    // With an error_code, a path that cannot be examined gives a status that exists() calls false,
    // so no cause is returned and the later read names the failure.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
    return format_message(_("cannot read %s: not a regular file\n"),
                          valid_utf8(path_to_utf8(path)));
}

std::optional<int> parse_day_number(const std::string& utf8) {
    // Turns a day into its day number for the range checks; nullopt when parse_day does not accept
    // the text.
    const std::optional<DateTime> day = parse_day(utf8);
    if (!day) return std::nullopt;
    return day_number(*day);
}

bool ends_with_svg(const std::string& name) {
    // Needs at least one character before the ending, so a bare ".svg" fails; the case of the
    // ending does not matter, so "all.SVG" passes.
    if (name.size() <= 4) return false;
    return ascii_iequal(std::string_view(name).substr(name.size() - 4), ".svg");
}

// Writes bytes to a temporary file beside target and renames it over target, so that target
// is either the old file or the whole new one. Empty on success, else the cause.
std::string write_whole_file(const std::filesystem::path& target, const std::string& bytes) {
    // For example, "all.svg" is first written as "all.svg.part" in the same folder, so the rename
    // stays within one folder.
    std::filesystem::path temporary = target;
    temporary += ".part";
    // errno is cleared so that a stale value from an earlier call is not reported; a stream
    // failure may leave it 0, and then fixed words stand in.
    errno = 0;
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return errno != 0 ? std::generic_category().message(errno) : "it cannot be created";
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed final flush count as a failed write.
    file.close();
    std::error_code ec;
    if (!file) {
        const std::string why =
            errno != 0 ? std::generic_category().message(errno) : "the write failed";
        // A failed write removes the partial temporary; its own failure is ignored, since the
        // cause already found is reported.
        std::filesystem::remove(temporary, ec);
        return why;
    }
    // rename replaces an existing target; on failure the temporary is removed and the target keeps
    // its old content.
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return ec.message();
    }
    return {};
}

// The command's name for its messages ("kl8-export check") and its streams.
struct Command {
    const char* name;
    std::ostream& out;
    std::ostream& err;

    // Names a wrong argument on err, with the pointer to --help.
    int fail(const std::string& why) const {
        // valid_utf8 is applied to why, which can carry the user's own option values.
        err << name << ": " << valid_utf8(why) << "\n" << try_help(name);
        return EXIT_REFUSED;
    }
    // A failure that needs no pointer to --help; why is one line or more, each ending in "\n".
    int refuse(const std::string& why) const {
        // Unlike fail, why is written as given, so the caller must end each line with "\n".
        err << name << ": " << why;
        return EXIT_REFUSED;
    }
};

// What the commands' shared start leaves: the exit code when it answered already (--help,
// --version, wrong arguments), else the options read and the record file to read.
struct CommandStart {
    std::optional<int> done;
    ParsedOptions parsed;
    std::filesystem::path path;
};

// Reads args by the command's table; FILE is the one operand, default_file without it.
CommandStart start_command(const Command& command, const std::vector<std::string>& args,
                           std::span<const OptionRule> table, std::string (*help)(),
                           const std::filesystem::path& default_file) {
    CommandStart start;
    start.parsed = parse_options(args, table);
    const ParsedOptions& parsed = start.parsed;
    // The checks run in order: a parse error comes before --help, so "--help --bogus" is refused,
    // and --help comes before --version.
    if (!parsed.ok()) {
        start.done = command.fail(parsed.error);
    } else if (parsed.has("help")) {
        command.out << help();
        start.done = EXIT_DONE;
    } else if (parsed.has("version")) {
        command.out << version_text();
        start.done = EXIT_DONE;
    } else if (parsed.operands.size() > 1) {
        start.done = command.fail(_("more than one file given"));
    } else {
        // Only one operand is left by now; it is read as UTF-8, as command_line_args gives it.
        start.path =
            parsed.operands.empty() ? default_file : path_from_utf8(parsed.operands.front());
    }
    return start;
}

}  // namespace

int run_check_command(const std::vector<std::string>& args,
                      const std::filesystem::path& default_file, std::ostream& out,
                      std::ostream& err) {
    // The third field is true for the options that take a value; help alone has the short letter
    // here.
    static constexpr OptionRule TABLE[] = {
        {"json", 0, false}, {"help", 'h', false}, {"version", 0, false}};
    const Command command{"kl8-export check", out, err};
    const CommandStart start = start_command(command, args, TABLE, check_help, default_file);
    if (start.done) return *start.done;
    const bool json = start.parsed.has("json");
    const std::filesystem::path& path = start.path;
    // A device or FIFO is refused before reading, since a reader would wait on it or read it for
    // ever.
    if (std::string why = not_regular_file(path); !why.empty()) return command.refuse(why);
    // Today and tomorrow are still drawing: a fresh export's short today is no fault.
    const CheckResult result = check_record_file(path, day_number(now_datetime()));
    // A read failure is refused with exit 2, as the help says, and no report is printed.
    if (result.read.outcome != ReadOutcome::ok)
        return command.refuse(read_failure(path, result.read));
    const std::string label = path_to_utf8(path);
    out << (json ? format_check_json(result.report, label)
                 : format_check_text(result.report, label));
    // The report is printed either way; only the exit code tells a clean file from one with
    // problems.
    return result.report.problem_count() == 0 ? EXIT_DONE : EXIT_PROBLEMS;
}

int run_chart_command(const std::vector<std::string>& args,
                      const std::filesystem::path& default_file, std::ostream& out,
                      std::ostream& err) {
    static constexpr OptionRule TABLE[] = {{"out", 'o', true},
                                           {"from", 0, true},
                                           {"to", 0, true},
                                           {"help", 'h', false},
                                           {"version", 0, false}};
    const Command command{"kl8-export chart", out, err};
    const CommandStart start = start_command(command, args, TABLE, chart_help, default_file);
    if (start.done) return *start.done;
    const ParsedOptions& parsed = start.parsed;
    auto fail = [&](const std::string& why) { return command.fail(why); };
    const std::optional<std::string> out_file = parsed.value("out");
    const std::optional<std::string> from_text = parsed.value("from");
    const std::optional<std::string> to_text = parsed.value("to");
    // An empty value, as in "--out=", is refused like a missing one.
    if (!out_file || out_file->empty()) return fail(_("--out FILE.svg is missing"));
    if (!ends_with_svg(*out_file)) {
        // The chart is written in place of that file: a slip such as --out 彩票信息.txt must
        // not replace the record file with a picture.
        return fail(format_message(_("--out %s does not end in .svg"), *out_file));
    }
    std::optional<int> from_day;
    std::optional<int> to_day;
    // The assignment sits inside the test: the day number is kept on success, and a text parse_day
    // rejects is named back to the user.
    if (from_text && !(from_day = parse_day_number(*from_text))) {
        return fail(format_message(_("--from %s is not a day"), *from_text));
    }
    if (to_text && !(to_day = parse_day_number(*to_text))) {
        return fail(format_message(_("--to %s is not a day"), *to_text));
    }
    // Equal days are allowed and chart a single day.
    if (from_day && to_day && *from_day > *to_day) return fail(_("--from is after --to"));

    const std::filesystem::path& path = start.path;
    if (std::string why = not_regular_file(path); !why.empty()) return command.refuse(why);
    // The counter keeps only draws within the bounds; read_record_lines hands it each line of the
    // file in turn.
    FrequencyCounter counter(from_day, to_day);
    const ReadResult read =
        read_record_lines(path, [&](const RecordLine& line) { counter.add_line(line); });
    if (read.outcome != ReadOutcome::ok) return command.refuse(read_failure(path, read));
    const NumberFrequency frequency = counter.result();

    // Given bounds win over the counted draws' own days: --from 2024-01-01 alone, with the last
    // counted draw on 2024-06-30, gives "2024-01-01 to 2024-06-30". With neither, the label stays
    // empty.
    const std::optional<int> first = from_day ? from_day : frequency.first_day;
    const std::optional<int> last = to_day ? to_day : frequency.last_day;
    ChartLabels labels;
    if (first && last) {
        labels.range = format_message(_("%s to %s"), iso_day(*first), iso_day(*last));
    } else if (first) {
        labels.range = format_message(_("from %s"), iso_day(*first));
    } else if (last) {
        labels.range = format_message(_("up to %s"), iso_day(*last));
    }
    const std::string svg = render_frequency_svg(frequency, labels);

    // The record file was read in full before anything is written, and write_whole_file leaves an
    // existing chart whole if the write fails.
    if (std::string why = write_whole_file(path_from_utf8(*out_file), svg); !why.empty()) {
        // The translated message has no newline, so one is added for refuse.
        return command.refuse(format_message(_("cannot write %s: %s"), valid_utf8(*out_file), why) +
                              "\n");
    }

    const std::string draws = format_message(
        translate_count("Chart of %s draw", "Chart of %s draws", frequency.draws), frequency.draws);
    if (labels.range.empty()) {
        out << format_message(_("%s, written to %s\n"), draws, valid_utf8(*out_file));
    } else {
        out << format_message(_("%s, %s, written to %s\n"), draws, labels.range,
                              valid_utf8(*out_file));
    }
    if (frequency.duplicate_lines > 0) {
        out << format_message(_("%s lines with a draw number already counted were left out\n"),
                              frequency.duplicate_lines);
    }
    const std::vector<int> most = frequency.most_frequent();
    const std::vector<int> least = frequency.least_frequent();
    auto list = [](const std::vector<int>& numbers) { return join(numbers, ", "); };
    // When most_frequent gives no numbers, the summary line is left out.
    if (!most.empty()) {
        // The expected count goes through a stream, so it gets the stream's default formatting
        // rather than a fixed number of decimals.
        std::ostringstream expected;
        expected << frequency.expected();
        out << format_message(
            _("Most frequent: %s (%s times); least: %s (%s times); expected %s\n"), list(most),
            frequency.counts[most.front()], list(least), frequency.counts[least.front()],
            expected.str());
    }
    return EXIT_DONE;
}

namespace {

std::optional<ConvertFormat> format_named(std::string_view name) {
    // The names are matched exactly and are case sensitive, unlike the file endings below.
    if (name == "csv") return ConvertFormat::csv;
    if (name == "jsonl") return ConvertFormat::jsonl;
    if (name == "sqlite") return ConvertFormat::sqlite;
    return std::nullopt;
}

// The format a file name's ending stands for.
std::optional<ConvertFormat> format_of_name(const std::string& name) {
    auto ends = [&](std::string_view end) {
        // The name must be longer than the ending and the case is ignored, so "DRAWS.CSV" is CSV
        // while ".csv" alone is none.
        return name.size() > end.size() &&
               ascii_iequal(std::string_view(name).substr(name.size() - end.size()), end);
    };
    if (ends(".csv")) return ConvertFormat::csv;
    if (ends(".jsonl")) return ConvertFormat::jsonl;
    if (ends(".sqlite") || ends(".sqlite3") || ends(".db")) return ConvertFormat::sqlite;
    return std::nullopt;
}

// Whether a and b name the same existing file.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    // Any error, such as a target that does not exist yet, counts as not the same file.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

int run_convert_command(const std::vector<std::string>& args,
                        const std::filesystem::path& default_file, std::ostream& out,
                        std::ostream& err, const std::atomic<bool>* stop) {
    static constexpr OptionRule TABLE[] = {
        {"out", 'o', true},  {"format", 'f', true}, {"from", 0, true},    {"to", 0, true},
        {"header", 0, true}, {"bom", 0, false},     {"no-bom", 0, false}, {"crlf", 0, false},
        {"lf", 0, false},    {"force", 0, false},   {"help", 'h', false}, {"version", 0, false}};
    const Command command{"kl8-export convert", out, err};
    const CommandStart start = start_command(command, args, TABLE, convert_help, default_file);
    if (start.done) return *start.done;
    const ParsedOptions& parsed = start.parsed;
    auto fail = [&](const std::string& why) { return command.fail(why); };

    const std::optional<std::string> out_file = parsed.value("out");
    if (!out_file || out_file->empty()) return fail(_("--out OUT is missing"));
    ConvertOptions options;
    // An explicit --format wins over the name, so "--out draws.txt --format csv" is accepted.
    if (const std::optional<std::string> name = parsed.value("format")) {
        const std::optional<ConvertFormat> format = format_named(*name);
        if (!format) {
            return fail(format_message(_("--format %s is not csv, jsonl or sqlite"), *name));
        }
        options.format = *format;
    } else if (const std::optional<ConvertFormat> format = format_of_name(*out_file)) {
        options.format = *format;
    } else {
        return fail(format_message(
            _("--format is missing (the name %s does not end in .csv, .jsonl, .sqlite or .db)"),
            *out_file));
    }
    const bool csv = options.format == ConvertFormat::csv;
    // An option for CSV only is refused for jsonl and sqlite, not ignored.
    for (const char* csv_only : {"header", "bom", "no-bom", "crlf", "lf"}) {
        if (!csv && parsed.has(csv_only)) {
            return fail(format_message(_("--%s is for CSV only"), csv_only));
        }
    }
    if (parsed.has("bom") && parsed.has("no-bom")) return fail(_("--bom and --no-bom both given"));
    if (parsed.has("crlf") && parsed.has("lf")) return fail(_("--crlf and --lf both given"));
    // Both of a pair were refused above, so at most one is given here; with neither,
    // CSV_WINDOWS_DEFAULTS decides.
    options.byte_order_mark = parsed.has("bom") || (CSV_WINDOWS_DEFAULTS && !parsed.has("no-bom"));
    options.crlf = parsed.has("crlf") || (CSV_WINDOWS_DEFAULTS && !parsed.has("lf"));
    // The default header follows translations_active(); --header below overrides it.
    options.header = translations_active() ? HeaderLanguage::chinese : HeaderLanguage::english;
    if (const std::optional<std::string> header = parsed.value("header")) {
        if (*header == "zh") {
            options.header = HeaderLanguage::chinese;
        } else if (*header == "en") {
            options.header = HeaderLanguage::english;
        } else if (*header == "none") {
            options.header = HeaderLanguage::none;
        } else {
            return fail(format_message(_("--header %s is not zh, en or none"), *header));
        }
    }
    const std::optional<std::string> from_text = parsed.value("from");
    const std::optional<std::string> to_text = parsed.value("to");
    if (from_text && !(options.from_day = parse_day_number(*from_text))) {
        return fail(format_message(_("--from %s is not a day"), *from_text));
    }
    if (to_text && !(options.to_day = parse_day_number(*to_text))) {
        return fail(format_message(_("--to %s is not a day"), *to_text));
    }
    if (options.from_day && options.to_day && *options.from_day > *options.to_day) {
        return fail(_("--from is after --to"));
    }

    const std::filesystem::path& path = start.path;
    const std::filesystem::path target = path_from_utf8(*out_file);
    const std::string target_name = valid_utf8(*out_file);
    if (std::string why = not_regular_file(path); !why.empty()) return command.refuse(why);
    // Checked before the existence test, so even with --force the record file is never the output.
    if (same_file(path, target)) {
        return command.refuse(
            format_message(_("--out %s is the record file itself\n"), target_name));
    }
    std::error_code ec;
    const std::filesystem::file_status target_status = std::filesystem::status(target, ec);
    if (std::filesystem::exists(target_status)) {
        // A folder or device at the target is refused whatever the format.
        if (!std::filesystem::is_regular_file(target_status)) {
            return command.refuse(
                format_message(_("cannot write %s: not a regular file\n"), target_name));
        }
        // An SQLite database is added to, so it may exist; a CSV or JSON Lines file is replaced,
        // so that needs --force.
        if (options.format != ConvertFormat::sqlite && !parsed.has("force")) {
            return command.refuse(
                format_message(_("%s exists already; --force replaces it\n"), target_name));
        }
    }

    // stop lets the conversion end early, which comes back as the stopped outcome.
    options.stop = stop;
    const ConvertResult result = convert_record_file(path, target, options);
    // A stop returns EXIT_INTERRUPTED rather than EXIT_REFUSED, and no count is printed.
    if (result.outcome == ConvertOutcome::stopped) {
        err << command.name << ": "
            << format_message(_("stopped before the end; %s was left as it was\n"), target_name);
        return EXIT_INTERRUPTED;
    }
    if (result.outcome == ConvertOutcome::cannot_read) {
        return command.refuse(format_message(_("cannot read %s: %s\n"),
                                             valid_utf8(path_to_utf8(path)), result.message));
    }
    if (result.outcome == ConvertOutcome::cannot_write) {
        return command.refuse(
            format_message(_("cannot write %s: %s"), target_name, valid_utf8(result.message)) +
            "\n");
    }
    // SQLite reports both draws added and draws already held; the other formats report the draws
    // written.
    if (options.format == ConvertFormat::sqlite) {
        out << format_message(
            translate_count("added %s draw (%s already held) to %s\n",
                            "added %s draws (%s already held) to %s\n", result.added),
            result.added, result.held, target_name);
    } else {
        out << format_message(
            translate_count("%s draw written to %s\n", "%s draws written to %s\n", result.draws),
            result.draws, target_name);
    }
    if (result.repeated > 0) {
        out << format_message(
            translate_count("%s line repeats a draw number held on a later line: the later "
                            "line was kept\n",
                            "%s lines repeat draw numbers held on later lines: the later lines "
                            "were kept\n",
                            result.repeated),
            result.repeated);
    }
    if (result.corrections > 0) {
        std::string numbers;
        // Lists the named draw numbers joined by ", ", and ", ..." follows when there are more
        // corrections than names.
        for (std::int64_t n : result.named_corrections) {
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
        }
        if (result.corrections > static_cast<std::int64_t>(result.named_corrections.size())) {
            numbers += ", ...";
        }
        err << command.name << ": "
            << format_message(
                   translate_count("%s draw stands with different numbers on its lines (a "
                                   "correction, or merged files): the later line was kept: %s\n",
                                   "%s draws stand with different numbers on their lines "
                                   "(corrections, or merged files): the later lines were kept: "
                                   "%s\n",
                                   result.corrections),
                   result.corrections, numbers);
    }
    // With no bad lines, corrections alone still give EXIT_PROBLEMS, as the help's exit status 1
    // says.
    if (result.bad_lines == 0) return result.corrections > 0 ? EXIT_PROBLEMS : EXIT_DONE;
    err << command.name << ": "
        << format_message(
               translate_count("%s line is not a draw and was left out:\n",
                               "%s lines are not draws and were left out:\n", result.bad_lines),
               result.bad_lines);
    for (const BadLine& bad : result.named) {
        err << "  "
            << format_message(_("line %s: %s"), bad.line,
                              rule_break_message_translated(bad.problem));
        // A broken rule that carries the offending value shows it quoted, through display_bytes.
        if (!bad.problem.value.empty()) err << ": \"" << display_bytes(bad.problem.value) << "\"";
        err << "\n";
    }
    // For example, 25 bad lines with 20 named end in "... and 5 more".
    if (result.bad_lines > static_cast<std::int64_t>(result.named.size())) {
        err << format_message(_("  ... and %s more\n"),
                              result.bad_lines - static_cast<std::int64_t>(result.named.size()));
    }
    return EXIT_PROBLEMS;
}

}  // namespace kl8
