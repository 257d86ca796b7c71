// The convert command in process: its arguments, the lines it leaves out, the CSV's byte order
// mark and line ends, never a half-written output, and the database's additions. The round
// trip through Python's readers is convert_round_trip.sh.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "cli/quality_commands.h"
#include "quality/draw_convert.h"
#include "tests/support/child_process.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

// The fixture's history starts on this day. SetUp builds three days of three draws from it, so the
// tests expect nine draws in all, and the first draw number, 100001, opens a CSV written without a
// header.
const DateTime JAN_1 = make_datetime(2024, 1, 1);

// One run of the command: its exit code and the exact text it wrote to standard output and
// standard error.
struct CommandRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the command in this process with string streams in place of the console, so the tests can
// compare the printed text exactly. `record` is the file converted when `args` names no record
// file.
CommandRun convert(const std::vector<std::string>& args, const std::filesystem::path& record) {
    std::ostringstream out, err;
    const int code = run_convert_command(args, record, out, err);
    return {code, out.str(), err.str()};
}

// Counts occurrences of `part`, moving one byte past each match. For example,
// count_of("a\r\nb\r\n", "\n") is 2, and count_of(text, "\r\n") counts only CR LF pairs.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Each test gets a fresh temporary folder holding record.txt, which has the nine fixture rows in
// the record format.
class ConvertCommandTest : public ::testing::Test {
   protected:
    void SetUp() override {
        // Three days of three draws each. The database test relies on this split: the first day
        // adds 3 and the other two add 6.
        rows_ = test::history_rows(JAN_1, {3, 3, 3});
        record_ = test::file_with(dir_ / "record.txt", test::record_text_of(rows_));
    }
    // A path inside the test's folder, as a string the command can take as an argument.
    std::string out(const char* name) const { return (dir_ / name).string(); }
    // The names of temporary files (a ".part" in the name) left in the folder.
    std::string parts_left() const {
        // Names are joined with a trailing space. An empty result means no temporary file was
        // left, and a failed comparison with "" prints the names that were found.
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".part") != std::string::npos) names += name + " ";
        }
        return names;
    }
    test::TempDir dir_;
    std::vector<test::Row> rows_;
    std::filesystem::path record_;
};

