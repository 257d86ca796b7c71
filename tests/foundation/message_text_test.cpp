// Messages' values: format_message with texts and numbers, decimal_text, and join.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/join.h"
#include "foundation/translate.h"

namespace kl8 {
namespace {

// Each argument, text or integer of any width shown, fills a plain %s; %N$s takes the Nth
// argument, so "%2$s of %1$s" with 80 and "20" reads "20 of 80". decimal_text rounds to its digit
// count: 1.26 to one digit is 1.3.
TEST(MessageTextTest, FormatMessageTakesTextsAndIntegers) {
    const std::string name = "2024-01-01";
    const std::size_t days = 3;
    const std::int64_t below = -9000000000;
    struct Case {
        std::string got;
        std::string expected;
        const char* why;
    };
    const Case cases[] = {
        {format_message("day %s failed after %s tries", name, 3),
         "day 2024-01-01 failed after 3 tries", "a text and an int"},
        {format_message("%s days, %s", days, below), "3 days, -9000000000",
         "a size and a negative 64-bit count"},
        {format_message("%2$s of %1$s", 80, "20"), "20 of 80", "numbered places, out of order"},
        {format_message("%s%%", 100L), "100%", "a long, and %% kept as %"},
        {format_message("took %s s", decimal_text(1.26, 1)), "took 1.3 s",
         "a fraction through decimal_text"},
        {format_message("%s s", decimal_text(2.0 / 3.0, 3)), "0.667 s", "three digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.got, c.expected);
    }
}

// An empty list gives an empty text and one item no separator; an empty item still gets a
// separator on each side, hence two spaces in "a  c". The optional third argument turns each item
// into its text first.
TEST(MessageTextTest, JoinPutsTheSeparatorBetweenItems) {
    EXPECT_EQ(join(std::vector<int>{}, ", "), "");
    EXPECT_EQ(join(std::vector<int>{7}, ", "), "7");
    EXPECT_EQ(join(std::vector<std::int64_t>{1, -2, 30000000000}, ", "), "1, -2, 30000000000");
    EXPECT_EQ(join(std::vector<std::string>{"a", "", "c"}, " "), "a  c");
    EXPECT_EQ(join(std::vector<int>{1, 2}, "; ", [](int n) { return "#" + std::to_string(n); }),
              "#1; #2");
}

}  // namespace
}  // namespace kl8
