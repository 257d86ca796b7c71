// A damaged compiled catalog beside the program under a Chinese locale: every command still
// runs, in English, with one line naming the catalog. The program is copied into a folder of
// its own with locale/zh_CN/LC_MESSAGES/kl8-export.mo beside it, where it looks for its
// catalogs, and run under zh_CN.UTF-8 (the kl8_chinese_locale fixture's, through LOCPATH).

#include <gtest/gtest.h>

#include "tests/support/catalog_damage.h"
#include "tests/support/child_process.h"
#include "tests/support/program_folder.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

const std::filesystem::path PROGRAM = KL8_EXPORT_PATH;
const std::filesystem::path CATALOG = test::catalog_beside(PROGRAM);
const std::vector<std::string> CHINESE = {"LOCPATH=" KL8_TEST_LOCALES,
                                          "LANG=zh_CN.UTF-8",
                                          "LC_ALL=",
                                          "LC_MESSAGES=",
                                          "LANGUAGE=",
                                          "LC_CTYPE="};

TEST(DamagedCatalog, CommandsRunInEnglishAndNameTheCatalog) {
    const std::string good = test::read_file(CATALOG);
    ASSERT_GT(good.size(), 1000u) << CATALOG;
    ASSERT_EQ(test::mo_word_at(good, 0), 0x950412deu) << "msgfmt writes the machine's byte order";
    const test::ProgramFolder folder(PROGRAM, "catalog");
    const test::TempDir& dir = folder.root;
    const std::filesystem::path& program = folder.program;
    const std::filesystem::path& catalog = folder.catalog;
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
    std::vector<Run> runs = {
        {{"--help"}, 0, "", ""},
        {{"--version"}, 0, "", ""},
        {{"check", record.string()}, 0, "", ""},
        {{"--from", "2014-13-01"}, 2, "", ""},
    };
    ASSERT_TRUE(test::write_file(catalog, good));
    for (Run& r : runs) {
        test::ChildProcess p(program.string(), r.args, dir.path(), {"LANG=C", "LC_ALL=C"});
        ASSERT_EQ(p.wait(), r.code) << p.err();
        r.out = p.out();
        r.err = p.err();
    }
    ASSERT_EQ(runs[0].out.rfind("Usage: kl8-export", 0), 0u) << runs[0].out;
    // The intact catalog, copied the same way, is read: the help is Chinese.
    {
        test::ChildProcess p(program.string(), {"--help"}, dir.path(), CHINESE);
        ASSERT_EQ(p.wait(), 0) << p.err();
        EXPECT_EQ(p.out().rfind("用法：kl8-export", 0), 0u) << p.out();
        EXPECT_EQ(p.err(), "");
    }
    const std::string warning = "kl8-export: the message catalog " + catalog.string() +
                                " is damaged; messages stay in English\n";
    for (const test::DamagedCatalog& c : test::damaged_catalogs(good)) {
        SCOPED_TRACE(c.why);
        ASSERT_NE(c.bytes, good);
        ASSERT_TRUE(test::write_file(catalog, c.bytes));
        for (const Run& r : runs) {
            SCOPED_TRACE(r.args.front());
            test::ChildProcess p(program.string(), r.args, dir.path(), CHINESE);
            EXPECT_EQ(p.wait(), r.code) << "139 is a death by SIGSEGV\n" << p.err();
            EXPECT_EQ(p.out(), r.out);
            EXPECT_EQ(p.err(), warning + r.err);
        }
    }
}

}  // namespace
}  // namespace kl8