// Each case is an argument list, the expected exit code (0 written, 2 refused) and the file that
// must exist afterwards. A refused run must print nothing on standard output and leave no output
// and no temporary file.
TEST_F(ConvertCommandTest, Arguments) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string written;  // the file that exists afterwards; empty for none
        const char* why;
    };
    const std::string csv = out("d.csv");
    const std::string record = record_.string();
    // "2024/1/2" shows that slashes and one-digit months and days are accepted as a day. The
    // record-file case passes --force and still expects exit 2; the file it names exists only
    // because it is the record itself, which the end of the test checks byte for byte.
    const Case cases[] = {
        {{"--out", csv}, 0, csv, "the default file, the format by the name"},
        {{record, "-o", out("d.jsonl")}, 0, out("d.jsonl"), "JSON Lines by the name"},
        {{record, "-o", out("d.sqlite3")}, 0, out("d.sqlite3"), "SQLite by the name"},
        {{record, "-o", out("d.txt"), "-f", "jsonl"}, 0, out("d.txt"), "--format names it"},
        {{record, "--out", out("D.CSV")}, 0, out("D.CSV"), "the ending in capitals"},
        {{record, "--out", csv, "--from", "2024-01-02", "--to", "2024/1/2"}, 0, csv, "days"},
        {{record}, 2, "", "--out missing"},
        {{record, "--out", out("d.txt")}, 2, "", "no format and an unknown ending"},
        {{record, "--out", csv, "--format", "xlsx"}, 2, "", "an unknown format"},
        {{record, "--out", csv, "--header", "fr"}, 2, "", "an unknown header language"},
        {{record, "--out", out("d.jsonl"), "--bom"}, 2, "", "--bom is for CSV"},
        {{record, "--out", out("d.db"), "--crlf"}, 2, "", "--crlf is for CSV"},
        {{record, "--out", out("d.db"), "--header", "en"}, 2, "", "--header is for CSV"},
        {{record, "--out", csv, "--crlf", "--lf"}, 2, "", "--crlf and --lf"},
        {{record, "--out", csv, "--bom", "--no-bom"}, 2, "", "--bom and --no-bom"},
        {{record, "--out", csv, "--from", "2024-01-03", "--to", "2024-01-02"}, 2, "", "from>to"},
        {{record, "--out", csv, "--to", "tomorrow"}, 2, "", "a day that is not a date"},
        {{record, "--out", csv, "--from", "2024-01-019"}, 2, "", "a digit after the day"},
        {{record, "--out", csv, "--to", "2024/1/2/1"}, 2, "", "a field after the day"},
        {{record, record, "--out", csv}, 2, "", "two files"},
        {{out("missing.txt"), "--out", csv}, 2, "", "a missing record file"},
        {{out("missing.txt"), "--out", out("d.db")}, 2, "", "a missing record file, SQLite"},
        {{dir_.path().string(), "--out", csv}, 2, "", "a folder as the record file"},
        {{record, "--out", out("no-such-folder/d.csv")}, 2, "", "an output that cannot be made"},
        {{record, "--out", record, "--format", "csv", "--force"}, 2, record, "the record file"},
        {{record, "--out", dir_.path().string(), "--format", "csv"}, 2, "", "a folder as OUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Every output name the cases use is removed before each run. Otherwise a file made by an
        // earlier case would satisfy, or spoil, the checks of this one.
        const char* names[] = {"d.csv", "d.jsonl", "d.sqlite3", "d.txt", "D.CSV", "d.db"};
        for (const char* name : names) std::filesystem::remove(dir_ / name);
        const CommandRun r = convert(c.args, record_);
        EXPECT_EQ(r.code, c.code) << r.err;
        // Success and failure are told apart by the streams too: exit 0 leaves standard error
        // empty and says something on standard output; any other code does the reverse.
        EXPECT_EQ(r.err.empty(), c.code == 0) << r.err;
        EXPECT_EQ(r.out.empty(), c.code != 0) << r.out;
        if (!c.written.empty()) {
            EXPECT_TRUE(std::filesystem::exists(c.written));
        }
        if (c.code != 0) {
            // Nothing made under any name, not even an empty database or a temporary file.
            for (const char* name : names) EXPECT_FALSE(std::filesystem::exists(dir_ / name));
            // A temporary ".part" file must not survive a refusal either, not only the named
            // outputs.
            EXPECT_EQ(parts_left(), "");
        }
    }
    // The record file was refused as the output: it is as it was.
    EXPECT_EQ(test::read_file(record_), test::record_text_of(rows_));
}

