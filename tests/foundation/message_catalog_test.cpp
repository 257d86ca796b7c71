// The compiled-catalog reader the Windows build translates with, on catalogs made here and on
// the project's own compiled zh_CN catalog.

#include "foundation/message_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/plural_forms.h"

namespace kl8 {
namespace {

// Appends v as four bytes, most significant first when big_endian and least significant first
// otherwise, so 0x950412de comes out little-endian as de 12 04 95.
void put_word(std::string& out, std::uint32_t v, bool big_endian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = big_endian ? 8 * (3 - i) : 8 * i;
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// A catalog as msgfmt lays it out: header, the two tables, then the strings (each with its
// terminating zero). Entries must come sorted by msgid, the header ("") first.
std::string make_catalog(const std::vector<std::pair<std::string, std::string>>& entries,
                         bool big_endian = false) {
    // The layout fixes every offset: seven header words fill bytes 0 to 27, the originals' table
    // starts at 28 with a length and an offset (8 bytes) per entry, the translations' table
    // follows, and the strings begin at `at`. With two entries the tables start at 28 and 44 and
    // the strings at 60.
    const std::uint32_t n = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * n;
    std::uint32_t at = translations + 8 * n;
    std::string tables_o, tables_t, strings;
    // Each offset is `at` plus the bytes already in strings, so it names that string's first byte;
    // the recorded length leaves out the terminating zero appended after it.
    for (const auto& [id, text] : entries) {
        put_word(tables_o, static_cast<std::uint32_t>(id.size()), big_endian);
        put_word(tables_o, at + static_cast<std::uint32_t>(strings.size()), big_endian);
        strings += id + '\0';
    }
    // Translations go after every msgid, in the same order, so entry i of both tables describes
    // the same message.
    for (const auto& [id, text] : entries) {
        put_word(tables_t, static_cast<std::uint32_t>(text.size()), big_endian);
        put_word(tables_t, at + static_cast<std::uint32_t>(strings.size()), big_endian);
        strings += text + '\0';
    }
    std::string out;
    // Header words in order: magic number, revision 0, entry count, the two table offsets, a hash
    // table size of 0 and its offset, here simply where the strings begin; with_hash rewrites
    // these last two, bytes 20 to 27.
    for (std::uint32_t w : {0x950412deu, 0u, n, originals, translations, 0u, at}) {
        put_word(out, w, big_endian);
    }
    return out + tables_o + tables_t + strings;
}

const std::string ONE_FORM =
    "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=1; plural=0;\n";
const std::string TWO_FORMS =
    "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=(n != 1);\n";

TEST(MessageCatalogTest, FindsMessagesAndPluralFormsInBothByteOrders) {
    for (bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        // The entries are in byte order: "" before '%' before 'n' before 'u'. The plural msgid
        // gets an explicit length of 14 so the zero between singular and plural survives, and
        // find_plural looks it up by the singular part alone.
        const std::string bytes = make_catalog({{"", ONE_FORM},
                                                {std::string("%s day\0%s days", 14), "%s 天"},
                                                {"none", "无"},
                                                {"untranslated", ""}},
                                               big_endian);
        const std::optional<MessageCatalog> catalog = MessageCatalog::parse(bytes);
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->size(), 3u);
        EXPECT_STREQ(catalog->find("none"), "无");
        EXPECT_EQ(catalog->find("None"), nullptr);
        EXPECT_EQ(catalog->find("untranslated"), nullptr) << "an empty translation is none";
        EXPECT_STREQ(catalog->find_plural("%s day", 1), "%s 天");
        EXPECT_STREQ(catalog->find_plural("%s day", 5), "%s 天") << "one form for every n";
    }
    // The two forms are likewise separated by a zero; (n != 1) sends 1 to the first and both 0 and
    // 2 to the second.
    const std::optional<MessageCatalog> two = MessageCatalog::parse(
        make_catalog({{"", TWO_FORMS},
                      {std::string("%s day\0%s days", 14), std::string("%s Tag\0%s Tage", 14)}}));
    ASSERT_TRUE(two);
    EXPECT_STREQ(two->find_plural("%s day", 1), "%s Tag");
    EXPECT_STREQ(two->find_plural("%s day", 0), "%s Tage");
    EXPECT_STREQ(two->find_plural("%s day", 2), "%s Tage");
}

TEST(MessageCatalogTest, RefusesBytesThatAreNoCatalog) {
    const std::string good = make_catalog({{"", ONE_FORM}, {"none", "无"}});
    struct Case {
        std::string bytes;
        const char* why;
    };
    std::string bad_magic = good;
    bad_magic[0] = 'x';
    // Byte 15 is the top byte of the originals' table offset (word 3, bytes 12 to 15
    // little-endian), so 0x7f pushes that offset near 2 GiB.
    std::string table_outside = good;
    table_outside[15] = '\x7f';  // the originals' table far beyond the end
    std::string unterminated = good;
    unterminated.back() = 'x';  // the last translation's terminating zero
    // Byte 6 is the third byte of the revision word (bytes 4 to 7), so the word becomes
    // 0x00020000, a major revision of 2 in its upper half.
    std::string revision_2 = good;
    revision_2[6] = '\x02';  // revision 2.0
    // A hash table of three slots after the strings: slot values are an entry's number + 1.
    auto with_hash = [&good](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // Writes a slot count of 3 and an offset of good.size() over words 5 and 6, then appends
        // the slots little-endian like good. A slot of 0 is empty, so with two entries only 1 and
        // 2 name an entry.
        std::string bytes = good;
        std::string header;
        put_word(header, 3, false);
        put_word(header, static_cast<std::uint32_t>(good.size()), false);
        bytes.replace(20, 8, header);
        for (std::uint32_t slot : {a, b, c}) put_word(bytes, slot, false);
        return bytes;
    };
    ASSERT_TRUE(MessageCatalog::parse(with_hash(0, 2, 1))) << "a sound hash table";
    // Cutting 6 bytes from good removes the translation "无" with its zero and the header text's
    // final newline and zero; cutting at 20 leaves five of the seven header words; the last case
    // keeps two of the three hash slots.
    const Case cases[] = {
        {"", "empty"},
        {good.substr(0, 3), "shorter than the magic number"},
        {bad_magic, "another magic number"},
        {good.substr(0, 20), "cut inside the header"},
        {table_outside, "a table outside the bytes"},
        {good.substr(0, good.size() - 6), "a string cut off"},
        {unterminated, "a string without its terminating zero"},
        {revision_2, "a format revision gettext does not know"},
        {with_hash(0, 3, 1), "a hash slot naming no entry"},
        {with_hash(1, 2, 2), "a hash table without an empty slot"},
        {with_hash(0, 1, 2).substr(0, good.size() + 8), "a hash table cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(MessageCatalog::parse(c.bytes));
    }
}

// Worked for the precedence case with n=10: 2*3 is 6, 10/5 is 2, 2%3 is 2, and 10-6+2 is 6. The
// wrapping cases follow unsigned 64-bit arithmetic: 0-1 is UINT64_MAX, and 2 times (2^64-1) is
// 2^64-2. For Russian n=11, 11%100 is 11, and 11%10 is 1, outside 2 to 4, so form 2.
TEST(PluralFormsTest, EvaluatesAsGettextDoes) {
    struct Case {
        const char* expression;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> values;  // n, value
        const char* why;
    };
    const std::uint64_t max = UINT64_MAX;
    const Case cases[] = {
        {"0;", {{0, 0}, {1, 0}, {7, 0}}, "one form (Chinese)"},
        {"(n != 1);", {{0, 1}, {1, 0}, {2, 1}}, "English"},
        {"n>1;", {{0, 0}, {1, 0}, {2, 1}}, "French"},
        {"(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",
         {{1, 0}, {11, 2}, {21, 0}, {3, 1}, {13, 2}, {24, 1}, {5, 2}, {0, 2}},
         "Russian: ?: nests to the right, && before ||, comparisons before equality"},
        {"n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5",
         {{0, 0}, {1, 1}, {2, 2}, {105, 3}, {111, 4}, {100, 5}},
         "Arabic, without its ';' (the text's end ends it)"},
        {"n - 2 * 3 + 10 / 5 % 3;", {{10, 6}}, "* / % before + -, each from the left"},
        {"n - 1;", {{0, max}}, "unsigned arithmetic wraps below 0"},
        {"n * 18446744073709551615;", {{2, max - 1}}, "and above 2^64"},
        {"!n;", {{0, 1}, {3, 0}}, "logical not"},
        {"n < 2 == 1;", {{1, 1}, {2, 0}}, "< before =="},
        {" ( n\t>= 2 ) ;", {{2, 1}, {1, 0}}, "spaces and tabs between tokens"},
        {"n/3\n", {{9, 3}}, "a line end ends it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::optional<PluralExpression> rule = PluralExpression::parse(c.expression);
        ASSERT_TRUE(rule) << c.expression;
        for (const auto& [n, value] : c.values) EXPECT_EQ(rule->evaluate(n), value) << "n=" << n;
    }
}

// A division or remainder whose divisor could be 0 for any n is refused when parsed, even if only
// some n reach it or the zero comes from wrapping at UINT64_MAX, so evaluate never meets one.
// Depth is refused at 60 levels and read at 40.
TEST(PluralFormsTest, RefusesWhatCouldDivideByZeroOrRunAway) {
    struct Case {
        std::string expression;
        const char* why;
    };
    const Case cases[] = {
        {"n/0;", "a division by zero, for every n (glibc raises SIGFPE)"},
        {"n%0;", "a remainder by zero"},
        {"n%(2-2);", "a divisor that is 0 once worked out"},
        {"n/(n-1);", "a divisor with n in it: 0 for some n"},
        {"n==1 ? 0 : n/(n%2);", "a division only some n reach"},
        {"n/(n+1);", "n + 1 wraps to 0 for the largest n"},
        {"", "no expression"},
        {"n +;", "an operand missing"},
        {"(n;", "a parenthesis left open"},
        {"n ? 1;", "?: without its :"},
        {"-n;", "no unary minus in gettext's grammar"},
        {"n = 1;", "= is not =="},
        {"n & 1;", "& is not &&"},
        {"x;", "an unknown name"},
        {"n 1;", "two operands in a row"},
        {std::string(60, '(') + "n" + std::string(60, ')') + ";", "nested past the limit"},
        {std::string(60, '!') + "n;", "! nested past the limit"},
        {"n" + std::string(600, '+') + ";", "a syntax error deep in a long text"},
        {"0" + std::string(MAX_PLURAL_BYTES, ' ') + ";", "longer than the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(PluralExpression::parse(c.expression)) << c.expression;
    }
    // Within the limits, the same shapes are read.
    EXPECT_TRUE(PluralExpression::parse(std::string(40, '(') + "n" + std::string(40, ')')));
    EXPECT_TRUE(PluralExpression::parse("n/3 + n%7;"));
}

// The rule is read from the header entry's Plural-Forms line, and one that parse refuses makes the
// whole catalog refused. Worked: under the first rule n=12 gives 12%10==2, form 1, "B"; under the
// second n=2 gives 5, past nplurals=2, so "A"; with no Plural-Forms n=0 gives 1, "B".
TEST(PluralFormsTest, CatalogWithADangerousRuleIsRefused) {
    struct Case {
        std::string header;
        bool accepted;
        std::vector<std::pair<std::uint64_t, const char*>> forms;  // n, form
        const char* why;
    };
    const std::string plural_id("%s day\0%s days", 14);
    // Three forms separated by zeros; the explicit length of 5 keeps all of them.
    const std::string three("A\0B\0C", 5);
    const Case cases[] = {
        {"Plural-Forms: nplurals=3; plural=n%10==1 ? 0 : n%10==2 ? 1 : 2;\n",
         true,
         {{1, "A"}, {2, "B"}, {3, "C"}, {12, "B"}},
         "three forms by the rule"},
        {"Plural-Forms: nplurals=2; plural=n==1 ? 0 : 5;\n",
         true,
         {{1, "A"}, {2, "A"}},
         "a form past nplurals is the first, as gettext gives it"},
        {"Content-Type: text/plain; charset=UTF-8\n",
         true,
         {{1, "A"}, {0, "B"}, {2, "B"}},
         "no Plural-Forms: gettext's default (n != 1)"},
        {"Plural-Forms: nplurals=1; plural=n/0;\n", false, {}, "a division by zero"},
        {"Plural-Forms: nplurals=2; plural=n%(n-1);\n", false, {}, "a remainder by zero for n=1"},
        {"Plural-Forms: nplurals=2; plural=n+;\n", false, {}, "an expression that does not parse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::optional<MessageCatalog> catalog =
            MessageCatalog::parse(make_catalog({{"", c.header}, {plural_id, three}}));
        ASSERT_EQ(catalog.has_value(), c.accepted);
        // Refused cases list no forms, so an empty catalog is never dereferenced here.
        for (const auto& [n, form] : c.forms) {
            EXPECT_STREQ(catalog->find_plural("%s day", n), form) << "n=" << n;
        }
    }
}

TEST(MessageCatalogTest, ReadsTheProjectsCompiledChineseCatalog) {
    // load reads the compiled catalog at the path KL8_ZH_CN_CATALOG names, and gives no value for
    // a path that does not exist.
    const std::optional<MessageCatalog> catalog = MessageCatalog::load(KL8_ZH_CN_CATALOG);
    ASSERT_TRUE(catalog) << KL8_ZH_CN_CATALOG;
    EXPECT_GT(catalog->size(), 100u);
    EXPECT_STREQ(catalog->find("Usage: %s [OPTION]...\n"), "用法：%s [选项]...\n");
    EXPECT_STREQ(catalog->find("unknown option '%s'"), "未知选项“%s”");
    EXPECT_STREQ(catalog->find_plural("%s day", 3), "%s 天");
    EXPECT_FALSE(MessageCatalog::load("no-such-catalog.mo"));
}

}  // namespace
}  // namespace kl8
