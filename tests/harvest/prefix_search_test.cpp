// The search that skips to the draw-row pattern's literal prefix and matches anchored there
// against the plain search: the same matches, the same captures at the same places, over the
// site's fault pages and over pages mutated at random.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harvest/draw_row_pattern.h"
#include "pattern/regex_matcher.h"
#include "tools/drawsite/draw_data.h"

namespace kl8 {
namespace {

struct Found {
    std::vector<std::string> texts;  // per match: the match, then each capture
    std::vector<int> positions;
    friend bool operator==(const Found&, const Found&) = default;
};

Found run_pattern(const std::string& page, bool prefix_search) {
    set_prefix_search_enabled(prefix_search);
    RegexMatcher m;
    Found found;
    const Text subject{std::string_view(page)};
    EXPECT_TRUE(m.create(draw_row_pattern(), subject, false, false, true, true));
    for (int i = 1; i <= m.match_count(); ++i) {
        int at = 0;
        found.texts.push_back(m.match_text(i, &at).str());
        found.positions.push_back(at);
        for (int j = 1; j <= DRAW_ROW_FIELDS; ++j)
            found.texts.push_back(m.submatch_text(i, j).str());
    }
    set_prefix_search_enabled(true);
    return found;
}

void expect_same_matches(const std::string& page, std::size_t expected_rows = std::string::npos) {
    const Found plain = run_pattern(page, false);
    const Found skipping = run_pattern(page, true);
    EXPECT_EQ(skipping.positions, plain.positions);
    EXPECT_TRUE(skipping == plain);
    if (expected_rows != std::string::npos) EXPECT_EQ(plain.positions.size(), expected_rows);
}

// The broken row of the site's spans_line fault: its first ball_1 cell is one long line of
// span pieces without the closing tag, placed before the first row.
std::string spans_line_page(DateTime day, const std::vector<DrawRow>& rows, std::size_t bytes) {
    const std::string open_span = "<span class=\"ball_1\">";
    std::string page = render_page(day, rows);
    const std::string broken = render_row(rows.front());
    std::string insert = broken.substr(0, broken.find(open_span) + open_span.size());
    while (insert.size() < bytes) insert += "</span>" + open_span;
    page.insert(page.find(render_row(rows.front())), insert);
    return page;
}

TEST(PrefixSearchTest, FaultPagesGiveTheSameMatches) {
    const DateTime day = make_datetime(2014, 1, 5);
    const std::vector<DrawRow> rows = draws_of_day(day, 12);
    struct Case {
        std::string page;
        std::size_t rows;
        const char* why;
    };
    const Case cases[] = {
        {render_page(day, rows), 12, "the site's page"},
        {render_page(day, {}), 0, "no rows"},
        {render_page(day, rows, {.crlf = true}), 0, "CR LF line ends"},
        {render_page(day, rows, {.upper_case_tags = true}), 12, "tags in capitals"},
        {render_page(day, rows, {.comma_in_field2 = true}), 12, "a comma in field 2"},
        {render_page(day, rows, {.extra_space_row = 3}), 11, "one space more in row 3"},
        {render_page(day, rows, {.zero_byte_after_row = 3}), 3, "a zero byte after row 3"},
        {spans_line_page(day, rows, 200000), 12, "a broken row on one long line"},
        {render_status_page(500), 0, "an error page"},
        {"", 0, "the empty page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        expect_same_matches(c.page, c.rows);
    }
}

TEST(PrefixSearchTest, RandomlyMutatedPagesGiveTheSameMatches) {
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string inserted = "\n \t<>/\"=_aAtTdD1\xB1";
    for (int round = 0; round < 150; ++round) {
        const DateTime day = add_days(make_datetime(2012, 3, 1), static_cast<int>(random() % 2000));
        std::string page = render_page(day, draws_of_day(day, static_cast<int>(random() % 6 + 1)));
        const int edits = static_cast<int>(random() % 40);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % page.size();
            switch (random() % 4) {
                case 0:
                    page.erase(at, 1);
                    break;
                case 1:
                    page.insert(at, 1, inserted[random() % inserted.size()]);
                    break;
                case 2:  // a letter in the other case
                    if (std::isalpha(static_cast<unsigned char>(page[at]))) page[at] ^= 0x20;
                    break;
                default: {  // a stretch copied elsewhere: half rows, rows twice
                    const std::size_t length = random() % 3000;
                    page.insert(random() % page.size(), page.substr(at, length));
                }
            }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expect_same_matches(page);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace kl8