// Appends malformed lines after the nine fixture rows and checks three things: each one is named
// on standard error with its line number and reason, the draws among the lines are still written,
// and the exit code is 1.
TEST_F(ConvertCommandTest, LinesThatAreNotDrawsAreNamedAndLeftOut) {
    const std::string good = test::row_line(test::make_row(500, JAN_1, 0));
    // Skips field-1 commas to find the start of a 1-based field. For the last field find returns
    // npos, and substr then takes everything to the end of the line.
    auto field_of = [](const std::string& line, int field) {
        std::size_t start = 0;
        for (int i = 1; i < field; ++i) start = line.find(',', start) + 1;
        return line.substr(start, line.find(',', start) - start);
    };
    // good with field `field` (from 1) replaced.
    auto with_field = [&](int field, const std::string& value) {
        std::string line = good;
        std::size_t start = 0;
        for (int i = 1; i < field; ++i) start = line.find(',', start) + 1;
        const std::size_t end = line.find(',', start);
        return line.replace(start, end == std::string::npos ? end : end - start, value);
    };
    // Everything from the comma that ends field 2, that is ",<field 3>,<field 4>,...". The
    // zero-byte case below drops field 3 from it again by cutting at the next comma.
    const std::string numbers = good.substr(good.find(',', good.find(',') + 1));
    struct Case {
        std::string line;   // without its CR LF
        std::string named;  // what err says about it; empty when it is a draw
        const char* why;
    };
    // The seconds case replaces the first three characters ("500") with "499", so it is a
    // different draw from the leading-zeros case, which keeps 500. Two valid lines with one draw
    // number would collapse into one row and change the count.
    const Case cases[] = {
        {good.substr(0, good.rfind(',')), "has 22 fields, not 23", "a field short"},
        {good + ",01", "has 24 fields, not 23", "a field too many"},
        {"", "has 1 field, not 23", "an empty line"},
        {with_field(1, "12a"), "field 1 is not a draw number", "a draw number with a letter"},
        {with_field(2, "2024-13-01 09:05"), "field 2 is not a draw time", "no such month"},
        {with_field(2, "2024-01-01"), "field 2 is not a draw time", "no time of day"},
        {with_field(2, "2024-01-01 24:00"), "field 2 is not a draw time", "hour 24"},
        {with_field(2, "2024-01-01 9:5"), "field 2 is not a draw time", "a one-digit minute"},
        {with_field(3, "0"), "field 3 is not a number from 1 to 80", "extra number 0"},
        {with_field(3, "81"), "field 3 is not a number from 1 to 80", "extra number 81"},
        {with_field(9, "x"), "field 9 is not a number from 1 to 80", "a drawn number x"},
        {with_field(23, field_of(good, 4)), "field 23 repeats the number of field 4",
         "a repeated number"},
        {std::string("500,2024-01-01 09:05,7") + '\0' + numbers.substr(numbers.find(',', 1)),
         "field 3 is not a number from 1 to 80", "a zero byte"},
        {"499" + with_field(2, "2024-01-01 9:05:30").substr(3), "",
         "seconds and a one-digit hour are a draw (another draw number: one row a number)"},
        {with_field(3, "007"), "", "leading zeros are a draw"},
    };
    std::string text = test::record_text_of(rows_);
    const std::int64_t first_line = static_cast<std::int64_t>(rows_.size()) + 1;
    // Every case ends in CR LF, so only its content, and not its line end, decides whether it is a
    // draw.
    for (const Case& c : cases) text += c.line + "\r\n";
    // A draw ending in LF alone is still a draw; the last line without its LF is not (an
    // export may be writing it: its last number may be cut short).
    text += test::row_line(test::make_row(600, JAN_1, 1)) + "\n";
    text += test::row_line(test::make_row(601, JAN_1, 2));
    const auto record = test::file_with(dir_ / "bad.txt", text);

    // Thirteen cases are named, plus the unended last line, so bad is 14. Then draws = 9 + 15 + 2
    // - 14 = 12: the nine fixture rows, the two valid cases and draw 600.
    std::size_t bad = 1;  // the unended last line
    for (const Case& c : cases) bad += c.named.empty() ? 0 : 1;
    const CommandRun r =
        convert({record.string(), "--out", out("d.csv"), "--header", "none"}, record);
    // Exit 1 means some lines were left out but the draws that were read were still written.
    EXPECT_EQ(r.code, 1);
    const std::size_t draws = rows_.size() + std::size(cases) + 2 - bad;
    EXPECT_EQ(r.out, std::to_string(draws) + " draws written to " + out("d.csv") + "\n");
    // rfind at position 0 only matches at the start, so standard error must open with this heading
    // and the count.
    EXPECT_EQ(r.err.rfind("kl8-export convert: " + std::to_string(bad) +
                              " lines are not draws and were left out:\n",
                          0),
              0u)
        << r.err;
    const std::string csv = test::read_file(out("d.csv"));
    EXPECT_EQ(count_of(csv, "\n"), draws);
    std::int64_t line = first_line;
    std::size_t listed = 0;
    // `line` advances for every case, valid or not, to keep the labels in step with the file. Only
    // the first MAX_NAMED_BAD_LINES bad lines are expected by name; valid lines must carry no
    // label at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string label = "  line " + std::to_string(line++) + ": ";
        if (c.named.empty()) {
            EXPECT_EQ(r.err.find(label), std::string::npos) << r.err;
        } else if (++listed <= MAX_NAMED_BAD_LINES) {
            EXPECT_NE(r.err.find(label + c.named), std::string::npos) << r.err;
        }
    }
    // When there are more bad lines than the named limit, a closing line gives the count of the
    // rest, e.g. bad minus the limit.
    if (bad > MAX_NAMED_BAD_LINES) {
        EXPECT_NE(r.err.find("  ... and " + std::to_string(bad - MAX_NAMED_BAD_LINES) + " more\n"),
                  std::string::npos)
            << r.err;
    }
    // The leading zeros of "007" become 7, and the draw time is split into a date column and a
    // time column. The "\n" anchors each match to the start of a row.
    EXPECT_NE(csv.find("\n500,2024-01-01,09:05,7,"), std::string::npos) << "leading zeros";
    EXPECT_NE(csv.find("\n600,2024-01-01,09:10,"), std::string::npos) << "the LF-only line";
    EXPECT_EQ(csv.find("\n601,"), std::string::npos) << "the unended last line";
    // The zero byte is shown, never passed on to a terminal.
    EXPECT_EQ(r.err.find('\0'), std::string::npos);

    // A record file caught in the middle of a write: its last line is named, the rest converted.
    std::string writing = test::record_text_of(rows_);
    // Its last number cut to its first digit: 23 fields that keep every rule.
    const std::string whole = test::row_line(test::make_row(700, JAN_1, 3));
    // With a two-digit last number, dropping one byte leaves a one-digit number that is still in
    // range. That is the case this check needs.
    ASSERT_EQ(whole[whole.size() - 3], ',') << "the last number has two digits";
    writing += whole.substr(0, whole.size() - 1);
    const auto cut = test::file_with(dir_ / "writing.txt", writing);
    // No record file in the arguments, so `cut` is the one converted.
    const CommandRun w = convert({"--out", out("w.jsonl")}, cut);
    EXPECT_EQ(w.code, 1);
    EXPECT_EQ(w.out, "9 draws written to " + out("w.jsonl") + "\n");
    EXPECT_NE(w.err.find("  line 10: does not end in CR LF\n"), std::string::npos) << w.err;
}

