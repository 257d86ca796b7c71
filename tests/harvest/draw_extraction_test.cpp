/*
 * Tests extract_draws and a kept DrawExtractor by building pages out of the row pattern itself.
 * fields_for makes the fields of one draw, row_markup puts them into the site's row markup,
 * page_of wraps rows in a table, and line_of gives the comma-joined line the extractor is expected
 * to write, followed by CR LF. Each test runs the extractor over a page into a record file in a
 * temporary directory, then compares the ExtractResult counts and the file's bytes. Rows that do
 * not match, or that match with a comma, a line break or an overlong line in a field, must be
 * counted and left out, and the file must still open as a record file.
 */
#include "harvest/draw_extraction.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/datetime.h"
#include "harvest/draw_row_pattern.h"
#include "pattern/regex_engine.h"
#include "record/record_file.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

using Fields = std::array<std::string, DRAW_ROW_FIELDS>;

// Draw n gets the number 700000+n, the time 09:(10+n) on one day and a third field that cycles
// through 1..80; n=2 gives "700002", "2024-01-05 09:12" and "3". Because the values depend on n,
// rows can be told apart in the file.
Fields fields_for(int n) {
    Fields f;
    f[0] = std::to_string(700000 + n);
    f[1] = "2024-01-05 09:" + std::to_string(10 + n);
    f[2] = std::to_string(1 + n % 80);
    // The balls are the same for every draw; a one-digit ball gets a leading zero, so i=0 gives
    // "01" and i=9 gives "10".
    for (int i = 0; i < 20; ++i) f[3 + i] = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
    return f;
}

// The row markup as the site writes it: the pattern with its quotes restored and each group
// replaced by its field. It starts with the line feed that ends the line before the row.
std::string row_markup(const Fields& f) {
    // The stored pattern holds a marker wherever the markup has a quote, so the marker is turned
    // back into '"' before any field is filled in.
    std::string row = replace_text(draw_row_pattern(), "#\xD2\xFD\xBA\xC5", "\"", true).str();
    // Each field takes the first "(.*)" still left, so field k fills group k in the pattern's
    // order.
    for (const std::string& field : f) row.replace(row.find("(.*)"), 4, field);
    return row;
}

std::string line_of(const Fields& f) {
    std::string line;
    // No line end is added here: callers append "\r\n" where they expect the extractor to have
    // written one.
    for (std::size_t i = 0; i < f.size(); ++i) line += (i ? "," : "") + f[i];
    return line;
}

// Rows are joined with nothing between them because each row begins with its own line feed; the
// closing text starts with "\n", so the last row's line is ended too.
std::string page_of(const std::vector<std::string>& rows) {
    // The header row is not a draw row and must never be taken as one.
    std::string page = "<html><body><table>\n<tr class=\"head\"><td class=\"td1\">No.</td></tr>";
    for (const std::string& r : rows) page += r;
    return page + "\n</table></body></html>\n";
}

// Each test gets its own temporary directory and a record file opened in it; SetUp stops the test
// with the file's error if the open failed.
class ExtractionTest : public testing::Test {
   protected:
    void SetUp() override {
        file_ = RecordFile::open(dir_ / "out.txt");
        ASSERT_TRUE(file_->is_open()) << file_->error();
    }
    // Reads the file back from disk, so it sees only what the extractor actually wrote.
    std::string written() { return test::read_file(dir_ / "out.txt"); }

    test::TempDir dir_{"extract"};
    std::shared_ptr<RecordFile> file_;
};

// Five rows in page order must come out as five lines in the same order, each ending in CR LF.
TEST_F(ExtractionTest, EveryRowBecomesOneLineInPageOrder) {
    std::vector<std::string> rows;
    std::string expected;
    for (int i = 0; i < 5; ++i) {
        rows.push_back(row_markup(fields_for(i)));
        expected += line_of(fields_for(i)) + "\r\n";
    }
    ExtractResult r = extract_draws(Text(page_of(rows)), file_.get());
    EXPECT_EQ(r.rows, 5);
    EXPECT_EQ(r.lines_written, 5);
    EXPECT_EQ(written(), expected);
}

