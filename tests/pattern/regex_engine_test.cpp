/*
 * Runs the regex engine wrapper against tables of expectations taken from ECMAScript's RegExp,
 * using the engine the process chose. Helpers build an engine through properties and set_pattern,
 * run execute on a shared subject, and flatten the collection into the describe() text, so that
 * each case compares one string. Where a recorded difference of the engine under test exists, it
 * replaces the expectation. The differential test also fails when a recorded difference equals the
 * reference. Other tests cover rejections, properties, bounds, replacement, work limits, line
 * length, engine choice, threads and may_match_empty.
 */
#include "pattern/regex_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/pattern/engine_under_test.h"

namespace kl8 {
namespace {

// Match lists written as "@<first index>=<value>" per match, followed by "(<g1>|<g2>...)" when
// the pattern has groups; "~" marks a group that took no part.
std::u16string describe(const RegexMatches& matches) {
    // For example, "(a)(n)?" over "banana" gives "@1=an(a|n)@3=an(a|n)@5=a(a|~)".
    std::u16string out;
    for (int k = 0; k < matches.count(); ++k) {
        const RegexMatch m = *matches.item(k);
        out += u"@";
        // The index is written as ASCII digits widened unit by unit to UTF-16.
        for (char c : std::to_string(m.first_index())) out += static_cast<char16_t>(c);
        out += u"=";
        out += m.value();
        // Without groups there are no parentheses: "a" over "banana" is "@1=a@3=a@5=a".
        if (m.submatch_count() == 0) continue;
        out += u"(";
        for (int g = 0; g < m.submatch_count(); ++g) {
            if (g > 0) out += u"|";
            const auto capture = m.submatch(g);
            out += capture ? *capture : u"~";
        }
        out += u")";
    }
    return out;
}

// Used to build the expected "@index" text for large indices.
std::u16string to_u16(std::size_t n) {
    std::u16string out;
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

// Narrow copy for failure messages (non-ASCII units become "?").
std::string narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// create needs the thread hold from EngineThread::enter(), since create(nullptr) gives null. Each
// flag is set before the pattern.
std::shared_ptr<RegexEngine> make_engine(std::u16string pattern, bool ignore_case, bool multiline,
                                         bool global) {
    auto engine = RegexEngine::create(EngineThread::enter());
    engine->put_property("IgnoreCase", ignore_case);
    engine->put_property("Multiline", multiline);
    engine->put_property("Global", global);
    engine->set_pattern(std::move(pattern));
    return engine;
}

std::u16string run(const std::u16string& pattern, const std::u16string& subject, bool ignore_case,
                   bool multiline, bool global) {
    auto engine = make_engine(pattern, ignore_case, multiline, global);
    // A null collection means the pattern was refused, and "<rejected>" lets that outcome be
    // compared like any other.
    auto matches = engine->execute(std::make_shared<const std::u16string>(subject));
    return matches ? describe(*matches) : u"<rejected>";
}

// What the engine under test gives where it differs from the reference, when that difference
// is recorded (engine_under_test_*.cpp); nothing otherwise.
const std::u16string* recorded_difference(const std::u16string& pattern,
                                          const std::u16string& subject, bool ignore_case,
                                          bool multiline, bool global) {
    // A linear scan that must match all five keys. The pointer refers into the static engine
    // description, so it stays valid.
    for (const test::ExecuteDifference& d : test::engine_under_test().execute_differences) {
        if (d.pattern == pattern && d.subject == subject && d.ignore_case == ignore_case &&
            d.multiline == multiline && d.global == global) {
            return &d.result;
        }
    }
    return nullptr;
}

// expected is in describe()'s form, with "" for no match.
struct DifferentialCase {
    std::u16string pattern;
    std::u16string subject;
    bool ignore_case;
    bool multiline;
    bool global;
    std::u16string expected;
};

// Expectations from an ECMAScript engine's RegExp (flags i, m, g; no "u"), collected once with
// RegExp.prototype.exec, lastIndex moved on by one after an empty match.
const DifferentialCase DIFFERENTIAL[] = {
    {u"a", u"banana", false, false, true, u"@1=a@3=a@5=a"},
    {u"an", u"banana", false, false, true, u"@1=an@3=an"},
    {u"a", u"banana", false, false, false, u"@1=a"},
    {u"(a)(n)?", u"banana", false, false, true, u"@1=an(a|n)@3=an(a|n)@5=a(a|~)"},
    {u"\\d+", u"ab12cd345", false, false, true, u"@2=12@6=345"},
    {u"\\w+", u"foo_bar baz-9", false, false, true, u"@0=foo_bar@8=baz@12=9"},
    {u"\\s+",
     u"a \t\nb\x0b"
     u"c",
     false, false, true,
     u"@1= \t\n@5=\x0b"
     u""},
    {u"\\bfoo\\b", u"foo food foo.", false, false, true, u"@0=foo@9=foo"},
    {u"\\Bo\\B", u"foo boo", false, false, true, u"@1=o@5=o"},
    {u"a*?", u"aaa", false, false, true, u"@0=@1=@2=@3="},
    {u"a*", u"baaa", false, false, true, u"@0=@1=aaa@4="},
    {u"x*", u"", false, false, true, u"@0="},
    {u"", u"abc", false, false, true, u"@0=@1=@2=@3="},
    {u"(?:ab)+", u"ababab ab", false, false, true, u"@0=ababab@7=ab"},
    {u"a.c", u"abc a\nc", false, false, true, u"@0=abc"},
    {u"a.+?c", u"abcabc", false, false, true, u"@0=abc@3=abc"},
    {u"a.*c", u"abcabc", false, false, true, u"@0=abcabc"},
    {u"^b", u"a\nb", false, true, true, u"@2=b"},
    {u"^b", u"a\nb", false, false, true, u""},
    {u"a$", u"a\na", false, false, true, u"@2=a"},
    {u"a$", u"a\na", false, true, true, u"@0=a@2=a"},
    {u"a$", u"a\n", false, false, true, u""},
    {u"foo(?=bar)", u"foobar foobaz", false, false, true, u"@0=foo"},
    {u"foo(?!bar)", u"foobar foobaz", false, false, true, u"@7=foo"},
    {u"(?<=\\$)\\d+", u"$10 20 $30", false, false, true, u"@1=10@8=30"},
    {u"(?<!\\$)\\b\\d+", u"$10 20", false, false, true, u"@4=20"},
    {u"(a)\\1", u"aa ab", false, false, true, u"@0=aa(a)"},
    {u"(a)|\\1b", u"b", false, false, true, u"@0=b(~)"},
    {u"\\1(a)", u"aa", false, false, true, u"@0=a(a)@1=a(a)"},
    {u"[abc]+", u"xxabcacbxx", false, false, true, u"@2=abcacb"},
    {u"[^abc]+", u"abxyzc", false, false, true, u"@2=xyz"},
    {u"[a-z]+", u"ABC def", true, false, true, u"@0=ABC@4=def"},
    {u"ABC", u"abc AbC", true, false, true, u"@0=abc@4=AbC"},
    {u"ABC", u"abc AbC", false, false, true, u""},
    {u"[^]", u"a\n", false, false, true, u"@0=a@1=\n"},
    {u"[]", u"abc", false, false, true, u""},
    {u"a{2}", u"aaaaa", false, false, true, u"@0=aa@2=aa"},
    {u"a{2,}", u"aaaaa b aa", false, false, true, u"@0=aaaaa@8=aa"},
    {u"a{1,2}?", u"aaa", false, false, true, u"@0=a@1=a@2=a"},
    {u"x{", u"x{", false, false, true, u"@0=x{"},
    {u"\\x41\\u0042", u"AB", false, false, true, u"@0=AB"},
    {u"\\u554a", u"\u554a\u554a", false, false, true, u"@0=\u554a@1=\u554a"},
    {u"\u554a+", u"\u554a\u554ab\u554a", false, false, true, u"@0=\u554a\u554a@3=\u554a"},
    {u"(\\d+)-(\\d+)", u"1-2 33-44", false, false, true, u"@0=1-2(1|2)@4=33-44(33|44)"},
    {u"(a)|(b)", u"ab", false, false, true, u"@0=a(a|~)@1=b(~|b)"},
    {u"colou?r", u"color colour", false, false, true, u"@0=color@6=colour"},
    {u"\\.\\*", u"a.*b", false, false, true, u"@1=.*"},
    {u"(x)?", u"y", false, false, false, u"@0=(~)"},
    {u"[\\d.]+", u"v1.2.3", false, false, true, u"@1=1.2.3"},
    {u"\\W+", u"a, b!", false, false, true, u"@1=, @4=!"},
    {u"\\S+", u" ab  c ", false, false, true, u"@1=ab@5=c"},
    {u"\\D+", u"12ab34", false, false, true, u"@2=ab"},
    {u"\u03a9", u"\u03c9 \u03a9", true, false, true, u"@0=\u03c9@2=\u03a9"},
    {u"\u044f+", u"\u042f\u044f\u042f", true, false, true, u"@0=\u042f\u044f\u042f"},
    {u"\uff41", u"\uff21\uff41", true, false, true, u"@0=\uff21@1=\uff41"},
    {u"\uff41", u"\uff21\uff41", false, false, true, u"@1=\uff41"},
    {u"[\u0430-\u044f]+", u"\u041f\u0420\u0418\u0412\u0415\u0422", true, false, true,
     u"@0=\u041f\u0420\u0418\u0412\u0415\u0422"},
    {u"\\w+\u00e9", u"ab\u00e9 \u00c0B\u00c9", true, false, true, u"@0=ab\u00e9@5=B\u00c9"},
    {u"\\b\u0439", u"\u0439 a\u0439", true, false, true, u"@3=\u0439"},
    {u"\u0439\\B", u"\u0439\u0439a", true, false, true, u"@0=\u0439"},
    {u"[\\w\u00e9]+", u"x\u00c9y-z", true, false, true, u"@0=x\u00c9y@4=z"},
    {u"\\d\u00e9", u"1\u00c9 \uff11\u00e9", true, false, true, u"@0=1\u00c9"},
    {u"(?:)", u"ab", false, false, true, u"@0=@1=@2="},
    {u"$", u"ab", false, false, true, u"@2="},
    {u"^", u"a\nb", false, true, true, u"@0=@2="},
    {u"^", u"a\n", false, true, true, u"@0=@2="},
    {u"^$", u"a\n", false, true, true, u"@2="},
    {u"^", u"a\n", false, false, true, u"@0="},
    {u".*", u"ab\ncd", false, false, true, u"@0=ab@2=@3=cd@5="},
    {u"a|ab", u"ab", false, false, true, u"@0=a"},
    {u"(a+)+b", u"aaab", false, false, true, u"@0=aaab(aaa)"},
    {u"[\\s\\S]", u"a\n", false, false, true, u"@0=a@1=\n"},
    {u"\\t", u"a\tb", false, false, true, u"@1=\t"},
    {u"k", u"\u212a", true, false, true, u""},
    {u"s", u"\u017f", true, false, true, u""},
    {u"(\\w)(\\d)?", u"a1b", false, false, true, u"@0=a1(a|1)@2=b(b|~)"},
    {u"(?:a(b)?)+", u"aab", false, false, true, u"@0=aab(b)"},
    {u"[A-Z][a-z]*", u"Hello World", false, false, true, u"@0=Hello@6=World"},
    {u"<td class=\"td1\">(.*)</td>",
     u"<td class=\"td1\">1</td><td class=\"td1\">2</td>\n<td class=\"td1\">3</td>", false, false,
     true,
     u"@0=<td class=\"td1\">1</td><td class=\"td1\">2</td>(1</td><td class=\"td1\">2)@45=<td "
     u"class=\"td1\">3</td>(3)"},
    {u"<TD>(.*)</td>", u"<td>x</TD>", true, false, true, u"@0=<td>x</TD>(x)"},
    {u"a(?=b)|b", u"abb", false, false, true, u"@0=a@1=b@2=b"},
    {u"(?<n>x)\\k<n>", u"xx x", false, false, true, u"@0=xx(x)"},
};

// The parameter switches the JIT on or off. The setting outlasts the test, so TearDown always
// restores it to on.
class DifferentialTest : public ::testing::TestWithParam<bool> {
   protected:
    void SetUp() override { set_jit_enabled(GetParam()); }
    void TearDown() override { set_jit_enabled(true); }
};

TEST_P(DifferentialTest, AgreesWithTheEcmaScriptRules) {
    // Keeps the table from shrinking below fifty rows.
    EXPECT_GE(std::size(DIFFERENTIAL), 50u);
    for (const DifferentialCase& c : DIFFERENTIAL) {
        SCOPED_TRACE("pattern " + narrow(c.pattern) + " subject " + narrow(c.subject) +
                     (c.ignore_case ? " i" : "") + (c.multiline ? " m" : "") +
                     (c.global ? " g" : ""));
        const std::u16string got = run(c.pattern, c.subject, c.ignore_case, c.multiline, c.global);
        const std::u16string* differs =
            recorded_difference(c.pattern, c.subject, c.ignore_case, c.multiline, c.global);
        EXPECT_EQ(got, differs ? *differs : c.expected)
            << narrow(got) << " vs " << narrow(c.expected);
        if (differs) {
            // A recorded difference that equals the reference is stale and is reported.
            EXPECT_NE(*differs, c.expected) << "a recorded difference that is none";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(JitAndInterpreter, DifferentialTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "jit" : "interpreter"; });

// These expectations are for PCRE2's rules. The RegExp object records its ECMAScript-like results
// for the same rows as differences.
TEST(RegexEngineTest, DotAndSpaceFollowThisEnginesFamilyNotEcmaScript) {
    struct Case {
        std::u16string pattern;
        std::u16string subject;
        std::u16string expected;
        const char* why;
    };
    const Case cases[] = {
        {u"a.b", u"a\rb", u"@0=a\rb", "dot matches a carriage return"},
        {u"a.b", u"a\u2028b a\u2029b", u"@0=a\u2028b@4=a\u2029b", "dot matches U+2028 and U+2029"},
        {u"a.b", u"a\nb", u"", "dot never matches the line feed"},
        {u"a$", u"a\r\nb", u"", "$ without Multiline is the very end only"},
        {u"a$", u"a\rb", u"", "the carriage return ends no line under Multiline either"},
        {u"^b", u"a\u2028b", u"", "nor does U+2028"},
        {u"\\s", u"\u00a0\u3000\ufeff", u"", "\\s is ASCII white space only"},
        {u"\\d", u"\uff11", u"", "\\d is ASCII digits only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::u16string* differs =
            recorded_difference(c.pattern, c.subject, false, true, true);
        // Every case runs without IgnoreCase, with Multiline and Global, which are the flags the
        // recorded rows carry.
        EXPECT_EQ(run(c.pattern, c.subject, false, true, true), differs ? *differs : c.expected);
    }
}

TEST(RegexEngineTest, RejectedPatternsGiveNothing) {
    // These are unbalanced parentheses, a reversed range, a doubled quantifier, a variable-length
    // look-behind and a trailing backslash.
    const std::u16string patterns[] = {u"(", u"a)", u"[z-a]", u"a**", u"(?<=a+)b", u"\\"};
    for (const auto& pattern : patterns) {
        SCOPED_TRACE(narrow(pattern));
        auto engine = make_engine(pattern, false, false, true);
        // A refused pattern gives null from execute and nullopt from replace, while pattern()
        // still returns the text that was set.
        EXPECT_EQ(engine->execute(std::make_shared<const std::u16string>(u"ab")), nullptr);
        EXPECT_EQ(engine->replace(u"ab", u"x"), std::nullopt);
        EXPECT_EQ(engine->pattern(), pattern);
    }
}

TEST(RegexEngineTest, UnknownPropertyIsRefusedAndChangesNothing) {
    auto engine = make_engine(u"a.b", false, false, false);
    // Property names are matched case-sensitively, and a refused name leaves every flag as it was.
    EXPECT_FALSE(engine->put_property("Singleline", true));
    EXPECT_FALSE(engine->put_property("ignorecase", true));
    EXPECT_TRUE(engine->put_property("IgnoreCase", true));
    EXPECT_TRUE(engine->ignore_case());
    EXPECT_FALSE(engine->multiline());
    EXPECT_FALSE(engine->global());
    // Even with IgnoreCase the dot does not match the line feed, so "a.b" finds nothing in "A\nB".
    auto matches = engine->execute(std::make_shared<const std::u16string>(u"A\nB"));
    ASSERT_NE(matches, nullptr);
    EXPECT_EQ(matches->count(), 0);
}

TEST(RegexEngineTest, NoEngineWithoutAThreadHold) {
    EXPECT_EQ(RegexEngine::create(nullptr), nullptr);
}

TEST(RegexEngineTest, ItemsOutsideTheCollectionAreNothing) {
    auto engine = make_engine(u"(a)(b)?", false, false, true);
    auto matches = engine->execute(std::make_shared<const std::u16string>(u"xa"));
    ASSERT_EQ(matches->count(), 1);
    // Only indices 0 to count() - 1 give an item.
    EXPECT_FALSE(matches->item(-1));
    EXPECT_FALSE(matches->item(1));
    const RegexMatch m = *matches->item(0);
    EXPECT_EQ(m.submatch(0), std::u16string_view(u"a"));
    // The group's first index is 1 within "xa". A group that took no part reports -1.
    EXPECT_EQ(m.submatch_first_index(0), 1);
    EXPECT_EQ(m.submatch(1), std::nullopt) << "took no part";
    EXPECT_EQ(m.submatch_first_index(1), -1);
    EXPECT_EQ(m.submatch(2), std::nullopt) << "beyond the groups";
    EXPECT_EQ(m.submatch(-1), std::nullopt);
}

struct ReplaceCase {
    std::u16string pattern;
    std::u16string subject;
    bool ignore_case;
    bool global;
    std::u16string replacement;
    std::u16string expected;
};

// Expectations from an ECMAScript engine's String.prototype.replace.
const ReplaceCase REPLACE[] = {
    {u"(\\w+)-(\\w+)", u"ab-cd ef-gh", false, true, u"$2-$1", u"cd-ab gh-ef"},
    {u"b", u"abc", false, true, u"[$&$&]", u"a[bb]c"},
    {u"b", u"abc", false, true, u"[$`]", u"a[a]c"},
    {u"b", u"abc", false, true, u"[$']", u"a[c]c"},
    {u"b", u"abc", false, true, u"$$", u"a$c"},
    {u"b", u"abc", false, true, u"$0", u"a$0c"},
    {u"(b)", u"abc", false, true, u"$10", u"ab0c"},
    {u"(b)", u"abc", false, true, u"$01", u"abc"},
    {u"(b)", u"abc", false, true, u"$2", u"a$2c"},
    {u"b", u"abc", false, true, u"$", u"a$c"},
    {u"b", u"abc", false, true, u"$x", u"a$xc"},
    {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", u"abcdefghijk", false, true, u"$11$10$1", u"kja"},
    {u"a*", u"baac", false, true, u"x", u"xbxxcx"},
    {u"a", u"aaa", false, false, u"x", u"xaa"},
    {u"(x)?b", u"abc", false, true, u"[$1]", u"a[]c"},
    {u"B", u"abc", true, true, u"$&$&", u"abbc"},
    {u"q", u"abc", false, true, u"z", u"abc"},
    {u"", u"ab", false, true, u"-", u"-a-b-"},
    {u"(a)|(b)", u"ab", false, true, u"<$1$2>", u"<a><b>"},
    {u"$", u"ab", false, true, u"!", u"ab!"},
    {u"b", u"abc", false, true, u"", u"ac"},
};

// The rows fix the replacement syntax. With one group, "$10" is group 1 followed by "0", while
// "$01" is group 1. "$0", "$2" and a lone "$" stay literal. With eleven groups, "$11" is group 11.
TEST(RegexEngineTest, ReplaceAgreesWithTheEcmaScriptRules) {
    for (const ReplaceCase& c : REPLACE) {
        SCOPED_TRACE("pattern " + narrow(c.pattern) + " replacement " + narrow(c.replacement));
        auto engine = make_engine(c.pattern, c.ignore_case, false, c.global);
        EXPECT_EQ(engine->replace(c.subject, c.replacement), c.expected);
    }
}

// Catastrophic backtracking: a start position whose attempt runs out of work counts as no
// match there; matches before it stay, and the search goes on after it.
TEST(RegexEngineTest, RunawaySearchEndsAsNoFurtherMatch) {
    // Only PCRE2 has these work limits.
    if (!test::engine_under_test().pcre2) GTEST_SKIP() << "the work limits are PCRE2's";
    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "jit" : "interpreter");
        set_jit_enabled(jit);
        // Thirty 'a' units then "cb": the nested repeat backtracks without bound at each start, so
        // every attempt runs out and counts as no match.
        const std::u16string runaway = std::u16string(30, u'a') + u"cb";
        EXPECT_EQ(run(u"(a+)+b", runaway, false, false, true), u"");
        // The "ab" before the runaway text still matches, and replace leaves the runaway text as
        // it was.
        EXPECT_EQ(run(u"(a+)+b", u"ab" + runaway, false, false, true), u"@0=ab(a)");
        auto engine = make_engine(u"(a+)+b", false, false, true);
        EXPECT_EQ(engine->replace(u"ab" + runaway, u"-"), u"-" + runaway);
        // 26 units: the first few start positions run out, the real match after them is kept.
        const std::u16string shorter = std::u16string(26, u'a') + u"c ab";
        // 26 'a' units, 'c' and a space put the real "ab" at index 28.
        EXPECT_EQ(run(u"(a+)+b", shorter, false, false, true), u"@28=ab(a)");
    }
    // Restores the JIT for the tests that follow.
    set_jit_enabled(true);
}

// The RegExp object's memory grows with the longest line it scans (about 240 bytes a unit
// under Wine): it is given lines of at most MAX_LINE_UNITS units. PCRE2 bounds its work by
// limits of its own instead and takes any line.
TEST(RegexEngineTest, TheLongestLineTheEngineIsGiven) {
    auto engine = make_engine(u"x(y)", false, false, true);
    // The first line is MAX_LINE_UNITS - 2 'a' units plus "xy", exactly the bound. The second
    // line's "xy" starts at MAX_LINE_UNITS + 1, after the line feed.
    const auto at_bound = std::make_shared<const std::u16string>(
        std::u16string(MAX_LINE_UNITS - 2, u'a') + u"xy\nxy");
    const auto matches = engine->execute(at_bound);
    ASSERT_NE(matches, nullptr) << engine->last_error();
    EXPECT_EQ(describe(*matches), u"@" + to_u16(MAX_LINE_UNITS - 2) + u"=xy(y)@" +
                                      to_u16(MAX_LINE_UNITS + 1) + u"=xy(y)");
    EXPECT_EQ(engine->last_error(), "");

    // Here the second line is one unit over the bound, while the first line's "xy" would still
    // match.
    const std::u16string over = u"xy\n" + std::u16string(MAX_LINE_UNITS + 1, u'a');
    const auto refused = engine->execute(std::make_shared<const std::u16string>(over));
    if (test::engine_under_test().pcre2) {
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->count(), 1);
    } else {
        EXPECT_EQ(refused, nullptr);
        EXPECT_EQ(engine->last_error(), "a line of " + std::to_string(MAX_LINE_UNITS + 1) +
                                            " characters is longer than the " +
                                            std::to_string(MAX_LINE_UNITS) +
                                            " the regular-expression object is given");
        EXPECT_EQ(engine->replace(over, u"z"), std::nullopt);
    }
}

TEST(RegexEngineTest, TheEngineCanBeMadeHere) { EXPECT_EQ(regex_engine_check(), ""); }

TEST(RegexEngineTest, TheProcessUsesTheEngineTheVariableNames) {
    // When the variable is unset or holds another value, only the checks after the branch apply.
    const char* forced = std::getenv(REGEX_ENGINE_VARIABLE);
    const std::string asked = forced == nullptr ? "" : forced;
    if (asked == "regexp") {
        EXPECT_EQ(regex_engine_kind(), RegexEngineKind::regexp_object);
    } else if (asked == "pcre2") {
        EXPECT_EQ(regex_engine_kind(), RegexEngineKind::pcre2);
    }
    const auto engine = RegexEngine::create(EngineThread::enter());
    ASSERT_NE(engine, nullptr);
    // Without an explicit kind, create follows the process's choice.
    EXPECT_EQ(engine->kind(), regex_engine_kind());
    EXPECT_EQ(regex_engine_name(RegexEngineKind::regexp_object), "the system's RegExp object");
    EXPECT_EQ(regex_engine_name(RegexEngineKind::pcre2), "built-in PCRE2");
}

TEST(RegexEngineTest, PcreIsThereWhateverTheProcessChose) {
    const auto engine = RegexEngine::create(EngineThread::enter(), RegexEngineKind::pcre2);
    ASSERT_NE(engine, nullptr);
    engine->put_property("Global", true);
    engine->set_pattern(u"\\d+");
    EXPECT_EQ(describe(*engine->execute(std::make_shared<const std::u16string>(u"a12 3"))),
              u"@1=12@4=3");
#ifndef _WIN32
    // Away from Windows the RegExp object cannot be made, so create gives null.
    EXPECT_EQ(RegexEngine::create(EngineThread::enter(), RegexEngineKind::regexp_object), nullptr);
#endif
}

// Worker threads that make engines of both kinds, match and end, while the environment of
// each is still held or just released: nothing of it may run, or crash, after a thread's end.
TEST(EngineThreadTest, ThreadsEndCleanlyAfterMatching) {
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> workers;
        // Each thread writes only its own slot, and the vector is read only after every thread has
        // been joined. A slot left at -1 means the engine could not be made.
        std::vector<int> found(8, -1);
        for (std::size_t t = 0; t < found.size(); ++t) {
            workers.emplace_back([t, &found] {
                // kept holds the thread's environment, while create takes a hold of its own.
                auto kept = EngineThread::enter();
                // Even threads use PCRE2, and odd threads use the process's kind.
                const auto kind = t % 2 == 0 ? RegexEngineKind::pcre2 : regex_engine_kind();
                auto engine = RegexEngine::create(EngineThread::enter(), kind);
                if (!engine) return;
                engine->put_property("Global", true);
                engine->set_pattern(u"b");
                const auto matches =
                    engine->execute(std::make_shared<const std::u16string>(u"abcb"));
                // "abcb" holds two "b", so a working engine gives 2.
                found[t] = matches ? matches->count() : -1;
                if (t % 4 == 3) {
                    // Released before the thread ends, then entered afresh.
                    engine.reset();
                    kept.reset();
                    // Threads 3 and 7 release both holds and enter afresh. A failed new create
                    // adds 100, which breaks the expected 2.
                    found[t] += RegexEngine::create(EngineThread::enter(), kind) ? 0 : 100;
                }
            });
        }
        for (std::thread& w : workers) w.join();
        for (std::size_t t = 0; t < found.size(); ++t) EXPECT_EQ(found[t], 2) << "thread " << t;
    }
}

// Each change must show on the next execute, without a new engine.
TEST(RegexEngineTest, ChangingASettingRecompiles) {
    auto engine = make_engine(u"abc", false, false, true);
    auto subject = std::make_shared<const std::u16string>(u"ABC abc");
    EXPECT_EQ(describe(*engine->execute(subject)), u"@4=abc");
    engine->put_property("IgnoreCase", true);
    EXPECT_EQ(describe(*engine->execute(subject)), u"@0=ABC@4=abc");
    engine->set_pattern(u"B");
    EXPECT_EQ(describe(*engine->execute(subject)), u"@1=B@5=b");
    engine->put_property("Global", false);
    EXPECT_EQ(describe(*engine->execute(subject)), u"@1=B");
}

TEST(RegexEngineTest, LongRepeatNeedsTheThreadsJitStack) {
    // A group repeated once per unit keeps a backtracking frame per unit; 20000 of them are
    // more than the JIT's 32 KiB machine-stack default holds but within the thread's stack.
    const std::u16string subject = std::u16string(20000, u'a') + u"!";
    for (const bool jit : {true, false}) {
        SCOPED_TRACE(jit ? "jit" : "interpreter");
        set_jit_enabled(jit);
        // Every unit of the subject must be taken by the one match.
        const std::u16string got = run(u"(?:a|b)+!", subject, false, false, true);
        // EXPECT_TRUE keeps 20000 units out of the failure message, which prints only the length.
        EXPECT_TRUE(got == u"@0=" + subject) << got.size() << " units";
    }
    set_jit_enabled(true);
}

}  // namespace
}  // namespace kl8

namespace kl8 {
namespace {

// may_match_empty decides on Windows whether a global search must step past empty matches
// itself; a pattern wrongly read as never empty would hang the RegExp object under Wine, so
// every "never empty" answer here is also checked against the engine.
TEST(MayMatchEmpty, ReadsThePatternsSyntax) {
    struct Case {
        std::u16string pattern;
        bool may_be_empty;
        const char* why;
    };
    // "a{,2}" and "a{" read the brace as a literal, so they need a unit. Syntax that cannot be
    // read is answered "may be empty".
    const std::vector<Case> cases = {
        {u"", true, "the empty pattern"},
        {u"a", false, "a literal"},
        {u"ab|c", false, "alternatives that each take a unit"},
        {u"ab|", true, "an empty alternative"},
        {u"a*", true, "star"},
        {u"a+", false, "plus"},
        {u"a?", true, "question mark"},
        {u"a+?", false, "lazy plus"},
        {u"a*?b", false, "a lazy star before a literal"},
        {u"a{0}", true, "zero repeats"},
        {u"a{0,3}", true, "at least zero"},
        {u"a{2,}", false, "at least two"},
        {u"a{,2}", false, "\"{\" without a low bound is a literal"},
        {u"a{", false, "an unclosed \"{\" is a literal"},
        {u"^", true, "an anchor"},
        {u"^$", true, "two anchors"},
        {u"\\b", true, "a word boundary"},
        {u"\\B", true, "not a word boundary"},
        {u"\\d", false, "a class escape"},
        {u"(a)\\1", false, "a back-reference after a unit"},
        {u"(a?)\\1", true, "a back-reference to an empty group"},
        {u"[abc]", false, "a class"},
        {u"[]", false, "the empty class matches nothing, never the empty text"},
        {u"[^]]", false, "a negated class starting with \"]\""},
        {u"[\\]]*x", false, "an escaped \"]\" inside a class"},
        {u"(?:a|b)+", false, "a non-capturing group"},
        {u"(?=a)", true, "a look-ahead"},
        {u"(?!a)", true, "a negative look-ahead"},
        {u"(?<=a)b", false, "a look-behind before a literal"},
        {u"(?<=a)", true, "a look-behind alone"},
        {u"(?<n>a)", false, "a named group"},
        {u"(a*)", true, "a group that may be empty"},
        {u"(a*)b", false, "a group that may be empty before a literal"},
        {u"a)", true, "an unbalanced \")\": in doubt"},
        {u"\\", true, "a lone backslash at the end: in doubt"},
        {u"<td>(.*?)</td>", false, "a row's cell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(may_match_empty(c.pattern), c.may_be_empty) << narrow(c.pattern);
    }

    // Includes the empty subject, lines for the anchors, and table cells for the row pattern.
    const std::vector<std::u16string> subjects = {u"", u"a", u"ab aab\nb", u"<td></td><td>x</td>",
                                                  u"aaaa"};
    for (const Case& c : cases) {
        if (c.may_be_empty) continue;
        SCOPED_TRACE(c.why);
        // Multiline and Global make every match in each subject count, not only the first.
        auto engine = make_engine(c.pattern, false, true, true);
        for (const std::u16string& subject : subjects) {
            const auto matches = engine->execute(std::make_shared<const std::u16string>(subject));
            if (!matches) continue;  // a pattern the engine rejects matches nothing
            for (int k = 0; k < matches->count(); ++k) {
                // Any empty match from a pattern answered "never empty" is a failure.
                EXPECT_FALSE(matches->item(k)->value().empty())
                    << narrow(c.pattern) << " over " << narrow(subject);
            }
        }
    }
}

}  // namespace
}  // namespace kl8