// For each combination of options, checks the byte order mark, the header and every line end of
// the CSV. The defaults follow CSV_WINDOWS_DEFAULTS, which sets both the mark and CR LF.
TEST_F(ConvertCommandTest, ByteOrderMarkAndLineEndsPerOption) {
    struct Case {
        std::vector<std::string> options;
        bool bom;
        bool crlf;
        bool header;
        const char* why;
    };
    const bool windows = CSV_WINDOWS_DEFAULTS;
    const Case cases[] = {
        {{}, windows, windows, true, "the platform's defaults"},
        {{"--bom"}, true, windows, true, "--bom"},
        {{"--no-bom"}, false, windows, true, "--no-bom"},
        {{"--crlf"}, windows, true, true, "--crlf"},
        {{"--lf"}, windows, false, true, "--lf"},
        {{"--bom", "--crlf"}, true, true, true, "both"},
        {{"--no-bom", "--lf", "--header", "none"}, false, false, false, "neither, no header"},
        {{"--bom", "--header", "none"}, true, windows, false, "a mark before the first draw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // --force lets each case replace the d.csv written by the case before it.
        std::vector<std::string> args = {"--out", out("d.csv"), "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CommandRun r = convert(args, record_);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string csv = test::read_file(out("d.csv"));
        // The UTF-8 byte order mark is three bytes, so the first row starts after it when the mark
        // is expected.
        const std::string_view body = std::string_view(csv).substr(c.bom ? 3 : 0);
        EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0) == 0, c.bom);
        // With a header, the first row starts with the column name "draw_number,"; without one, it
        // starts with the first draw, 100001.
        EXPECT_EQ(body.rfind(c.header ? "draw_number," : "100001,", 0), 0u) << csv;
        const std::size_t rows = rows_.size() + (c.header ? 1 : 0);
        EXPECT_EQ(count_of(csv, "\n"), rows);
        // Counting "\r" as well as "\r\n" makes sure no CR appears anywhere except before an LF.
        EXPECT_EQ(count_of(csv, "\r\n"), c.crlf ? rows : 0);
        EXPECT_EQ(count_of(csv, "\r"), c.crlf ? rows : 0);
    }
    // JSON Lines: LF after every object and no byte order mark, on every platform.
    ASSERT_EQ(convert({"--out", out("d.jsonl")}, record_).code, 0);
    const std::string jsonl = test::read_file(out("d.jsonl"));
    EXPECT_EQ(jsonl.front(), '{');
    EXPECT_EQ(count_of(jsonl, "}\n"), rows_.size());
    EXPECT_EQ(jsonl.find('\r'), std::string::npos);
}