TEST_F(ExtractionTest, RowsThatDifferFromTheMarkupAreSkipped) {
    struct Case {
        std::string page;
        std::string expected;
        const char* why;
    };
    Fields a = fields_for(1), b = fields_for(2);
    std::string good = row_markup(a);
    std::string extra_space = row_markup(b);
    // One extra space before the td2 cell breaks the exact whitespace the pattern requires, so
    // that row is skipped.
    extra_space.insert(extra_space.find("<td class=\"td2\">"), " ");
    std::string tab_for_spaces = row_markup(b);
    // Offset 0 is the row's leading line feed; the four spaces after it, at the start of the
    // 16-space indentation, become a single tab.
    tab_for_spaces.replace(1, 4, "\t");
    std::string crlf_page = page_of({good});
    // The step of at+2 moves past the CR just inserted and the LF after it, so every LF gets
    // exactly one CR in front of it.
    for (std::size_t at = crlf_page.find('\n'); at != std::string::npos;
         at = crlf_page.find('\n', at + 2))
        crlf_page.insert(at, "\r");
    std::string upper = row_markup(b);
    // Tag and class names in capitals are still expected to match, so the comparison is expected
    // to ignore case.
    for (const char* tag : {"td", "span", "class", "ball_1", "tr"}) {
        std::string lower = tag, capital = tag;
        for (char& c : capital) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        upper = replace_text(Text(upper), Text(lower), Text(capital), true).str();
    }
    Fields empty_ball = b;
    // An empty capture becomes an empty field, which shows up as two commas side by side in the
    // line.
    empty_ball[7] = "";
    Fields two_closers = b;
    // The greedy group is expected to take the whole field even when it holds a closing tag.
    two_closers[5] = "x</span>y";
    Fields comma = b;
    comma[1] = "2024-01-05,09:12";
    const Case cases[] = {
        {page_of({good, extra_space}), line_of(a) + "\r\n", "one space more"},
        {page_of({tab_for_spaces, good}), line_of(a) + "\r\n", "a tab for spaces"},
        {crlf_page, "", "CR LF line ends match nothing"},
        {page_of({upper}), line_of(b) + "\r\n", "tags in capitals still match"},
        {page_of({row_markup(empty_ball)}), line_of(empty_ball) + "\r\n", "an empty capture"},
        {page_of({row_markup(two_closers)}), line_of(two_closers) + "\r\n",
         "a capture runs to the last closing tag"},
        {page_of({row_markup(comma), row_markup(a)}), line_of(a) + "\r\n",
         "a row with a comma inside a field is not written; the next one is"},
        {"", "", "the empty page"},
        {"<html>\xB2\xCA\xC6\xB1</html>", "", "a page without rows"},
    };
    // Every case gets its own directory and file, so one case's lines never show up in another's
    // expectation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("extract-case");
        auto file = RecordFile::open(dir / "out.txt");
        extract_draws(Text(c.page), file.get());
        EXPECT_EQ(test::read_file(dir / "out.txt"), c.expected);
    }
}

TEST_F(ExtractionTest, RowsWithACommaInAFieldAreCountedNotWritten) {
    Fields ball = fields_for(2), time = fields_for(3);
    // The last ball and the time each get a comma; such a line would have too many fields, so only
    // the first row may be written.
    ball[22] = "7,9";
    time[1] = "2024-01-05,09:12";
    ExtractResult r = extract_draws(
        Text(page_of({row_markup(fields_for(1)), row_markup(ball), row_markup(time)})),
        file_.get());
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.lines_written, 1);
    EXPECT_EQ(r.rows_damaged, 2);
    // Rows and fields are counted from 1: "row 2, field 23" is index 1 of the page and ball[22].
    EXPECT_EQ(r.damage, "row 2: field 23 holds a comma") << "the first one is described";
    EXPECT_EQ(written(), line_of(fields_for(1)) + "\r\n");

    Fields huge = fields_for(4);
    // A first field of MAX_RECORD_LINE nines by itself makes the line longer than a record line
    // may be; row numbering restarts with each call, so this row is "row 1".
    huge[0] = std::string(MAX_RECORD_LINE, '9');
    ExtractResult long_row =
        extract_draws(Text(page_of({row_markup(huge), row_markup(fields_for(5))})), file_.get());
    EXPECT_EQ(long_row.rows_damaged, 1);
    EXPECT_EQ(long_row.damage, "row 1: the line is longer than 65536 bytes");
    // The second extraction appends to the same file, so the first call's line is still there,
    // ahead of the new one.
    EXPECT_EQ(written(), line_of(fields_for(1)) + "\r\n" + line_of(fields_for(5)) + "\r\n");
    // Releasing the file lets it be opened again; a successful reopen shows that refused rows left
    // nothing that breaks the record format.
    file_.reset();
    EXPECT_TRUE(RecordFile::open(dir_ / "out.txt")->is_open()) << "the file stays a record file";
}

