// The command-line reader against a table of lines, the same on Linux and under Wine.

#include "foundation/command_options.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kl8 {
namespace {

// Ids start at 1. Each row of TABLE carries one, and each GivenOption reports the id of the row it
// matched.
enum Id { FROM = 1, OUT, QUIET, HELP, REFETCH, RETRY_DELAY };

// Each row is a long name, a short letter (0 for none), whether the option takes a value, and its
// id. 'refetch' and 'retry-delay' both begin with 're', so the abbreviation cases can test
// ambiguity.
constexpr std::array<OptionRule, 6> TABLE{{
    {"from", 0, true, FROM},
    {"out", 'o', true, OUT},
    {"quiet", 'q', false, QUIET},
    {"help", 'h', false, HELP},
    {"refetch", 0, false, REFETCH},
    {"retry-delay", 0, true, RETRY_DELAY},
}};

// "name=value" for each option in order, then "|" and the operands; or "error: ..." .
std::string summary(const ParsedOptions& parsed) {
    // A failed parse collapses to its error text, so each case compares a single string.
    if (!parsed.ok()) return "error: " + parsed.error;
    std::string out;
    // A flag shows as 'name=' with an empty value. Names come out as full long names even when
    // given short or abbreviated, which is why '-q' reads as 'quiet='.
    for (const GivenOption& o : parsed.options) out += o.name + "=" + o.value + " ";
    out += "|";
    for (const std::string& operand : parsed.operands) out += " " + operand;
    return out;
}

TEST(CommandOptionsTest, ReadsLinesByTheUsualConventions) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
        const char* why;
    };
    const Case cases[] = {
        {{}, "|", "nothing given"},
        {{"--from", "2014-01-02"}, "from=2014-01-02 |", "a value in the next argument"},
        {{"--from=2014-01-02"}, "from=2014-01-02 |", "a value after ="},
        {{"--from="}, "from= |", "an empty value after ="},
        {{"--out", "-"}, "out=- |", "a value may look like an option"},
        {{"--out", "--quiet"}, "out=--quiet |", "the next argument is the value, whatever it is"},
        {{"-o", "x.svg"}, "out=x.svg |", "a short option's value in the next argument"},
        {{"-ox.svg"}, "out=x.svg |", "a short option's value attached"},
        {{"-qo", "x.svg"},
         "quiet= out=x.svg |",
         "a bundle ending with an option that takes a value"},
        {{"-qh"}, "quiet= help= |", "a bundle of flags"},
        {{"file.txt", "--quiet", "other"}, "quiet= | file.txt other", "operands around options"},
        {{"--quiet", "--", "--from", "-q"}, "quiet= | --from -q", "-- ends the options"},
        {{"-"}, "| -", "a lone dash is an operand"},
        {{"--fr", "2014-01-02"}, "from=2014-01-02 |", "an unambiguous beginning"},
        {{"--ref"}, "refetch= |", "a beginning shared by no other name"},
        {{"--re"},
         "error: option '--re' is ambiguous: it could be --refetch, --retry-delay",
         "an ambiguous beginning"},
        {{"--bogus"}, "error: unknown option '--bogus'", "an unknown long option"},
        {{"-x"}, "error: unknown option '-x'", "an unknown short option"},
        {{"-qx"}, "error: unknown option '-x'", "an unknown short option in a bundle"},
        {{"-\xe6\x97\xa5"},
         "error: unknown option '-\xe6\x97\xa5'",
         "a non-ASCII short option is named whole"},
        {{"--from"}, "error: option --from needs a value", "a value missing at the end"},
        {{"-o"}, "error: option --out needs a value", "a short option's value missing"},
        {{"--quiet=yes"}, "error: option --quiet takes no value", "a value for a flag"},
        {{"--from", "a", "--from", "b"},
         "error: option --from given more than once",
         "a repeated option"},
        {{"--from=a", "--fr", "a"},
         "error: option --from given more than once",
         "repeated with the same value, once abbreviated"},
        {{"-q", "--quiet"},
         "error: option --quiet given more than once",
         "repeated by its short and long names"},
        {{"-qq"}, "error: option --quiet given more than once", "repeated in a bundle"},
        {{"--", "--", "x"}, "| -- x", "only the first -- ends the options"},
    };
    // Each case must match the whole summary, so the order of the options, the long name reported
    // and the exact error wording all count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(summary(parse_options(c.args, TABLE)), c.expected);
    }
}

TEST(CommandOptionsTest, ValueAndHasFindTheGivenOption) {
    const ParsedOptions parsed = parse_options({"--out", "a.svg", "-q"}, TABLE);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.value("out"), "a.svg");
    EXPECT_TRUE(parsed.has("quiet"));
    // A flag that was given has an empty value, which value() returns as an empty string. nullopt
    // is kept for an option that was not given at all.
    EXPECT_EQ(parsed.value("quiet"), "");
    EXPECT_FALSE(parsed.has("from"));
    EXPECT_EQ(parsed.value("from"), std::nullopt);
}

// The id a caller switches on comes from the option's row, however the option was written.
TEST(CommandOptionsTest, EachGivenOptionCarriesTheIdOfItsRow) {
    // '-ox' attaches x as the value of out. '--ret=5' is a beginning that only retry-delay has,
    // while '--re' alone would be ambiguous.
    const ParsedOptions parsed =
        parse_options({"-q", "-ox", "--ret=5", "--fr", "2024-01-01", "--refetch"}, TABLE);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    std::vector<int> ids;
    for (const GivenOption& given : parsed.options) ids.push_back(given.id);
    // The ids come out in the order the options were written, whichever form each took.
    EXPECT_EQ(ids, (std::vector<int>{QUIET, OUT, RETRY_DELAY, FROM, REFETCH}));
}

}  // namespace
}  // namespace kl8
