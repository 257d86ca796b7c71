/*
 * Tests RegexMatcher, which compiles a pattern against a subject Text in one create call and then
 * answers queries about matches, captures, byte positions and replacement. Each test reads results
 * only after create. Before create, after a failed create and after destroy, the queries give
 * empty Text, zero counts and sentinel positions. Capture positions depend on the engine, chosen
 * through test::engine_under_test(). Later tests check that matchers hold a per-thread
 * EngineThread environment through shared ownership, and that text_to_utf16 and utf16_to_text
 * convert between code page 936 Text and little-endian UTF-16.
 */
#include "pattern/regex_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/gbk_literals.h"
#include "tests/pattern/engine_under_test.h"

namespace kl8 {
namespace {

// Code page 936 bytes used below.
const char AH[] = "\xB0\xA1";  // 啊
// The marker is wrapped as a Text so QuoteMarker can concatenate it into patterns and subjects;
// the tests rely only on it differing from a double quote.
const Text MARKER(gbk::QUOTE_MARKER);

// Match indexes are 1-based, so the loop runs from 1 to match_count() inclusive; with no match the
// vector stays empty.
std::vector<Text> all_matches(const RegexMatcher& m) {
    std::vector<Text> out;
    for (int i = 1; i <= m.match_count(); ++i) out.push_back(m.match_text(i));
    return out;
}

TEST(RegexMatcherTest, OptionDefaults) {
    using O = std::optional<bool>;
    struct Case {
        Text pattern;
        Text subject;
        O case_sensitive, multiline, global;
        int expected_count;
        const char* why;
    };
    // Each row sets one option and omits the others, showing its default. For example "^b" on
    // "a\nb" gives one match when multiline is omitted, because the default of true lets ^ match
    // after the newline.
    const Case cases[] = {
        {"abc", "ABC", {}, {}, {}, 1, "case_sensitive omitted: IgnoreCase"},
        {"abc", "ABC", false, {}, {}, 1, "case_sensitive false: IgnoreCase"},
        {"abc", "ABC", true, {}, {}, 0, "case_sensitive true: exact case"},
        {"^b", "a\nb", {}, {}, {}, 1, "multiline omitted: true"},
        {"^b", "a\nb", {}, true, {}, 1, "multiline true"},
        {"^b", "a\nb", {}, false, {}, 0, "multiline false: ^ is the subject's start only"},
        {"a", "aaa", {}, {}, {}, 3, "global omitted: true"},
        {"a", "aaa", {}, {}, true, 3, "global true"},
        {"a", "aaa", {}, {}, false, 1, "global false: the first match only"},
        {"x", "aaa", {}, {}, false, 0, "global false and no match"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure with the row's why text, since all rows share one loop.
        SCOPED_TRACE(c.why);
        RegexMatcher m;
        // The three optional flags follow pattern and subject in the order case_sensitive,
        // multiline, global; an empty optional means "use the default".
        EXPECT_TRUE(m.create(c.pattern, c.subject, c.case_sensitive, c.multiline, c.global));
        EXPECT_EQ(m.match_count(), c.expected_count);
    }
}

TEST(RegexMatcherTest, QuoteMarker) {
    // The marker surrounds td1 in place of double quotes. Only quote_marker true turns it into
    // real quotes.
    const Text pattern = "<td class=" + MARKER + "td1" + MARKER + ">(.*)</td>";
    struct Case {
        std::optional<bool> quote_marker;
        Text subject;
        Text expected_pattern;
        int expected_count;
        const char* why;
    };
    const Case cases[] = {
        {true, "<td class=\"td1\">7</td>", "<td class=\"td1\">(.*)</td>", 1,
         "every marker becomes a double quote"},
        {false, "<td class=\"td1\">7</td>", pattern, 0, "false: the marker is literal text"},
        {{}, "<td class=\"td1\">7</td>", pattern, 0, "omitted: the marker is literal text"},
        {false, "<td class=" + MARKER + "td1" + MARKER + ">7</td>", pattern, 1,
         "the literal marker matches itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RegexMatcher m;
        // quote_marker is the sixth parameter; the three options before it stay omitted.
        EXPECT_TRUE(m.create(pattern, c.subject, {}, {}, {}, c.quote_marker));
        // pattern_text reports the pattern as compiled, so after substitution it holds the quoted
        // form rather than the pattern that was passed in.
        EXPECT_EQ(m.pattern_text(), c.expected_pattern);
        EXPECT_EQ(m.match_count(), c.expected_count);
    }
}

TEST(RegexMatcherTest, EmptySubject) {
    RegexMatcher m;
    // An empty subject is accepted: create succeeds and simply finds nothing.
    EXPECT_TRUE(m.create("a", ""));
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.submatch_count(), 0);
    // Starting at 99 shows that match_text overwrote position. With no match it writes -2, unlike
    // the 0 written after a rejected pattern.
    int position = 99;
    EXPECT_EQ(m.match_text(1, &position), Text());
    EXPECT_EQ(position, -2);
    EXPECT_EQ(m.replace(Text("x")), Text());
}

TEST(RegexMatcherTest, RejectedPattern) {
    // An unclosed group, an unmatched ), a reversed range and stacked quantifiers, each of which
    // the engine refuses to compile.
    for (const Text& pattern : {Text("("), Text("a)"), Text("[b-a]"), Text("x{2}{3}*+")}) {
        SCOPED_TRACE(pattern.str());
        RegexMatcher m;
        EXPECT_FALSE(m.create(pattern, "abc"));
        EXPECT_EQ(m.match_count(), 0);
        EXPECT_EQ(m.submatch_count(), 0);
        int position = 99;
        EXPECT_EQ(m.match_text(1, &position), Text());
        // After a rejected pattern, a missing match writes position 0, not the -2 seen for an
        // empty subject or before any create.
        EXPECT_EQ(position, 0);
        EXPECT_EQ(m.submatch_text(1, 1), Text());
        EXPECT_EQ(m.pattern_text(), pattern) << "the engine still holds the rejected pattern";
        EXPECT_EQ(m.replace(Text("x")), Text());
    }
}

TEST(RegexMatcherTest, BeforeAnyCreate) {
    RegexMatcher m;
    // Before create there is no engine, so every query gives its empty result and submatch_text
    // writes -2.
    EXPECT_EQ(m.pattern_text(), Text());
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.submatch_count(), 0);
    EXPECT_EQ(m.replace(Text("x")), Text());
    int position = 99;
    EXPECT_EQ(m.submatch_text(1, 1, &position), Text());
    EXPECT_EQ(position, -2);
}

TEST(RegexMatcherTest, GlobalAgainstNonGlobal) {
    struct Case {
        bool global;
        std::vector<Text> expected;
        const char* why;
    };
    const Case cases[] = {
        {true, {"a1", "a22", "a3"}, "every match, left to right"},
        {false, {"a1"}, "the first match only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RegexMatcher m;
        // ASSERT ends the whole test on failure, since the comparison below is meaningless if
        // create failed.
        ASSERT_TRUE(m.create("a\\d+", "a1 a22 b a3", {}, {}, c.global));
        EXPECT_EQ(all_matches(m), c.expected);
    }
}

TEST(RegexMatcherTest, SubmatchCountAndIndexesOutOfRange) {
    RegexMatcher m;
    // (?:y) does not capture, so only (\d) and (x)? count as groups. The pattern matches "1y" at
    // byte 0 and "2xy" at byte 3.
    ASSERT_TRUE(m.create("(\\d)(x)?(?:y)", "1y 2xy"));
    EXPECT_EQ(m.match_count(), 2);
    EXPECT_EQ(m.submatch_count(), 2);
    struct Case {
        int match_index, submatch_index;
        Text expected;
        int expected_position;
        const char* why;
    };
    // Every request that finds no text writes position 0, whether the group did not take part, as
    // with (x)? in "1y", or an index is out of range.
    const Case cases[] = {
        {1, 1, "1", 0, "first group of the first match"},
        {2, 1, "2", 3, "first group of the second match"},
        {2, 2, "x", 4, "second group of the second match"},
        {1, 2, "", 0, "a group that took no part"},
        {1, 0, "", 0, "group 0 is below the range"},
        {1, 3, "", 0, "group beyond the pattern's groups"},
        {0, 1, "", 0, "match 0 is below the range"},
        {3, 1, "", 0, "match beyond the count"},
        {-1, -1, "", 0, "negative indexes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int position = 99;
        EXPECT_EQ(m.submatch_text(c.match_index, c.submatch_index), c.expected);
        // The same request is made with and without a position pointer, to show the result does
        // not depend on asking for the position.
        EXPECT_EQ(m.submatch_text(c.match_index, c.submatch_index, &position), c.expected);
        EXPECT_EQ(position, c.expected_position);
    }
    int position = 99;
    EXPECT_EQ(m.match_text(3, &position), Text());
    EXPECT_EQ(position, 0);

    RegexMatcher none;
    // The pattern has two groups, but submatch_count stays 0 when nothing matched.
    ASSERT_TRUE(none.create("(a)(b)", "xyz"));
    EXPECT_EQ(none.submatch_count(), 0) << "no match, no groups to count";
}

// Positions are byte offsets into the subject Text, while the engine counts UTF-16 units: a
// two-byte character is one unit and two bytes.
TEST(RegexMatcherTest, PositionsAreByteOffsets) {
    struct Case {
        Text pattern;
        Text subject;
        int match_index;
        int submatch_index;  // 0: the match itself
        Text expected;
        int expected_position;
        const char* why;
    };
    const Text ah(AH);
    // In ah+ah+"x "+ah+"x" the bytes are ah 0-1, ah 2-3, x 4, space 5, ah 6-7, x 8. The engine
    // sees the first x at unit 2, but the expected offsets are 4 and 8.
    const Case cases[] = {
        {"a", "aaa", 2, 0, "a", 1, "single-byte subject: the match's own offset"},
        {"a", "aaa", 3, 0, "a", 2, "not an earlier copy of the same text"},
        {"x", ah + ah + "x " + ah + "x", 1, 0, "x", 4, "after two two-byte characters"},
        {"x", ah + ah + "x " + ah + "x", 2, 0, "x", 8, "a second copy after more of them"},
        {"k=(\\d+)", ah + "k=12", 1, 1, "12", 4, "a capture's own offset"},
        {"(\\d)\\d*(\\d)", "1212", 1, 2, "2", 3, "a capture whose text also occurs earlier"},
        {ah + "(.)", "x" + ah + ah + ah, 1, 0, ah + ah, 1, "a match made of two-byte characters"},
        {ah + "(.)", "x" + ah + ah + ah, 1, 1, ah, 3, "its capture"},
        {"()b", "ab", 1, 1, "", 1, "an empty capture that took part"},
        {"$", "ab", 1, 0, "", 2, "an empty match at the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RegexMatcher m;
        ASSERT_TRUE(m.create(c.pattern, c.subject));
        int position = 99;
        // submatch_index 0 selects the whole match through match_text; any other value selects a
        // capture.
        const Text got = c.submatch_index == 0
                             ? m.match_text(c.match_index, &position)
                             : m.submatch_text(c.match_index, c.submatch_index, &position);
        EXPECT_EQ(got, c.expected);
        int expected_position = c.expected_position;
        // find_text's result is offset by the -1, so its index is taken as 1-based. For "1212" the
        // match starts at 0 and "2" is first found at index 2, so this engine's expected position
        // is 0 + 2 - 1 = 1 rather than the capture's own 3.
        if (c.submatch_index != 0 && !test::engine_under_test().pcre2) {
            // The RegExp object gives no index of a capture's own: its position is where the
            // captured text first occurs in the match.
            int match_position = 0;
            const Text match = m.match_text(c.match_index, &match_position);
            expected_position = match_position + find_text(match, c.expected) - 1;
        }
        EXPECT_EQ(position, expected_position);
    }
}

TEST(RegexMatcherTest, FailureSaysWhyCreateGaveFalse) {
    RegexMatcher m;
    // failure() explains a false create: it is non-empty for a rejected pattern, empty after
    // success, and non-empty again once destroy has removed the engine.
    EXPECT_FALSE(m.create("(", "abc"));
    EXPECT_NE(m.failure(), "") << "a rejected pattern";
    EXPECT_TRUE(m.create("b", "abc"));
    EXPECT_EQ(m.failure(), "");
    m.destroy();
    EXPECT_NE(m.failure(), "") << "no engine";
}

TEST(RegexMatcherTest, CreateTwiceReflectsOnlyTheSecond) {
    RegexMatcher m;
    ASSERT_TRUE(m.create("(a)(b)", "ab ab ab"));
    ASSERT_EQ(m.match_count(), 3);
    // copy() keeps references to the first engine and match collection, so the create below on m
    // leaves first unchanged.
    RegexMatcher first = m.copy();

    // A second create with case_sensitive true, multiline false and global false replaces every
    // result of the first.
    ASSERT_TRUE(m.create("c", "xcx", true, false, false));
    EXPECT_EQ(m.match_count(), 1);
    EXPECT_EQ(m.submatch_count(), 0);
    EXPECT_EQ(m.match_text(1), Text("c"));
    EXPECT_EQ(m.match_text(2), Text());
    EXPECT_EQ(m.pattern_text(), Text("c"));
    EXPECT_EQ(m.replace(Text("-")), Text("x-x"));

    // The copy holds its own references to the first engine and collection.
    EXPECT_EQ(first.match_count(), 3);
    EXPECT_EQ(first.submatch_text(3, 2), Text("b"));
    EXPECT_EQ(first.pattern_text(), Text("(a)(b)"));

    // A failed second create leaves nothing of the first.
    ASSERT_FALSE(m.create("(", "ab"));
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.match_text(1), Text());
}

TEST(RegexMatcherTest, ReplaceSpecialSequences) {
    struct Case {
        Text pattern;
        Text subject;
        std::optional<bool> global;
        std::optional<Text> replacement;
        Text expected;
        const char* why;
    };
    const Text ah(AH);
    // replace follows the substitution rules shown in these rows. "$10" with one group is read as
    // $1 then a literal 0, so "abc" becomes "ab0c". A row with global false replaces only the
    // first b of "abcb".
    const Case cases[] = {
        {"(\\w+)=(\\w+)", "a=1 b=2", {}, Text("$2=$1"), "1=a 2=b", "groups by number"},
        {"b", "abc", {}, Text("[$&]"), "a[b]c", "$& is the match"},
        {"b", "abc", {}, Text("[$`|$']"), "a[a|c]c", "$` and $' are the text around it"},
        {"b", "abc", {}, Text("$$"), "a$c", "$$ is one dollar"},
        {"(b)", "abc", {}, Text("$10"), "ab0c", "$10 with one group is $1 and a 0"},
        {"b", "abc", {}, Text("$1$"), "a$1$c", "no such group: literal"},
        {"b", "abcb", false, Text("x"), "axcb", "the settings of the last create: not global"},
        {"b", "abcb", {}, {}, "ac", "the replacement defaults to the empty Text"},
        {"B", "abc", {}, Text(ah), "a" + ah + "c", "two-byte replacement, IgnoreCase"},
        {"(" + ah + ")x", ah + "x" + ah, {}, Text("<$1>"), "<" + ah + ">" + ah, "two-byte capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RegexMatcher m;
        ASSERT_TRUE(m.create(c.pattern, c.subject, {}, {}, c.global));
        // replacement is an optional Text; when it is omitted every match is deleted.
        EXPECT_EQ(m.replace(c.replacement), c.expected);
    }
}

TEST(RegexMatcherTest, DestroyLeavesNoEngine) {
    RegexMatcher m;
    ASSERT_TRUE(m.create("a", "aa"));
    // destroy releases the matcher's thread hold. After it, create fails because no engine can be
    // obtained, and calling destroy again is allowed.
    m.destroy();
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.pattern_text(), Text());
    EXPECT_FALSE(m.create("a", "aa")) << "no thread hold, so no engine";
    EXPECT_EQ(m.pattern_text(), Text());
    EXPECT_EQ(m.replace(Text("b")), Text());
    m.destroy();
}

// Each matcher, copies included, holds the thread's environment from construction to destroy.
TEST(RegexMatcherTest, EveryMatcherBracketsTheThreadEnvironment) {
    // A weak_ptr watches the environment without keeping it alive, so expired() shows when the
    // last holder lets go.
    std::weak_ptr<EngineThread> environment;
    {
        RegexMatcher m;
        // The shared_ptr from enter is dropped at once, so from here on only matchers keep the
        // environment alive.
        environment = EngineThread::enter();
        ASSERT_FALSE(environment.expired());
        RegexMatcher twin = m.copy();
        m.destroy();
        EXPECT_FALSE(environment.expired()) << "the copy still holds it";
        // Moving hands twin's hold to moved; destroying the moved-from twin releases nothing.
        RegexMatcher moved = std::move(twin);
        twin.destroy();
        EXPECT_FALSE(environment.expired()) << "a moved-from matcher holds nothing";
    }
    // moved was the last holder, and its destruction at the end of the scope ended the
    // environment.
    EXPECT_TRUE(environment.expired()) << "the last matcher released it";
}

TEST(RegexMatcherTest, ThreadsHaveTheirOwnEnvironments) {
    RegexMatcher here;
    const std::shared_ptr<EngineThread> mine = EngineThread::enter();
    std::shared_ptr<EngineThread> theirs;
    // The other thread's matcher ends with the lambda, but theirs still holds that thread's
    // environment for the comparison.
    std::thread([&] {
        RegexMatcher there;
        theirs = EngineThread::enter();
    }).join();
    // The two shared_ptrs point to different environments, one per thread.
    EXPECT_NE(mine, theirs);
}

TEST(RegexMatcherTest, Utf16Conversions) {
    struct Case {
        Text text;
        Bytes units;
        const char* why;
    };
    const Case cases[] = {
        {"", Bytes(), "empty"},
        {"Ab", Bytes(std::string("A\0b\0", 4)), "little-endian units"},
        {AH, Bytes(std::string("\x4A\x55", 2)), "U+554A"},
        {"\x80", Bytes(std::string("\xAC\x20", 2)), "0x80 is the euro sign"},
    };
    // Each row is checked in both directions, so the conversions must be exact inverses on these
    // inputs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(text_to_utf16(c.text), c.units);
        EXPECT_EQ(utf16_to_text(c.units), c.text);
    }
    // utf16_to_text drops a trailing odd byte and stops at the first U+0000. Characters that
    // cannot be converted come out as '?' rather than as an error.
    EXPECT_EQ(utf16_to_text(Bytes(std::string("A\0B", 3))), Text("A")) << "odd byte ignored";
    EXPECT_EQ(utf16_to_text(Bytes(std::string("A\0\0\0B\0", 6))), Text("A"))
        << "the Text ends before U+0000";
    EXPECT_EQ(text_to_utf16("a\x81"), Bytes(std::string("a\0?\0", 4))) << "stray lead byte";
    EXPECT_EQ(utf16_to_text(Bytes(std::string("\x3D\xD8\x00\xDE", 4))), Text("?"))
        << "a character beyond code page 936";
}

}  // namespace
}  // namespace kl8
