#include "quality/draw_convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <system_error>

#include "foundation/file_path.h"
#include "quality/draw_database.h"
#include "quality/report_text.h"

namespace kl8 {
namespace {

constexpr std::size_t OUTPUT_BLOCK_BYTES = 1 << 20;

// The Chinese header of the CSV, UTF-8.
const std::array<const char*, DRAW_COLUMNS>& chinese_column_names() {
    static const std::array<const char*, DRAW_COLUMNS> names = {
        "期号",   "日期",   "时间",   "附加号", "号码1",  "号码2",  "号码3",  "号码4",
        "号码5",  "号码6",  "号码7",  "号码8",  "号码9",  "号码10", "号码11", "号码12",
        "号码13", "号码14", "号码15", "号码16", "号码17", "号码18", "号码19", "号码20"};
    return names;
}

void append_number(std::string& out, std::int64_t value) {
    char digits[24];
    int n = 0;
    std::uint64_t v = static_cast<std::uint64_t>(value < 0 ? -value : value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0) out += '-';
    while (n > 0) out += digits[--n];
}

// "YYYY-MM-DD" of a day, kept for the next lines (one day has hundreds of draws).
class DayText {
   public:
    std::string_view of(int day) {
        if (!has_ || day != day_) {
            text_ = iso_day(day);
            day_ = day;
            has_ = true;
        }
        return text_;
    }

   private:
    std::string text_;
    int day_ = 0;
    bool has_ = false;
};

// A file written through a buffer of OUTPUT_BLOCK_BYTES; the first failure is kept.
class BufferedFile {
   public:
    std::string open(const std::filesystem::path& path) {
        errno = 0;
        file_ = open_stdio_file(path, "wb");
        if (!file_) return errno != 0 ? std::generic_category().message(errno) : "cannot create";
        buffer_.reserve(OUTPUT_BLOCK_BYTES + 4096);
        return {};
    }
    std::string& buffer() { return buffer_; }
    void maybe_flush() {
        if (buffer_.size() >= OUTPUT_BLOCK_BYTES) flush();
    }
    // Writes what is left and closes the file; empty on success, else why.
    std::string close() {
        flush();
        errno = 0;
        if (std::fclose(file_.release()) != 0 && error_.empty()) error_ = system_error();
        return error_;
    }