// An existing output survives a refusal and a failed read. It is replaced only by a run with
// --force that succeeds, and no ".part" file is left afterwards.
TEST_F(ConvertCommandTest, AnExistingOutputIsReplacedOnlyWholeAndOnlyWithForce) {
    const auto target = test::file_with(dir_ / "d.csv", "old\n");
    // Without --force the command refuses with exit 2 before writing, and the old content is still
    // there.
    CommandRun r = convert({"--out", target.string()}, record_);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("d.csv exists already; --force replaces it"), std::string::npos) << r.err;
    EXPECT_EQ(test::read_file(target), "old\n");

    // A record file that cannot be read: the old output stays, no temporary file is left.
    r = convert({out("missing.txt"), "--out", target.string(), "--force"}, record_);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(test::read_file(target), "old\n");
    EXPECT_EQ(parts_left(), "");

    r = convert({"--out", target.string(), "--force", "--header", "none", "--lf"}, record_);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string csv = test::read_file(target);
    EXPECT_EQ(count_of(csv, "\n"), rows_.size());
    // The byte order mark still follows the platform default here. rfind from position 3 (or 0)
    // returns that position only when the first row starts right after the mark (or at the start).
    EXPECT_EQ(csv.rfind("100001,2024-01-01,09:05,", CSV_WINDOWS_DEFAULTS ? 3 : 0),
              CSV_WINDOWS_DEFAULTS ? 3u : 0u)
        << csv;
    EXPECT_EQ(parts_left(), "");
}

// Runs several conversions into one database in turn. Each reports the draws it added and the
// draws in the chosen days that were already there.
TEST_F(ConvertCommandTest, TheDatabaseGetsOnlyTheDrawsItLacks) {
    const std::string db = out("d.db");
    struct Step {
        std::vector<std::string> args;
        std::string said;
        const char* why;
    };
    // The steps depend on one another: day 1 adds 3; all days then add the other 6 and count 3 as
    // held; a repeat adds none; --from 2024-01-03 selects only day 3, whose 3 draws are all held.
    const Step steps[] = {
        {{"--to", "2024-01-01"}, "added 3 draws (0 already held)", "the first day"},
        {{}, "added 6 draws (3 already held)", "the other two"},
        {{}, "added 0 draws (9 already held)", "nothing new"},
        {{"--from", "2024-01-03"}, "added 0 draws (3 already held)", "a range held"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        std::vector<std::string> args = {"--out", db};
        args.insert(args.end(), s.args.begin(), s.args.end());
        const CommandRun r = convert(args, record_);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, s.said + " to " + db + "\n");
    }
    // A draw number twice in the file: one row, the later line's; the line left out is said.
    const std::string doubled =
        test::record_text_of(rows_) + test::row_line(rows_.front()) + "\r\n";
    const auto record = test::file_with(dir_ / "doubled.txt", doubled);
    const CommandRun again = convert({record.string(), "--out", out("e.db")}, record);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "added 9 draws (0 already held) to " + out("e.db") +
                             "\n1 line repeats a draw number held on a later line: the later line "
                             "was kept\n");
}

