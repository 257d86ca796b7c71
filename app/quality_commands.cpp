/*
 * Runs the check and chart subcommands on a record file, writing reports to out and errors with
 * usage to err. The file is the caller's default unless one file argument names another. check
 * reads the file through check_record_file and prints its report as text or JSON. chart feeds each
 * record line to a FrequencyCounter given the optional day range and renders the counts as SVG. It
 * writes that file whole through a temporary file and a rename, then prints a summary of the draws
 * and the most and least frequent numbers.
 */
#include "app/quality_commands.h"

#include <fstream>
#include <optional>

#include "app/cli_options.h"
#include "foundation/codepage.h"
#include "foundation/datetime.h"
#include "foundation/file_path.h"
#include "quality/check_report.h"
#include "quality/frequency_chart.h"
#include "quality/record_check.h"
#include "quality/report_text.h"

namespace kl8 {
namespace {

// Exit codes of both commands: 0 for success or help, 1 when check finds problems, and 2 for bad
// arguments or a file that cannot be read or written.
constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_PROBLEMS = 1;
constexpr int EXIT_FAILED = 2;

constexpr const char* CHECK_USAGE = "usage: kl8-export check [FILE] [--json]\n";
constexpr const char* CHART_USAGE =
    "usage: kl8-export chart [FILE] --out FILE.svg [--from DAY] [--to DAY]\n";

// A lone "-" is not an option, so both commands take it as a file name.
bool is_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

std::string read_failure(const std::filesystem::path& file, const ReadResult& read) {
    return "cannot read " + valid_utf8(path_to_utf8(file)) + ": " + read.message + "\n";
}

std::optional<int> parse_day_number(const std::string& utf8) {
    const std::optional<DateTime> day = parse_day(utf8);
    if (!day) return std::nullopt;
    return day_number(*day);
}

// The name must be longer than its suffix, and the case of ASCII letters is ignored. "Chart.SVG"
// passes, while ".svg" alone and "chart.svgz" do not.
bool ends_with_svg(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".svg";
}

// Writes bytes to a temporary file beside target and renames it over target, so that target
// is either the old file or the whole new one. Empty on success, else the cause.
std::string write_whole_file(const std::filesystem::path& target, const std::string& bytes) {
    std::filesystem::path temporary = target;
    temporary += ".part";
    // Cleared so that a leftover errno from earlier calls is not reported as the cause. When the
    // stream sets none, a fixed text is given instead.
    errno = 0;
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return errno != 0 ? std::generic_category().message(errno) : "it cannot be created";
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    std::error_code ec;
    // Checked after close, so a failure while flushing counts as well as one in write. The partial
    // temporary file is then removed.
    if (!file) {
        const std::string why =
            errno != 0 ? std::generic_category().message(errno) : "the write failed";
        std::filesystem::remove(temporary, ec);
        return why;
    }
    // Replaces target in one step. If that fails, the temporary file is removed and the rename's
    // error is returned, not the removal's.
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return ec.message();
    }
    return {};
}

}  // namespace

int run_check_command(const std::vector<std::string>& args,
                      const std::filesystem::path& default_file, std::ostream& out,
                      std::ostream& err) {
    bool json = false;
    std::optional<std::filesystem::path> file;
    // Arguments are read in order and the first that decides wins: "--help" after an unknown
    // option still fails, while before one it prints usage.
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            out << CHECK_USAGE;
            return EXIT_CLEAN;
        } else if (is_option(arg)) {
            err << "kl8-export check: unknown option " << valid_utf8(arg) << "\n" << CHECK_USAGE;
            return EXIT_FAILED;
        } else if (file) {
            err << "kl8-export check: more than one file given\n" << CHECK_USAGE;
            return EXIT_FAILED;
        } else {
            file = path_from_utf8(arg);
        }
    }
    const std::filesystem::path path = file.value_or(default_file);
    // Today and tomorrow are still drawing: a fresh export's short today is no fault.
    const CheckResult result = check_record_file(path, day_number(now_datetime()));
    if (result.read.outcome != ReadOutcome::ok) {
        err << "kl8-export check: " << read_failure(path, result.read);
        return EXIT_FAILED;
    }
    const std::string label = path_to_utf8(path);
    out << (json ? format_check_json(result.report, label)
                 : format_check_text(result.report, label));
    // Exit 1 when the report counts any problem, even though the file was read.
    return result.report.problem_count() == 0 ? EXIT_CLEAN : EXIT_PROBLEMS;
}

