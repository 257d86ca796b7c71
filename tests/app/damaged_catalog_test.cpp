// A damaged compiled catalog beside the program under a Chinese locale: every command still
// runs, in English, with one line naming the catalog. The program is copied into a folder of
// its own with locale/zh_CN/LC_MESSAGES/kl8-export.mo beside it, where it looks for its
// catalogs, and run under zh_CN.UTF-8 (the kl8_chinese_locale fixture's, through LOCPATH).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/support/child_process.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

const std::filesystem::path PROGRAM = KL8_EXPORT_PATH;
// The intact catalog beside the built program is the source of every damaged copy.
const std::filesystem::path CATALOG =
    PROGRAM.parent_path() / "locale" / "zh_CN" / "LC_MESSAGES" / "kl8-export.mo";
// LC_ALL, LC_MESSAGES, LANGUAGE and LC_CTYPE are cleared so that LANG alone chooses the locale,
// and LOCPATH points at the test locales.
const std::vector<std::string> CHINESE = {"LOCPATH=" KL8_TEST_LOCALES,
                                          "LANG=zh_CN.UTF-8",
                                          "LC_ALL=",
                                          "LC_MESSAGES=",
                                          "LANGUAGE=",
                                          "LC_CTYPE="};

// Reads a 32-bit little-endian word. The magic check below confirms that the catalog uses this
// byte order.
std::uint32_t word_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}
void set_word(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(DamagedCatalog, CommandsRunInEnglishAndNameTheCatalog) {
    const std::string good = test::read_file(CATALOG);
    ASSERT_GT(good.size(), 1000u) << CATALOG;
    ASSERT_EQ(word_at(good, 0), 0x950412deu) << "msgfmt writes the machine's byte order";
    // These are GNU .mo header words: the string count, the offsets of the originals' and
    // translations' tables, and the hash table's offset.
    const std::uint32_t count = word_at(good, 8);
    const std::uint32_t originals = word_at(good, 12);
    const std::uint32_t translations = word_at(good, 16);
    const std::uint32_t hash_offset = word_at(good, 24);

    struct Case {
        std::function<void(std::string&)> damage;
        const char* why;
    };
    // Each table entry is a length followed by an offset, 8 bytes in all. So translations + 4 is
    // the first entry's offset, and originals + 8 * (count - 1) is the last original's length.
    const Case cases[] = {
        {[](std::string& b) { set_word(b, 12, 0xFFFFFF00u); }, "the originals' table far away"},
        {[&](std::string& b) { set_word(b, translations + 4, 0x7FFFFFF0u); },
         "the header entry's translation far away"},
        {[&](std::string& b) { set_word(b, originals + 8 * (count - 1), 0x00100000u); },
         "the last message's length beyond the end"},
        {[&](std::string& b) { set_word(b, hash_offset, count + 1000); },
         "a hash slot naming no message"},
        {[&](std::string& b) {
             // Inverts every byte from the originals' table up to the hash table, which covers
             // both string tables.
             for (std::size_t i = originals; i < hash_offset; ++i) b[i] = static_cast<char>(~b[i]);
         },
         "the tables' bytes flipped"},
        {[](std::string& b) {
             // Reverses the four magic bytes so the magic reads in the other byte order, while
             // every other word keeps its own order.
             std::swap(b[0], b[3]);
             std::swap(b[1], b[2]);
         },
         "the magic number in the other byte order, the rest not"},
        {[](std::string& b) { b.resize(b.size() / 2); }, "cut in half"},
        {[](std::string& b) { b.resize(40); }, "cut inside the tables"},
        {[&](std::string& b) {
             // The first translation's offset plus its length lands on its terminating zero byte,
             // which is then overwritten.
             const std::uint32_t at = word_at(b, translations + 4) + word_at(b, translations);
             b[at] = 'x';
         },
         "the header entry without its terminating zero"},
    };
    test::TempDir dir{"catalog"};
    const std::filesystem::path program = dir / "bin" / "kl8-export";
    const std::filesystem::path catalog =
        dir / "bin" / "locale" / "zh_CN" / "LC_MESSAGES" / "kl8-export.mo";
    std::filesystem::create_directories(catalog.parent_path());
    std::filesystem::copy_file(PROGRAM, program);
    const std::filesystem::path record = test::file_with(
        dir / "record.txt",
        test::record_text_of(test::history_rows(make_datetime(2024, 1, 1), {5, 5, 5})));
    // Each command's output in English, from the same program under the C locale.
    struct Run {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    };
    // The expected exit codes are set here, and out and err are filled in below from English runs.
    // A month of 13 makes the last command fail with 2.
    std::vector<Run> runs = {
        {{"--help"}, 0, "", ""},
        {{"--version"}, 0, "", ""},
        {{"check", record.string()}, 0, "", ""},
        {{"--from", "2014-13-01"}, 2, "", ""},
    };
    ASSERT_TRUE(test::write_file(catalog, good));
    for (Run& r : runs) {
        // LC_ALL=C keeps the catalog from being chosen, which gives the English baseline.
        test::ChildProcess p(program.string(), r.args, dir.path(), {"LANG=C", "LC_ALL=C"});
        ASSERT_EQ(p.wait(), r.code) << p.err();
        r.out = p.out();
        r.err = p.err();
    }
    // Guards against an empty baseline, which would make every comparison below pass trivially.
    ASSERT_EQ(runs[0].out.rfind("Usage: kl8-export", 0), 0u) << runs[0].out;
    // The intact catalog, copied the same way, is read: the help is Chinese.
    {
        // Showing that the intact catalog is found in this folder means the later English output
        // comes from the damage, not from a catalog that was never found.
        test::ChildProcess p(program.string(), {"--help"}, dir.path(), CHINESE);
        ASSERT_EQ(p.wait(), 0) << p.err();
        EXPECT_EQ(p.out().rfind("用法：kl8-export", 0), 0u) << p.out();
        EXPECT_EQ(p.err(), "");
    }
    const std::string warning = "kl8-export: the message catalog " + catalog.string() +
                                " is damaged; messages stay in English\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string bytes = good;
        c.damage(bytes);
        // Each damage must really change the bytes, or the case would test only the intact
        // catalog.
        ASSERT_NE(bytes, good);
        ASSERT_TRUE(test::write_file(catalog, bytes));
        for (const Run& r : runs) {
            SCOPED_TRACE(r.args.front());
            test::ChildProcess p(program.string(), r.args, dir.path(), CHINESE);
            EXPECT_EQ(p.wait(), r.code) << "139 is a death by SIGSEGV\n" << p.err();
            EXPECT_EQ(p.out(), r.out);
            // stderr must be the single warning line followed by exactly the baseline's English
            // stderr.
            EXPECT_EQ(p.err(), warning + r.err);
        }
    }
}

}  // namespace
}  // namespace kl8