   private:
    static std::string system_error() {
        return errno != 0 ? std::generic_category().message(errno) : "the write failed";
    }
    void flush() {
        if (buffer_.empty() || !error_.empty()) {
            buffer_.clear();
            return;
        }
        errno = 0;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size()) {
            error_ = system_error();
        }
        buffer_.clear();
    }
    StdioFile file_;
    std::string buffer_;
    std::string error_;
};

void append_csv_row(std::string& out, const DrawRow& row, std::string_view date,
                    const char* line_end) {
    append_number(out, row.draw_number);
    out += ',';
    out += date;
    out += ',';
    out.append(row.time, 5);
    out += ',';
    append_number(out, row.extra_number);
    for (std::uint8_t n : row.numbers) {
        out += ',';
        append_number(out, n);
    }
    out += line_end;
}

void append_json_row(std::string& out, const DrawRow& row, std::string_view date) {
    const auto& names = draw_column_names();
    out += "{\"draw_number\":";
    append_number(out, row.draw_number);
    out += ",\"date\":\"";
    out += date;
    out += "\",\"time\":\"";
    out.append(row.time, 5);
    out += "\",\"extra_number\":";
    append_number(out, row.extra_number);
    for (int i = 0; i < DRAWN_NUMBERS; ++i) {
        out += ",\"";
        out += names[4 + i];
        out += "\":";
        append_number(out, row.numbers[i]);
    }
    out += "}\n";
}

// Reads the record file's lines as draws, once: on_draw(row, line number) for each draw
// within the days, in file order. Bad lines and skipped ones are counted in result when count
// is set. Lines after max_lines (when given) are not read: an export may be appending. Sets
// whole_lines to the number of the last line read that ends in its LF.
template <typename OnDraw>
ReadResult read_file_draws(const std::filesystem::path& input, const ConvertOptions& options,
                           ConvertResult& result, bool count, std::optional<std::int64_t> max_lines,
                           std::int64_t& whole_lines, OnDraw on_draw) {
    RowChecker checker;
    RowCheck check;
    DrawRow row;
    auto within = [&](int day) {
        return (!options.from_day || day >= *options.from_day) &&
               (!options.to_day || day <= *options.to_day);
    };
    auto bad = [&](std::int64_t line, RowProblem problem) {
        if (!count) return;
        ++result.bad_lines;
        if (result.named.size() < MAX_NAMED_BAD_LINES) {
            result.named.push_back({line, std::move(problem)});
        }
    };
    return read_record_lines(input, options.stop, [&](const RecordLine& line) {
        if (max_lines && line.number > *max_lines) return;
        if (line.end != LineEnd::none) whole_lines = line.number;
        if (line.cut) {
            bad(line.number, row_problem(RowRule::line_length));
            return;
        }
        checker.check(line.content, check);
        const bool dated = check.day.has_value();
        if (dated && !within(*check.day)) {
            if (count) ++result.skipped;
            return;
        }
        if (!check.ok()) {
            bad(line.number, check.problems.front());
            return;
        }
        if (line.end == LineEnd::none) {
            // The last line without its LF may be one an export is still writing: "...,7" of
            // "...,78" would pass every rule with a wrong last number.
            bad(line.number, row_problem(RowRule::line_end));
            return;
        }
        std::copy(std::begin(check.time), std::end(check.time), std::begin(row.time));
        row.draw_number = *check.draw_number;
        row.day = *check.day;
        row.extra_number = check.extra_number;
        row.numbers = check.numbers;
        on_draw(row, line.number);
    });
}

// Whether a signal asked the conversion to stop (the reader then ended early).
bool stopped(const ConvertOptions& options) {
    return options.stop != nullptr && options.stop->load();
}

bool same_numbers(const DrawRow& a, const DrawRow& b) {
    return a.extra_number == b.extra_number && a.numbers == b.numbers;
}

// Reads the record file's draws in draw-number order, one row per draw number: on_draw for
// each within the days. The file is in order but for a day mended after later ones: a first
// pass keeps only the lines that stand after a higher draw number (out of order), a second
// one hands the others over, each out-of-order line merged in at its place. Of a draw number
// on more than one line the later line is kept (a correction comes later); the counts go to
// result.
template <typename OnDraw>
void read_draws(const std::filesystem::path& input, const ConvertOptions& options,
                ConvertResult& result, OnDraw on_draw) {
    struct Late {
        DrawRow row;
    };
    std::vector<Late> late;
    std::optional<std::int64_t> highest;
    std::int64_t whole_lines = 0;
    const ReadResult first = read_file_draws(input, options, result, true, std::nullopt,
                                             whole_lines, [&](const DrawRow& row, std::int64_t) {
                                                 if (!highest || row.draw_number > *highest) {
                                                     highest = row.draw_number;
                                                 } else {
                                                     late.push_back({row});
                                                 }
                                             });
    result.lines = first.lines;
    if (first.outcome != ReadOutcome::ok) {
        result.outcome = ConvertOutcome::cannot_read;
        result.message = first.message;
        return;
    }
    if (stopped(options)) {
        result.outcome = ConvertOutcome::stopped;
        return;
    }
    // By draw number, and within one by line: the last of each is the one kept.
    std::stable_sort(late.begin(), late.end(), [](const Late& a, const Late& b) {
        return a.row.draw_number < b.row.draw_number;
    });
    // Hands over one draw number: late[from, to) (its late lines, in file order) and the line
    // in order before them, if any; the last of them is kept.
    auto hand_over = [&](std::size_t from, std::size_t to, const DrawRow* in_order) {
        const DrawRow& kept = to > from ? late[to - 1].row : *in_order;
        const std::int64_t lines = static_cast<std::int64_t>(to - from) + (in_order ? 1 : 0);
        if (lines > 1) {
            result.repeated += lines - 1;
            bool differs = in_order && !same_numbers(*in_order, kept);
            for (std::size_t k = from; k < to; ++k) differs |= !same_numbers(late[k].row, kept);
            if (differs) {
                ++result.corrections;
                if (result.named_corrections.size() < MAX_NAMED_BAD_LINES) {
                    result.named_corrections.push_back(kept.draw_number);
                }
            }
        }
        ++result.draws;
        on_draw(kept);
    };
    std::size_t next = 0;  // the first late line not handed over
    // Hands over the late draw numbers below `below` (all of them without it).
    auto late_below = [&](std::optional<std::int64_t> below) {
        while (next < late.size() && (!below || late[next].row.draw_number < *below)) {
            std::size_t end = next + 1;
            while (end < late.size() && late[end].row.draw_number == late[next].row.draw_number) {
                ++end;
            }
            hand_over(next, end, nullptr);
            next = end;
        }
    };
    std::optional<std::int64_t> top;
    // The lines the first pass read whole: a last line an export was still writing then is
    // left out now too.
    std::int64_t whole_again = 0;
    const ReadResult second = read_file_draws(
        input, options, result, false, whole_lines, whole_again,
        [&](const DrawRow& row, std::int64_t) {
            // The lines out of order were kept by the first pass.
            if (top && row.draw_number <= *top) return;
            top = row.draw_number;
            late_below(row.draw_number);
            std::size_t end = next;
            while (end < late.size() && late[end].row.draw_number == row.draw_number) ++end;
            hand_over(next, end, &row);
            next = end;
        });
    if (second.outcome != ReadOutcome::ok) {
        result.outcome = ConvertOutcome::cannot_read;
        result.message = second.message;
        return;
    }
    if (stopped(options)) {
        result.outcome = ConvertOutcome::stopped;
        return;
    }
    late_below(std::nullopt);
}

ConvertResult convert_to_text(const std::filesystem::path& input,
                              const std::filesystem::path& output, const ConvertOptions& options) {
    ConvertResult result;
    // A name of this run's own: two converts into the same file each write their own part and
    // the last rename wins whole, instead of both writing into one part.
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x%08x.part", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    std::filesystem::path temporary = output;
    temporary += suffix;
    BufferedFile file;
    if (std::string why = file.open(temporary); !why.empty()) {
        result.outcome = ConvertOutcome::cannot_write;
        result.message = why;
        return result;
    }
    std::string& out = file.buffer();
    const bool csv = options.format == ConvertFormat::csv;
    const char* line_end = options.crlf ? "\r\n" : "\n";
    if (csv && options.byte_order_mark) out += "\xEF\xBB\xBF";
    if (csv && options.header != HeaderLanguage::none) {
        const auto& names = options.header == HeaderLanguage::chinese ? chinese_column_names()
                                                                      : draw_column_names();
        for (int i = 0; i < DRAW_COLUMNS; ++i) {
            if (i > 0) out += ',';
            out += names[i];
        }
        out += line_end;
    }
    DayText day_text;
    read_draws(input, options, result, [&](const DrawRow& row) {
        const std::string_view date = day_text.of(row.day);
        if (csv) {
            append_csv_row(out, row, date, line_end);
        } else {
            append_json_row(out, row, date);
        }
        file.maybe_flush();
    });
    const std::string written = file.close();
    std::error_code ec;
    if (result.outcome == ConvertOutcome::ok && !written.empty()) {
        result.outcome = ConvertOutcome::cannot_write;
        result.message = written;
    }
    if (result.outcome == ConvertOutcome::ok) {
        std::filesystem::rename(temporary, output, ec);
        if (ec) {
            result.outcome = ConvertOutcome::cannot_write;
            result.message = ec.message();
        }
    }
    if (result.outcome != ConvertOutcome::ok) std::filesystem::remove(temporary, ec);
    return result;
}

// Fills result from a conversion into the database at output.
void write_database(const std::filesystem::path& input, const std::filesystem::path& output,
                    const ConvertOptions& options, ConvertResult& result) {
    DrawDatabase database;
    auto cannot_write = [&](std::string why) {
        result.outcome = ConvertOutcome::cannot_write;
        result.message = std::move(why);
    };
    if (std::string why = database.open(output); !why.empty()) {
        cannot_write(why);
        return;
    }
    DayText day_text;
    std::string failure;
    read_draws(input, options, result, [&](const DrawRow& row) {
        if (!failure.empty()) return;
        bool added = false;
        failure = database.add(row, day_text.of(row.day), added);
        ++(added ? result.added : result.held);
    });
    if (result.outcome != ConvertOutcome::ok) return;
    if (!failure.empty()) {
        cannot_write(failure);
    } else if (std::string why = database.commit(); !why.empty()) {
        cannot_write(why);
    }
}

ConvertResult convert_to_database(const std::filesystem::path& input,
                                  const std::filesystem::path& output,
                                  const ConvertOptions& options) {
    ConvertResult result;
    // A record file that cannot be opened is found out before the database is made.
    errno = 0;
    if (!open_stdio_file(input, "rb")) {
        result.outcome = ConvertOutcome::cannot_read;
        result.message = std::strerror(errno != 0 ? errno : EIO);
        return result;
    }
    std::error_code ec;
    const bool existed = std::filesystem::exists(output, ec);
    write_database(input, output, options, result);  // the database is closed on return
    if (result.outcome != ConvertOutcome::ok) {
        result.added = result.held = 0;
        // A database this run made and could not fill is no database: not left behind.
        if (!existed) {
            std::filesystem::remove(output, ec);
            std::filesystem::path journal = output;
            journal += "-journal";
            std::filesystem::remove(journal, ec);
        }
    }
    return result;
}

}  // namespace

const std::array<const char*, DRAW_COLUMNS>& draw_column_names() {
    static const std::array<const char*, DRAW_COLUMNS> names = {
        "draw_number", "date", "time", "extra_number", "n1",  "n2",  "n3",  "n4",
        "n5",          "n6",   "n7",   "n8",           "n9",  "n10", "n11", "n12",
        "n13",         "n14",  "n15",  "n16",          "n17", "n18", "n19", "n20"};
    return names;
}

ConvertResult convert_record_file(const std::filesystem::path& input,
                                  const std::filesystem::path& output,
                                  const ConvertOptions& options) {
    return options.format == ConvertFormat::sqlite ? convert_to_database(input, output, options)
                                                   : convert_to_text(input, output, options);
}

}  // namespace kl8