// Copies and corrections of a draw: one row a draw number, the later line's, in draw-number
// order; a draw whose lines differ is named (exit 1), copies are only counted.
TEST_F(ConvertCommandTest, OneRowADrawTheLaterLineInDrawOrder) {
    // The fixture rows as record lines without their CR LF. The cases put these lines in different
    // orders and repeat some of them.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        for (const test::Row& r : rows_) out.push_back(test::row_line(r));
        return out;
    }();
    struct Case {
        std::vector<std::string> file;
        int code;
        std::string out_has;
        std::string err_has;  // empty: nothing on standard error
        const char* why;
    };
    const std::string corrected = test::with_extra_number(lines[4]);
    // The first case puts day 2 after day 3; the second repeats day 2 unchanged (three repeats,
    // nothing on standard error); the third corrects draw rows_[4], which exits 1 and names that
    // draw.
    const Case cases[] = {
        {{lines[0], lines[1], lines[2], lines[6], lines[7], lines[8], lines[3], lines[4], lines[5]},
         0,
         "9 draws written",
         "",
         "a mended day after a later one"},
        {{lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[8],
          lines[3], lines[4], lines[5]},
         0,
         "3 lines repeat draw numbers held on later lines: the later lines were kept",
         "",
         "a day held twice"},
        {{lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[8],
          corrected},
         1,
         "1 line repeats a draw number held on a later line",
         "1 draw stands with different numbers on its lines (a correction, or merged files): "
         "the later line was kept: " +
             std::to_string(rows_[4].number),
         "a draw the site corrected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string text;
        for (const std::string& l : c.file) text += l + "\r\n";
        const auto record = test::file_with(dir_ / "r.txt", text);
        // Removing the output each time spares the runs --force. --no-bom keeps the first row at
        // byte 0 so the parsing below reads its draw number.
        std::filesystem::remove(out("r.csv"));
        const CommandRun r = convert(
            {record.string(), "--out", out("r.csv"), "--header", "none", "--lf", "--no-bom"},
            record);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
        if (c.err_has.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        }
        // The draw numbers of the CSV's rows, in its order.
        std::string numbers;
        const std::string csv = test::read_file(out("r.csv"));
        // Takes the text up to the first comma of each row, the draw number. `at` moves past the
        // next LF, and the loop stops once it reaches the end after the last LF.
        for (std::size_t at = 0; at < csv.size(); at = csv.find('\n', at) + 1) {
            numbers += csv.substr(at, csv.find(',', at) - at) + " ";
        }
        // Whatever the order of the file's lines, the rows must be the fixture's draw numbers in
        // the fixture's order, once each.
        std::string expected;
        for (const test::Row& row : rows_) expected += std::to_string(row.number) + " ";
        EXPECT_EQ(numbers, expected) << "draw-number order, one row each";
    }
}

// Files that are not this program's databases: text, and SQLite files made by someone else. Each
// must be refused with exit 2 and left byte for byte as it was.
TEST_F(ConvertCommandTest, AFileThatIsNotThisProgramsDatabaseIsLeftAlone) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string err_has;
        const char* why;
    };
    const Case cases[] = {
        {"text.db", "not a database\n", "file is not a database", "a text file"},
        {"record-copy.db", test::record_text_of(rows_), "file is not a database", "a record file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto path = test::file_with(dir_ / c.name, c.bytes);
        const CommandRun r = convert({"--out", path.string()}, record_);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        EXPECT_EQ(test::read_file(path), c.bytes);
    }
    // Databases of another's making: a table "draws" without the version, another version,
    // other objects and no "draws" (version 0, as nearly every SQLite file has), no objects
    // but a version.
    struct Other {
        const char* name;
        const char* sql;
    };
    // The cases cover: a "draws" table without the version, a "draws" table with user_version 2,
    // another table, a view, and a version set with no objects.
    const Other others[] = {
        {"theirs.db", "CREATE TABLE draws (x TEXT)"},
        {"newer.db", "CREATE TABLE draws (x TEXT); PRAGMA user_version = 2"},
        {"foreign.db", "CREATE TABLE people (name TEXT)"},
        {"view.db", "CREATE VIEW answer AS SELECT 42"},
        {"versioned.db", "PRAGMA user_version = 7"},
    };
    for (const Other& o : others) {
        SCOPED_TRACE(o.name);
        const std::filesystem::path path = dir_ / o.name;
        sqlite3* db = nullptr;
        // Made with the SQLite library directly, so the file is a real database that only lacks
        // what this program writes.
        ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, o.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // A snapshot of the bytes, so that any write, even one that changes no rows, fails the
        // comparison below.
        const std::string before = test::read_file(path);
        const CommandRun r = convert({"--out", path.string()}, record_);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("not made by this program"), std::string::npos) << r.err;
        EXPECT_EQ(test::read_file(path), before);
    }
}