int run_chart_command(const std::vector<std::string>& args,
                      const std::filesystem::path& default_file, std::ostream& out,
                      std::ostream& err) {
    std::optional<std::filesystem::path> file;
    std::optional<std::string> out_file;
    std::optional<std::string> from_text;
    std::optional<std::string> to_text;
    auto fail = [&](const std::string& why) {
        err << "kl8-export chart: " << valid_utf8(why) << "\n" << CHART_USAGE;
        return EXIT_FAILED;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << CHART_USAGE;
            return EXIT_CLEAN;
        }
        std::optional<std::string>* target = nullptr;
        std::string name = arg;
        std::optional<std::string> value;
        // The "=" form is split only for arguments that look like options. "--from=2024-01-01"
        // gives a name and a value, while a file name holding "=" stays whole, and an unknown
        // "--x=1" is reported whole.
        if (const std::size_t eq = arg.find('='); is_option(arg) && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name == "--out") {
            target = &out_file;
        } else if (name == "--from") {
            target = &from_text;
        } else if (name == "--to") {
            target = &to_text;
        } else if (is_option(arg)) {
            return fail("unknown option " + arg);
        } else if (file) {
            return fail("more than one file given");
        } else {
            file = path_from_utf8(arg);
            continue;
        }
        // Without "=", the next argument is the value, whatever it looks like, and a missing one
        // is an error.
        if (!value) {
            if (i + 1 >= args.size()) return fail(name + " needs a value");
            value = args[++i];
        }
        // Checked after the value is taken, so "--to A --to B" fails on the second.
        if (target->has_value()) return fail(name + " given twice");
        *target = *value;
    }
    // "--out=" gives an empty name, which is refused here like a missing --out.
    if (!out_file || out_file->empty()) return fail("--out FILE.svg is missing");
    if (!ends_with_svg(*out_file)) {
        // The chart is written in place of that file: a slip such as --out 彩票信息.txt must
        // not replace the record file with a picture.
        return fail("--out " + *out_file + " does not end in .svg");
    }
    std::optional<int> from_day;
    std::optional<int> to_day;
    if (from_text && !(from_day = parse_day_number(*from_text))) {
        return fail("--from " + *from_text + " is not a day");
    }
    if (to_text && !(to_day = parse_day_number(*to_text))) {
        return fail("--to " + *to_text + " is not a day");
    }
    // Equal days are allowed, giving a one-day range.
    if (from_day && to_day && *from_day > *to_day) return fail("--from is after --to");

    const std::filesystem::path path = file.value_or(default_file);
    // The counter gets the day limits, and read_record_lines hands it each line it reads.
    FrequencyCounter counter(from_day, to_day);
    const ReadResult read =
        read_record_lines(path, [&](const RecordLine& line) { counter.add_line(line); });
    if (read.outcome != ReadOutcome::ok) {
        err << "kl8-export chart: " << read_failure(path, read);
        return EXIT_FAILED;
    }
    const NumberFrequency frequency = counter.result();

    // The label uses the given days, falling back to the first and last day the counter saw. With
    // neither, it stays empty and the summary leaves the range out.
    const std::optional<int> first = from_day ? from_day : frequency.first_day;
    const std::optional<int> last = to_day ? to_day : frequency.last_day;
    ChartLabels labels;
    if (first && last) {
        labels.range = iso_day(*first) + " to " + iso_day(*last);
    } else if (first) {
        labels.range = "from " + iso_day(*first);
    } else if (last) {
        labels.range = "up to " + iso_day(*last);
    }
    const std::string svg = render_frequency_svg(frequency, labels);

    // Written only after the whole SVG is built, so a failing write leaves any old file of that
    // name as it was.
    if (std::string why = write_whole_file(path_from_utf8(*out_file), svg); !why.empty()) {
        err << "kl8-export chart: cannot write " << valid_utf8(*out_file) << ": " << why << "\n";
        return EXIT_FAILED;
    }

    out << "Chart of " << frequency.draws << (frequency.draws == 1 ? " draw" : " draws");
    if (!labels.range.empty()) out << ", " << labels.range;
    out << ", written to " << valid_utf8(*out_file) << "\n";
    if (frequency.duplicate_lines > 0) {
        out << frequency.duplicate_lines
            << " lines with a draw number already counted were left out\n";
    }
    const std::vector<int> most = frequency.most_frequent();
    const std::vector<int> least = frequency.least_frequent();
    auto list = [&](const std::vector<int>& numbers) {
        std::string s;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            s += (i ? ", " : "") + std::to_string(numbers[i]);
        }
        return s;
    };
    // When most_frequent returns nothing, the counts line is left out.
    if (!most.empty()) {
        out << "Most frequent: " << list(most) << " (" << frequency.counts[most.front()]
            << " times); least: " << list(least) << " (" << frequency.counts[least.front()]
            << " times); expected " << frequency.expected() << "\n";
    }
    return EXIT_CLEAN;
}

}  // namespace kl8
