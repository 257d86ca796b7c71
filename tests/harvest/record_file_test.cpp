/*
 * Tests RecordFile as the harvest uses it. Each inserted line is appended with CR LF, unless
 * exactly the same bytes were already a line when the file was opened. A partial last line is cut
 * before appending. Each line's day feeds held_days, and open and write failures are reported
 * through is_open, error and write_failures. The default record path is also checked.
 */
#include "harvest/record_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "foundation/datetime.h"
#include "quality/row_rules.h"
#include "tests/support/site_process.h"

namespace kl8 {
namespace {

TEST(RecordFileTest, NewFileGetsOneCrLfLinePerInsert) {
    test::TempDir dir("record");
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open()) << file->error();
    EXPECT_EQ(file->insert_line("a,b"), InsertResult::written);
    // An empty line is still written, as a bare CR LF.
    EXPECT_EQ(file->insert_line(""), InsertResult::written);
    // Only lines present at open are skipped; a run's own repeats are written again.
    EXPECT_EQ(file->insert_line("a,b"), InsertResult::written) << "a run's own repeats are kept";
    EXPECT_EQ(test::read_file(dir / "r.txt"), "a,b\r\n\r\na,b\r\n");
    EXPECT_EQ(file->lines_written(), 3);
}

TEST(RecordFileTest, ExistingContentIsKeptAndItsLinesAreNotWrittenAgain) {
    struct Case {
        std::string before;
        std::vector<std::string> lines;
        std::string after;
        int present;
        const char* why;
    };
    // Matching is by whole line and raw bytes. A trailing "3" without CR LF, or "2\r" without LF,
    // is cut, so it is written again in full and not counted as present; "1x" does not match "1".
    const Case cases[] = {
        {"", {"1", "2"}, "1\r\n2\r\n", 0, "empty file"},
        {"1\r\n2\r\n", {"2", "3"}, "1\r\n2\r\n3\r\n", 1, "overlap: only the new line is added"},
        {"1\r\n2\r\n", {"1", "2"}, "1\r\n2\r\n", 2, "all present"},
        {"1\r\n2\r\n3", {"3", "4"}, "1\r\n2\r\n3\r\n4\r\n", 0,
         "a partial last line is cut before appending"},
        {"1\r\n2\r", {"2"}, "1\r\n2\r\n", 0, "a line cut between CR and LF"},
        {"1\r\n", {"1x", "1"}, "1\r\n1x\r\n", 1, "a line that only starts like an old one is new"},
        {"\xB2\xCA\r\n", {"\xB2\xCA"}, "\xB2\xCA\r\n", 1, "code page 936 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("record");
        ASSERT_TRUE(test::write_file(dir / "r.txt", c.before));
        auto file = RecordFile::open(dir / "r.txt");
        ASSERT_TRUE(file->is_open()) << file->error();
        for (const std::string& line : c.lines) file->insert_line(Text(line));
        EXPECT_EQ(test::read_file(dir / "r.txt"), c.after);
        EXPECT_EQ(file->lines_already_present(), c.present);
    }
}

// The expected day number is the raw value of the DateTime made from the date alone.
int day_number(int y, int m, int d) { return static_cast<int>(make_datetime(y, m, d).value); }

TEST(RecordFileTest, LineDayIsReadAsTheCheckReadsIt) {
    struct Case {
        std::string line;
        std::optional<int> day;
        const char* why;
    };
    const Case cases[] = {
        {"100001,2010-09-03 09:05,7,01,02", day_number(2010, 9, 3), "the site's draw time"},
        {"1,2014/1/5", day_number(2014, 1, 5), "no time, no third field"},
        {"1,2014-01-05,09:05,3", day_number(2014, 1, 5), "a comma between date and time"},
        {"1,2014\xC4\xEA"
         "1\xD4\xC2"
         "9\xC8\xD5 8:00,3",
         day_number(2014, 1, 9), "2014年1月9日"},
        {"1,,2014-01-05", std::nullopt, "an empty second field"},
        {"1", std::nullopt, "no second field"},
        {"", std::nullopt, "an empty line"},
        {"1,2014-02-30 09:05", std::nullopt, "no such day"},
        {"1, 2014-01-05", std::nullopt, "a space before the day"},
        {"1,09:05 2014-01-05", std::nullopt, "the day after the time"},
        {std::string("1,2014-01-05\0x", 14), std::nullopt, "a zero byte in the date part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(record_line_day(c.line), c.day);
        EXPECT_EQ(record_line_day(c.line), check_row(c.line).day) << "as the check reads it";
    }
}

TEST(RecordFileTest, HeldDaysComeFromTheOldLinesAndTheWrittenOnes) {
    test::TempDir dir("record");
    ASSERT_TRUE(test::write_file(dir / "r.txt",
                                 "1,2014-01-03 09:05\r\n2,2014-01-01 09:05\r\n3,2014-01-03 "
                                 "09:10\r\n4,2014-01-02 09:05\r\n"));
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open()) << file->error();
    HeldDays held = file->held_days();
    EXPECT_EQ(held.days, (std::vector<int>{day_number(2014, 1, 1), day_number(2014, 1, 2),
                                           day_number(2014, 1, 3)}));
    EXPECT_EQ(held.last_day, day_number(2014, 1, 2)) << "the last line's day, not the latest";
    EXPECT_EQ(held.lines_without_day, 0);

    ASSERT_EQ(file->insert_line("5,2014-01-07 09:05"), InsertResult::written);
    EXPECT_EQ(file->held_days().last_day, day_number(2014, 1, 7));
    EXPECT_EQ(file->held_days().days.size(), 4u);
    ASSERT_EQ(file->insert_line("6,junk"), InsertResult::written);
    EXPECT_EQ(file->held_days().last_day, std::nullopt);
    EXPECT_EQ(file->held_days().lines_without_day, 1);
}

TEST(RecordFileTest, ManyOldLinesAreFoundByTheirBytes) {
    test::TempDir dir("record");
    std::string before;
    // For i below 20000 each value differs, so the file holds 20000 distinct lines in scrambled
    // order.
    for (int i = 0; i < 20000; ++i) before += std::to_string(i * 7919 % 100003) + ",x\r\n";
    ASSERT_TRUE(test::write_file(dir / "r.txt", before));
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open());
    EXPECT_EQ(file->lines_at_open(), 20000);
    int written = 0;
    // Only i from 20000 to 20009 give values not already in the file, so exactly 10 lines are
    // written.
    for (int i = 0; i < 20010; ++i) {
        if (file->insert_line(Text(std::to_string(i * 7919 % 100003) + ",x")) == InsertResult::written)
            ++written;
    }
    EXPECT_EQ(written, 10);
}

TEST(RecordFileTest, FilesThatCannotBeOpenedSayWhy) {
    test::TempDir dir("record");
    std::filesystem::create_directory(dir / "d.txt");
    // A directory in place of the file fails to open, and the error names the path.
    auto directory = RecordFile::open(dir / "d.txt");
    EXPECT_FALSE(directory->is_open());
    EXPECT_NE(directory->error().find("d.txt"), std::string::npos);
    // Inserting into a file that never opened returns no_file and writes nothing.
    EXPECT_EQ(directory->insert_line("x"), InsertResult::no_file);

    // A missing parent directory is not created, so the open fails.
    auto missing_dir = RecordFile::open(dir / "no" / "r.txt");
    EXPECT_FALSE(missing_dir->is_open());

    if (geteuid() != 0) {  // root writes to read-only files
        ASSERT_TRUE(test::write_file(dir / "ro.txt", "1\r\n"));
        chmod((dir / "ro.txt").c_str(), 0444);
        EXPECT_FALSE(RecordFile::open(dir / "ro.txt")->is_open());
    }
}

TEST(RecordFileTest, AFailedWriteLeavesNoPartialLine) {
    test::TempDir dir("record");
    const std::string path = (dir / "r.txt").string();
    // In a child: a file size limit of 10 bytes makes the second line's write fail part-way.
    auto write_past_the_limit = [&path] {
        // Ignoring SIGXFSZ turns the write past the limit into an error that insert_line reports
        // as failed.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 10;
        setrlimit(RLIMIT_FSIZE, &limit);
        auto file = RecordFile::open(path);
        bool ok = file->insert_line("12345") == InsertResult::written &&
                  file->insert_line("67890") == InsertResult::failed &&
                  file->write_failures() == 1 && !file->error().empty();
        std::exit(ok ? 7 : 8);
    };
    EXPECT_EXIT(write_past_the_limit(), testing::ExitedWithCode(7), "");
    // Only the first line remains; the cut-off second write left no bytes behind.
    EXPECT_EQ(test::read_file(dir / "r.txt"), "12345\r\n");
}

TEST(RecordFileTest, DefaultPathIsBesideTheExecutable) {
    EXPECT_EQ(default_record_path().parent_path(), run_directory());
    EXPECT_EQ(default_record_path().filename().string(), "彩票信息.txt");
    // run_directory is where the test binary itself lies.
    EXPECT_TRUE(std::filesystem::exists(run_directory() / "harvest_tests"));
}

}  // namespace
}  // namespace kl8