// The number of draws in the database at path (a plain path), -1 when it has no table draws.
int draws_held(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    int count = -1;
    // Read-only open never creates the file, so a missing file gives -1. If the table is missing,
    // the query fails, the callback never runs, and count stays -1.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "SELECT count(*) FROM draws",
            [](void* to, int, char** values, char**) {
                *static_cast<int*>(to) = std::atoi(values[0]);
                return 0;
            },
            &count, nullptr);
    }
    // Runs whether or not the open succeeded; SQLite expects the handle to be closed either way,
    // and closing a null handle does nothing.
    sqlite3_close(db);
    return count;
}

// A file of zero bytes and a SQLite file with no objects are both taken as new databases: all nine
// draws are added.
TEST_F(ConvertCommandTest, OnlyAFileWithoutAnyObjectIsMadeADatabase) {
    struct Case {
        const char* name;
        const char* sql;  // run on the file first; nullptr: a file of zero bytes
        const char* why;
    };
    const Case cases[] = {
        {"zero.db", nullptr, "a file of zero bytes (touch, mktemp)"},
        {"emptied.db", "CREATE TABLE t (x); DROP TABLE t", "a database whose objects are gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::filesystem::path path = dir_ / c.name;
        // Every case starts as an empty file. In the second case, SQLite then creates a table and
        // drops it, so the file has a database header but no objects.
        test::file_with(path, "");
        if (c.sql != nullptr) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            // Makes sure the second case really differs from the zero-byte one.
            ASSERT_GT(std::filesystem::file_size(path), 0u);
        }
        const CommandRun r = convert({"--out", path.string()}, record_);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "added 9 draws (0 already held) to " + path.string() + "\n");
        EXPECT_EQ(draws_held(path), 9);
    }
}

// Runs in dir for its life: SQLite reads relative names from the working directory.
class WorkingDirectory {
   public:
    // Saves the current directory before changing into `dir`.
    explicit WorkingDirectory(const std::filesystem::path& dir)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Restores it even when a failed ASSERT leaves the test early, so later tests run from the
    // original directory.
    ~WorkingDirectory() { std::filesystem::current_path(before_); }

   private:
    std::filesystem::path before_;
};

TEST_F(ConvertCommandTest, OutputNamesArePathsNeverSqliteUris) {
    // Debian's SQLite reads a name that begins with "file:" as a URI: "?mode=memory" made a
    // database that was never written ("added 9 draws", no file), and "file:NAME" opened NAME,
    // which the check against the record file had not seen.
    const WorkingDirectory here(dir_.path());
    test::file_with(dir_ / "empty.txt", "");
    struct Case {
        std::vector<std::string> args;
        const char* made;  // the file that holds the draws afterwards
        int draws;
        const char* why;
    };
    // The third case converts an empty record into "file:empty.txt". It must make a new database
    // with an empty draws table (0 rather than -1) and must not treat empty.txt as a database.
    const Case cases[] = {
        {{"record.txt", "-o", "file:d.db?mode=memory", "-f", "sqlite"},
         "file:d.db?mode=memory",
         9,
         "a URI's query is part of the file's name"},
        {{"record.txt", "-o", "file:x.db"}, "file:x.db", 9, "file: is part of the name"},
        {{"empty.txt", "-o", "file:empty.txt", "--format", "sqlite"},
         "file:empty.txt",
         0,
         "file:REC is not the record file REC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CommandRun r = convert(c.args, record_);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(draws_held(dir_ / c.made), c.draws);
    }
    // No file was made under the part of the name after "file:", nor under the name without its
    // query.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "d.db"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.db"));
    EXPECT_EQ(test::read_file(dir_ / "empty.txt"), "") << "the record file stays a record file";
}

// The first name in dir that holds part, or empty.
std::filesystem::path file_named_with(const std::filesystem::path& dir, const std::string& part) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().find(part) != std::string::npos) return entry.path();
    }
    return {};
}

