#include "web/draw_site.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kl8 {
namespace {

// "共" and "期" in code page 936.
const std::string GONG = "\xB9\xB2";
const std::string QI = "\xC6\xDA";

TEST(StatedDrawCount, ReadsWhatThePageSaysOfItsDraws) {
    struct Case {
        std::string page;
        std::optional<int> expected;
        const char* why;
    };
    const Case cases[] = {
        {"<p class=\"count\">" + GONG + " 179 " + QI + "</p>", 179, "the site's count line"},
        {"<p>" + GONG + " 0 " + QI + "</p>", 0, "a day without draws"},
        {GONG + "5" + QI, 5, "without spaces"},
        {"<p>" + GONG + "   12   " + QI, 12, "more spaces"},
        {"<html><body>no count</body></html>", std::nullopt, "a page that says nothing"},
        {GONG + " " + QI, std::nullopt, "no number"},
        {GONG + " 12", std::nullopt, "no closing mark"},
        {GONG + " 1234567890 " + QI, std::nullopt, "past 9 digits"},
        {GONG + " x " + GONG + " 7 " + QI, 7, "the first count that reads"},
        // "\xA1\xB9" is a character whose second byte is the first of "共": the B9 B2 across it
        // and the next character's first byte is no "共".
        {"\xA1\xB9\xB2\xA1 3 " + QI + "<p>" + GONG + " 4 " + QI, 4,
         "bytes across two characters are not the mark"},
        {"", std::nullopt, "an empty page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(stated_draw_count(c.page), c.expected);
    }
}

}  // namespace
}  // namespace kl8
