/*
 * Checks the literal-prefix helpers. literal_prefix returns the leading run of a pattern that can
 * only match itself. LiteralFinder searches a subject for such a run, with optional ASCII case
 * folding. The finder is compared, position by position, with a naive search over random subjects.
 */
#include "pattern/literal_prefix.h"

#include <gtest/gtest.h>

#include <random>

namespace kl8 {
namespace {

TEST(LiteralPrefixTest, StopsAtTheFirstCharacterThatMeansMore) {
    struct Case {
        std::u16string pattern;
        std::u16string prefix;
        const char* why;
    };
    // A quantifier takes back the unit before it ("abc*" gives "ab"), since that unit may repeat
    // or vanish. A leading anchor, an option group, a repeated first unit, or an alternative
    // anywhere leaves no prefix at all.
    const Case cases[] = {
        {u"\n  <td class=\"td1\">(.*)</td>", u"\n  <td class=\"td1\">", "up to the group"},
        {u"abc", u"abc", "all literal"},
        {u"abc*", u"ab", "the last unit is repeated"},
        {u"abc+d", u"ab", "+"},
        {u"abc?", u"ab", "?"},
        {u"abc{2}", u"ab", "a counted repeat"},
        {u"ab.c", u"ab", "the dot"},
        {u"ab\\nc", u"ab", "an escape"},
        {u"ab[c]", u"ab", "a class"},
        {u"^abc", u"", "an anchor first"},
        {u"ab$", u"ab", "an anchor later"},
        {u"abc|abd", u"", "an alternative anywhere"},
        {u"(?i)abc", u"", "an option group"},
        {u"a*bc", u"", "a repeat of the first unit"},
        {u"", u"", "the empty pattern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(literal_prefix(c.pattern), c.prefix);
    }
}

// The naive search, for comparison.
std::size_t naive_find(std::u16string_view s, std::u16string_view lit, std::size_t from,
                       bool fold) {
    // Folds only A to Z, by adding 32: 'A' (0x41) becomes 'a' (0x61). Units outside ASCII stay as
    // they are, so the finder must fold the same way.
    auto f = [fold](char16_t c) {
        return fold && c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    };
    // The window must fit in the subject, so a start past size() - lit.size() gives npos.
    for (std::size_t i = from; i + lit.size() <= s.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; all && k < lit.size(); ++k) all = f(s[i + k]) == f(lit[k]);
        if (all) return i;
    }
    return std::u16string_view::npos;
}

TEST(LiteralPrefixTest, FinderAgreesWithANaiveSearch) {
    // A fixed seed makes any failure repeat with the same subjects.
    std::mt19937 random(12345);
    // Mixes letter cases, markup, white space and two units above ASCII, so that folding and
    // non-ASCII units both get exercised.
    const std::u16string alphabet = u"aAbB<>\n \t\"x\u00C4\u4E00";
    const std::u16string literals[] = {u"\n \t<a", u"ab", u"AB<", u"<>", u"\u4E00a\n", u"a"};
    for (int round = 0; round < 2000; ++round) {
        // Subject lengths run from 0 to 59.
        std::u16string subject(random() % 60, u' ');
        for (char16_t& c : subject) c = alphabet[random() % alphabet.size()];
        const std::u16string& literal = literals[round % std::size(literals)];
        // Six literals with an even count means each literal keeps one fold setting: "\n \t<a",
        // "AB<" and the third non-ASCII literal are folded, while "ab", "<>" and "a" are not.
        const bool fold = round % 2 == 0;
        const LiteralFinder finder(literal, fold);
        // Starts run to one past the end, so out-of-range positions must give npos just like the
        // naive search.
        for (std::size_t from = 0; from <= subject.size() + 1; ++from) {
            ASSERT_EQ(finder.find(subject, from), naive_find(subject, literal, from, fold))
                << "round " << round << " from " << from;
        }
    }
}

}  // namespace
}  // namespace kl8