// Polls until a file in dir whose name holds part holds at least min_bytes; false when none
// does within two minutes.
bool wait_for_output(const std::filesystem::path& dir, const std::string& part,
                     std::uintmax_t min_bytes) {
    // A deadline of two minutes on the steady clock, which changes to the wall clock cannot move.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        const std::filesystem::path file = file_named_with(dir, part);
        // file_size with an error code returns the all-ones value on failure, which passes any
        // size check. Testing !ec rejects a file that vanished between the listing and the size
        // check.
        if (!file.empty() && std::filesystem::file_size(file, ec) >= min_bytes && !ec) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Runs the built program as a child, stops it with a signal during the conversion, and expects
// exit 128 plus the signal number, a message, and an empty output folder.
TEST_F(ConvertCommandTest, StoppedBySignalLeavesNothingBehind) {
    // Draws, then a hole of zero bytes that takes minutes to read: the signal lands while the
    // conversion is reading, whatever the speed.
    const std::filesystem::path big = dir_ / "big" / "record.txt";
    std::filesystem::create_directory(dir_ / "big");
    // 120 days of 179 draws, so real draws come before the hole.
    test::file_with(big,
                    test::record_text_of(test::history_rows(JAN_1, std::vector<int>(120, 179))));
    std::error_code ec;
    // Extends the file to 1 TiB (1 << 40 bytes). On file systems with sparse files this takes no
    // space, and the extension reads as zero bytes.
    std::filesystem::resize_file(big, std::uintmax_t{1} << 40, ec);
    if (ec) GTEST_SKIP() << "no sparse file of 1 TiB here: " << ec.message();
    struct Case {
        int signal;
        const char* out;
        int code;
        const char* why;
    };
    // The shell convention of 128 + the signal number: SIGINT 2 gives 130, SIGTERM 15 gives 143,
    // SIGHUP 1 gives 129.
    const Case cases[] = {
        {SIGINT, "d.csv", 130, "Ctrl-C"},
        {SIGTERM, "d.jsonl", 143, "a termination request"},
        {SIGHUP, "d.csv", 129, "the terminal hung up"},
        {SIGINT, "d.db", 130, "Ctrl-C into a new database"},
    };
    const std::filesystem::path folder = dir_ / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh folder for each case, so the emptiness check sees only what this run left.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        const std::filesystem::path target = folder / c.out;
        // The child runs with the C locale in the test's folder. Its standard error is what
        // p.err() returns for the checks.
        test::ChildProcess p(KL8_EXPORT_PATH, {"convert", big.string(), "-o", target.string()},
                             dir_.path(), {"LANG=C", "LC_ALL=C"});
        // A new database is made under its own name; the other formats write a ".part" file first.
        // The wait looks for whichever one the format makes.
        const bool database = target.extension() == ".db";
        // The temporary file or the database once it is there: made before the file is read
        // (the first of the two passes reads the whole file before a byte is written).
        ASSERT_TRUE(wait_for_output(folder, database ? c.out : ".part", 0))
            << "the conversion made no output: " << p.err();
        // The signal arrives while the child is still reading the hole, since the output exists
        // before the read ends.
        p.signal(c.signal);
        EXPECT_EQ(p.wait(), c.code) << p.err();
        EXPECT_NE(p.err().find("stopped before the end"), std::string::npos) << p.err();
        // Neither the temporary file nor a new database may remain after the signal.
        EXPECT_TRUE(std::filesystem::is_empty(folder))
            << "left behind: " << file_named_with(folder, "d.");
    }
}

}  // namespace
}  // namespace kl8
