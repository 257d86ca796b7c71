/*
 * Checks the ASCII-only case helpers. ascii_lower folds only A..Z. ascii_iequal and
 * ascii_istarts_with ignore case for ASCII letters only, so bytes above 0x7F and punctuation that
 * sits 32 apart, like '[' and '{', stay unequal.
 */
#include "foundation/ascii.h"

#include <gtest/gtest.h>

namespace kl8 {
namespace {

TEST(AsciiTest, CaseFoldsOnlyAsciiLetters) {
    EXPECT_EQ(ascii_lower("Content-Length: 12"), "content-length: 12");
    EXPECT_EQ(ascii_lower("@[`{"), "@[`{");  // the bytes on either side of A..Z and a..z
    EXPECT_EQ(ascii_lower("\xC4\xD6\xC1"), "\xC4\xD6\xC1");  // bytes above 0x7F stay
}

TEST(AsciiTest, EqualButForCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool a_starts_with_b;
        const char* why;
    };
    const Case cases[] = {
        {"Content-Encoding", "content-encoding", true, true, "header name"},
        {"HTTPS://x", "https", false, true, "scheme at the start only"},
        {"http", "https", false, false, "shorter text"},
        {"", "", true, true, "empty"},
        {"abc", "", false, true, "empty prefix"},
        {"\xC1", "\xE1", false, false, "Latin-1 letters are not folded"},
        {"[", "{", false, false, "0x5B and 0x7B differ by 32 but are not letters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Equality is checked with the arguments both ways round, so a helper that treats its two
        // sides unevenly or compares only the shorter length fails here.
        EXPECT_EQ(ascii_iequal(c.a, c.b), c.equal);
        EXPECT_EQ(ascii_iequal(c.b, c.a), c.equal);
        // The prefix check runs in one direction only: b must begin a, and an empty b begins any
        // text.
        EXPECT_EQ(ascii_istarts_with(c.a, c.b), c.a_starts_with_b);
    }
}

}  // namespace
}  // namespace kl8