// A line break inside a field would split the record line. The pattern's "." takes no line
// feed, and a carriage return only on some engines: a row with one either matches and is
// refused, or does not match and is counted all the same (first, middle or last on the page).
TEST_F(ExtractionTest, RowsWithALineBreakInAFieldAreCountedNotWritten) {
    struct Case {
        std::string field2;
        // Index 0..2 of the row whose time field gets the line break; the other two rows keep
        // valid fields.
        int row;  // of three
        const char* why;
    };
    const Case cases[] = {
        {"2024-01-05\r09:11", 0, "a carriage return"},
        {"2024-01-05\r\n09:11", 0, "CR LF in the day's first row"},
        {"2024-01-05\r\n09:11", 1, "CR LF in a middle row"},
        {"2024-01-05\r\n09:11", 2, "CR LF in the day's last row"},
        {"2024-01-05\n09:11", 2, "a line feed"},
        {"\r\n2024-01-05 09:11\r\n", 0, "line breaks around the field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("extract-case");
        auto file = RecordFile::open(dir / "out.txt");
        std::vector<std::string> rows;
        std::string expected;
        for (int i = 0; i < 3; ++i) {
            Fields f = fields_for(i);
            if (i == c.row) {
                f[1] = c.field2;
            } else {
                // Only the rows that were not broken are expected in the file, in page order.
                expected += line_of(f) + "\r\n";
            }
            rows.push_back(row_markup(f));
        }
        const ExtractResult r = extract_draws(Text(page_of(rows)), file.get());
        // Whether the engine matches the broken row and refuses it or does not match it at all,
        // exactly one row must be counted as damaged.
        EXPECT_EQ(r.rows_damaged, 1) << r.damage;
        EXPECT_EQ(r.lines_written, 2);
        EXPECT_FALSE(r.damage.empty());
        EXPECT_EQ(test::read_file(dir / "out.txt"), expected);
        file.reset();
        EXPECT_TRUE(RecordFile::open(dir / "out.txt")->is_open()) << "still a record file";
    }
}

// Spaces, tabs and other characters in a field are written as the page gives them: the file's
// readers read a field past its spaces and tabs.
TEST_F(ExtractionTest, PaddingAndOtherCharactersAreWrittenAsCaptured) {
    struct Case {
        std::string field2;
        std::optional<int> day;
        const char* why;
    };
    // Every case must still read back as this day and this draw number, despite its padding.
    const int jan_5 = day_number(make_datetime(2024, 1, 5));
    const Case cases[] = {
        {" 2024-01-05 09:11\t", jan_5, "a space before and a tab after the time"},
        {"2024-01-05\t09:11", jan_5, "a tab between date and time"},
        {"\t\t2024-01-05  09:11  ", jan_5, "runs of tabs and spaces"},
        {"2024-01-05 09:11\x7F", jan_5, "another control character, kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("extract-case");
        auto file = RecordFile::open(dir / "out.txt");
        Fields f = fields_for(1);
        f[1] = c.field2;
        // The draw number is padded too, so check_row has to read it past the leading space and
        // the trailing tab.
        f[0] = " " + f[0] + "\t";
        const ExtractResult r = extract_draws(Text(page_of({row_markup(f)})), file.get());
        EXPECT_EQ(r.rows_damaged, 0) << r.damage;
        EXPECT_EQ(r.lines_written, 1);
        EXPECT_EQ(test::read_file(dir / "out.txt"), line_of(f) + "\r\n");
        EXPECT_EQ(record_line_day(line_of(f)), c.day);
        EXPECT_EQ(check_row(line_of(f)).draw_number, 700001);
    }
}

TEST_F(ExtractionTest, RowsOfAnotherDayThanThePageAreCountedAndWritten) {
    Fields other = fields_for(2);
    other[1] = "2024-01-06 09:05";
    const std::string page = page_of({row_markup(fields_for(1)), row_markup(other)});
    const int page_day = day_number(make_datetime(2024, 1, 5));
    // Given the page's day, the 2024-01-06 row is counted as another day's but is still written:
    // lines_written is 2.
    const ExtractResult r = extract_draws(Text(page), file_.get(), page_day);
    EXPECT_EQ(r.rows_of_other_days, 1);
    EXPECT_EQ(r.lines_written, 2);
    EXPECT_EQ(extract_draws(Text(page), file_.get()).rows_of_other_days, 0)
        << "without the page's day nothing is compared";
}

TEST_F(ExtractionTest, AZeroByteEndsThePage) {
    std::string first = row_markup(fields_for(1));
    std::string page = page_of({first, row_markup(fields_for(2))});
    // A zero byte right after the first row: the test expects the text to end there, so only one
    // row is found and written.
    page.insert(page.find(first) + first.size(), std::string(1, '\0'));
    Text text = bytes_to_text(Bytes(page));
    EXPECT_EQ(extract_draws(text, file_.get()).rows, 1);
    EXPECT_EQ(written(), line_of(fields_for(1)) + "\r\n");
}

// The RegExp object's memory grows with the longest line it scans, so on Windows a page with a
// line over MAX_LINE_UNITS is not searched, and the result says why; PCRE2, with work limits of
// its own instead, takes the rows.
TEST_F(ExtractionTest, APageWithALineTooLongForTheEngineSaysWhy) {
    std::string page = page_of({row_markup(fields_for(1))});
    // Inserted before "</table>", the x's are joined onto the page's last line, so that line has
    // MAX_LINE_UNITS + 22 characters.
    page.insert(page.find("</table>"), std::string(MAX_LINE_UNITS, 'x'));
    const ExtractResult r = extract_draws(Text(page), file_.get());
    // Either outcome passes, depending on the engine; when a failure is reported, no row may have
    // been taken and nothing written.
    if (r.failure.empty()) {
        EXPECT_EQ(r.rows, 1);
        EXPECT_EQ(written(), line_of(fields_for(1)) + "\r\n");
    } else {
        EXPECT_EQ(r.rows, 0);
        EXPECT_EQ(written(), "");
        const std::string length =
            std::to_string(MAX_LINE_UNITS + 22);  // + "</table></body></html>"
        EXPECT_NE(r.failure.find("a line of " + length + " characters"), std::string::npos)
            << r.failure;
    }
}

TEST_F(ExtractionTest, WithoutAFileTheLinesCountAsFailed) {
    // With no file the row is still found, but its line counts as failed rather than written.
    ExtractResult r = extract_draws(Text(page_of({row_markup(fields_for(1))})), nullptr);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.lines_failed, 1);
}

// A harvest keeps one extractor for all its days: what one page leaves in its buffers (a longer
// page's units, a longer line, a row not written) must not show in the next page's lines.
TEST_F(ExtractionTest, OneExtractorForManyPagesGivesWhatAFreshOneGives) {
    Fields wide = fields_for(1);
    wide[1] = "2024-01-05 \xB2\xCA\xC6\xB1 09:11";  // two characters of code page 936
    Fields comma = fields_for(3);
    comma[2] = "4,5";
    std::vector<std::string> many;
    for (int i = 10; i < 40; ++i) many.push_back(row_markup(fields_for(i)));
    // The 30-row page comes first, so the buffers are already large when the smaller, empty, comma
    // and rowless pages follow; the large page comes again at the end.
    const std::string pages[] = {
        page_of(many),
        page_of({row_markup(wide), row_markup(fields_for(2))}),
        "",
        page_of({row_markup(comma), row_markup(fields_for(4))}),
        "<html>\xB2\xCA\xC6\xB1</html>",
        page_of({row_markup(fields_for(5))}),
        page_of(many),
    };
    test::TempDir fresh_dir("extract-fresh");
    auto fresh_file = RecordFile::open(fresh_dir / "out.txt");
    // One extractor is kept across all pages and compared after each page with a fresh
    // extract_draws call writing to a file of its own; the two files must stay equal byte for
    // byte.
    DrawExtractor extractor;
    for (const std::string& page : pages) {
        SCOPED_TRACE(page.substr(0, 80));
        const ExtractResult kept = extractor.extract(Text(page), file_.get());
        const ExtractResult fresh = extract_draws(Text(page), fresh_file.get());
        EXPECT_EQ(kept.rows, fresh.rows);
        EXPECT_EQ(kept.lines_written, fresh.lines_written);
        EXPECT_EQ(kept.lines_present, fresh.lines_present);
        EXPECT_EQ(kept.rows_damaged, fresh.rows_damaged);
        EXPECT_EQ(kept.damage, fresh.damage);
        EXPECT_EQ(written(), test::read_file(fresh_dir / "out.txt"));
    }
    // The row with two-byte characters must be written as captured and directly followed by the
    // next draw's line.
    EXPECT_NE(written().find(line_of(wide) + "\r\n" + line_of(fields_for(2)) + "\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace kl8
