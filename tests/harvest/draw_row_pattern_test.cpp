/*
 * Pins the stored draw row pattern: its size, its number of quote markers, its line count and the
 * exact indentation of its lines. It then builds a page from the pattern and checks that
 * RegexMatcher finds only the correctly indented rows and returns their fields in order. The
 * helpers put '"' back in place of the marker, while the matcher is given the stored pattern
 * directly.
 */
#include "harvest/draw_row_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/gbk_literals.h"
#include "pattern/regex_matcher.h"

namespace kl8 {
namespace {

// Each search resumes one byte past the last hit, so overlapping occurrences are counted too.
int count_of(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(DrawRowPatternTest, StoredFormHasItsFigures) {
    const std::string& p = draw_row_pattern().str();
    // Replacing each 5-byte marker with a 1-byte quote shortens the pattern by 4 bytes per marker:
    // 2896 - 52 × 4 = 2688.
    EXPECT_EQ(p.size(), 2896u);
    EXPECT_EQ(count_of(p, "#\xD2\xFD\xBA\xC5"), 52);
    // 30 line feeds give 31 lines.
    EXPECT_EQ(std::count(p.begin(), p.end(), '\n') + 1, 31);
    EXPECT_EQ(p.front(), '\n');  // line 1 is empty
    EXPECT_NE(p.back(), '\n');
    EXPECT_EQ(p.find('\r'), std::string::npos);
    EXPECT_EQ(count_of(p, "(.*)"), DRAW_ROW_FIELDS);
    EXPECT_EQ(count_of(p, " \n") + count_of(p, "\t\n"), 0) << "no line ends in a space or tab";
    std::string engine_form =
        replace_text(draw_row_pattern(), "#\xD2\xFD\xBA\xC5", "\"", true).str();
    EXPECT_EQ(engine_form.size(), 2688u);
    // After the markers are replaced, every byte is below 0x80, so the markers are the pattern's
    // only non-ASCII bytes.
    EXPECT_TRUE(std::all_of(engine_form.begin(), engine_form.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

TEST(DrawRowPatternTest, LinesHaveTheirIndentation) {
    // at counts from 1 here: at(1) is the empty line before the first line feed and at(31) is the
    // last line.
    TextList lines = split_text(draw_row_pattern(), "\n");
    // split_text drops nothing here: the first line is empty and the last does not end in "\n".
    ASSERT_EQ(lines.count(), 31);
    const std::string s16(16, ' '), t4(4, '\t');
    const std::string q = "#\xD2\xFD\xBA\xC5";
    EXPECT_EQ(lines.at(1), Text(""));
    EXPECT_EQ(lines.at(2).str(), s16 + t4 + "<td class=" + q + "td1" + q + ">(.*)</td>");
    EXPECT_EQ(lines.at(4).str(), s16 + t4 + s16 + t4 + "(.*)");
    EXPECT_EQ(lines.at(7).str(), s16 + "\t\t\t\t\t" + std::string(40, ' ') + "<span class=" + q +
                                     "ball_extra" + q + ">(.*)</span>");
    EXPECT_EQ(lines.at(8).str(), std::string(52, ' ') + t4 + "</td>");
    for (int i = 11; i <= 29; ++i) {
        EXPECT_EQ(lines.at(i).str(),
                  std::string(76, ' ') + "<span class=" + q + "ball_1" + q + ">(.*)</span>");
    }
    EXPECT_EQ(lines.at(31).str(), s16 + "\t\t\t</tr>");
}

// One draw row as the site writes it: the row pattern with its quotes back and each group's
// "(.*)" replaced by a value.
Text draw_row(const std::vector<std::string>& values) {
    // Unlike row_markup, this copies the pattern's text between groups, so a value that itself
    // holds "(.*)" is never filled in later; if there are fewer values than groups, the remaining
    // groups stay in the tail.
    const std::string pattern =
        replace_text(draw_row_pattern(), Text(gbk::QUOTE_MARKER), Text("\""), true).str();
    std::string row;
    std::size_t from = 0;
    for (const std::string& v : values) {
        const std::size_t at = pattern.find("(.*)", from);
        row += pattern.substr(from, at - from) + v;
        from = at + 4;
    }
    return Text(row + pattern.substr(from));
}

std::vector<std::string> row_values(int draw) {
    // The balls are not padded: for draw 1, k=1 gives (1+1)%80+1 = 3.
    std::vector<std::string> values = {std::to_string(2024000 + draw), "2024-01-01 09:05", "1"};
    for (int k = 1; k <= 20; ++k) values.push_back(std::to_string((draw + k) % 80 + 1));
    return values;
}

TEST(DrawRowPatternTest, MatcherReadsTheRowsAsTheHarvestDoes) {
    const Text before("<table>\n<tr class=\"x\">");
    Text page = before;
    for (int draw = 1; draw <= 3; ++draw) page += draw_row(row_values(draw)) + "\n<tr>";
    // A row indented with one space more is no draw row.
    Text odd = draw_row(row_values(9));
    // The trailing 1, 1 arguments limit the change to the td1 line of this one row, adding a
    // single space to its indentation; the matcher must skip the row, which leaves three matches.
    odd = replace_text(odd, Text("\n                \t\t\t\t<td class=\"td1\">"),
                       Text("\n                 \t\t\t\t<td class=\"td1\">"), true, 1, 1);
    page += odd + "\n</table>";

    RegexMatcher m;
    ASSERT_TRUE(m.create(draw_row_pattern(), page, false, false, true, true));
    ASSERT_EQ(m.match_count(), 3);
    EXPECT_EQ(m.submatch_count(), DRAW_ROW_FIELDS);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::string> expected = row_values(i);
        for (int j = 1; j <= DRAW_ROW_FIELDS; ++j)
            EXPECT_EQ(m.submatch_text(i, j).str(), expected[j - 1]) << "field " << j;
    }
    int position = 0;
    // before is 22 characters long, so the first row's leading line feed sits at offset 22, right
    // after it.
    m.match_text(1, &position);
    EXPECT_EQ(position, before.length()) << "a match begins with the line feed before td1";
}

}  // namespace
}  // namespace kl8
