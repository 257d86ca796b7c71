// The compiled-catalog reader the Windows build translates with, on catalogs made here and on
// the project's own compiled zh_CN catalog.

#include "foundation/message_catalog.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kl8 {
namespace {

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
    const std::uint32_t n = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * n;
    std::uint32_t at = translations + 8 * n;
    std::string tables_o, tables_t, strings;
    for (const auto& [id, text] : entries) {
        put_word(tables_o, static_cast<std::uint32_t>(id.size()), big_endian);
        put_word(tables_o, at + static_cast<std::uint32_t>(strings.size()), big_endian);
        strings += id + '\0';
    }
    for (const auto& [id, text] : entries) {
        put_word(tables_t, static_cast<std::uint32_t>(text.size()), big_endian);
        put_word(tables_t, at + static_cast<std::uint32_t>(strings.size()), big_endian);
        strings += text + '\0';
    }
    std::string out;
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
    std::string table_outside = good;
    table_outside[15] = '\x7f';  // the originals' table far beyond the end
    std::string unterminated = good;
    unterminated.back() = 'x';  // the last translation's terminating zero
    std::string revision_2 = good;
    revision_2[6] = '\x02';  // revision 2.0
    // A hash table of three slots after the strings: slot values are an entry's number + 1.
    auto with_hash = [&good](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        std::string bytes = good;
        std::string header;
        put_word(header, 3, false);
        put_word(header, static_cast<std::uint32_t>(good.size()), false);
        bytes.replace(20, 8, header);
        for (std::uint32_t slot : {a, b, c}) put_word(bytes, slot, false);
        return bytes;
    };
    ASSERT_TRUE(MessageCatalog::parse(with_hash(0, 2, 1))) << "a sound hash table";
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

TEST(MessageCatalogTest, ReadsTheProjectsCompiledChineseCatalog) {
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
