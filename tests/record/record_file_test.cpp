/*
 * Tests that RecordFile adds each new line once with a CRLF, keeps what the file already held, and
 * finds old lines by their exact bytes however many there are and in whatever day order they come.
 * Opening reads the existing lines, cuts a last line that may be incomplete and takes the file for
 * itself. insert_line then answers written, already_present or no_file, counting lines written
 * earlier by this process as present too. Opening fails with a message naming the file when the
 * path is a directory, when its folder is missing, or while another RecordFile holds it.
 */
#include "record/record_file.h"

#include <gtest/gtest.h>

#include "foundation/file_path.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

// A line of RECORD_FIELDS fields that starts with head.
std::string rec(const std::string& head) {
    std::string line = head;
    // The head is followed by RECORD_FIELDS - 1 zero fields, giving exactly RECORD_FIELDS fields.
    for (int i = 1; i < RECORD_FIELDS; ++i) line += ",0";
    return line;
}

TEST(RecordFileTest, NewFileGetsOneCrLfLinePerInsert) {
    test::TempDir dir("record");
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open()) << file->error();
    EXPECT_EQ(file->insert_line("a,b"), InsertResult::written);
    // An empty line is written too, as a bare CRLF.
    EXPECT_EQ(file->insert_line(""), InsertResult::written);
    EXPECT_EQ(file->insert_line("a,b"), InsertResult::already_present)
        << "a line this process wrote counts as present";
    EXPECT_EQ(file->insert_line("a,c"), InsertResult::written);
    EXPECT_EQ(test::read_file(dir / "r.txt"), "a,b\r\n\r\na,c\r\n");
    // Three lines were written and one was found present; the counters count inserts, not bytes.
    EXPECT_EQ(file->lines_written(), 3);
    EXPECT_EQ(file->lines_already_present(), 1);
}

TEST(RecordFileTest, ExistingContentIsKeptAndItsLinesAreNotWrittenAgain) {
    struct Case {
        std::string before;
        std::vector<std::string> lines;
        std::string after;
        int present;
        const char* why;
    };
    const std::string r1 = rec("1"), r2 = rec("2"), r3 = rec("3"), r4 = rec("4");
    const std::string gbk = rec("\xB2\xCA");
    // A last line without a trailing CR is cut before appending, even when it has all its fields,
    // because its last field may be short. A last line ending in CR is whole and only gets its LF.
    // Matching is by whole line, so rec("1x") is new beside rec("1").
    const Case cases[] = {
        {"", {r1, r2}, r1 + "\r\n" + r2 + "\r\n", 0, "empty file"},
        {r1 + "\r\n" + r2 + "\r\n",
         {r2, r3},
         r1 + "\r\n" + r2 + "\r\n" + r3 + "\r\n",
         1,
         "overlap: only the new line is added"},
        {r1 + "\r\n" + r2 + "\r\n", {r1, r2}, r1 + "\r\n" + r2 + "\r\n", 2, "all present"},
        {r1 + "\r\n" + r2 + "\r\n3,0,0",
         {r3, r4},
         r1 + "\r\n" + r2 + "\r\n" + r3 + "\r\n" + r4 + "\r\n",
         0,
         "a partial last line is cut before appending"},
        {r1 + "\r\n" + r2 + "\r",
         {r2},
         r1 + "\r\n" + r2 + "\r\n",
         1,
         "a whole line cut between CR and LF gets its LF"},
        {r1 + "\r\n" + r2,
         {r2, r3},
         r1 + "\r\n" + r2 + "\r\n" + r3 + "\r\n",
         0,
         "23 fields without CR may end inside the last field: cut, and written again"},
        {r1 + "\r\n" + r2.substr(0, r2.size() - 1),
         {r2},
         r1 + "\r\n" + r2 + "\r\n",
         0,
         "a last field cut short is never taken for a line"},
        {r1 + "\r\n",
         {rec("1x"), r1},
         r1 + "\r\n" + rec("1x") + "\r\n",
         1,
         "a line that only starts like an old one is new"},
        {gbk + "\r\n", {gbk}, gbk + "\r\n", 1, "code page 936 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir dir("record");
        ASSERT_TRUE(test::write_file(dir / "r.txt", c.before));
        auto file = RecordFile::open(dir / "r.txt");
        ASSERT_TRUE(file->is_open()) << file->error();
        // Each result is left unchecked here; after and present show what the inserts did.
        for (const std::string& line : c.lines) file->insert_line(Text(line));
        EXPECT_EQ(test::read_file(dir / "r.txt"), c.after);
        EXPECT_EQ(file->lines_already_present(), c.present);
    }
}

TEST(RecordFileTest, ManyOldLinesAreFoundByTheirBytes) {
    test::TempDir dir("record");
    std::string before;
    // i * 7919 % 100003 for i below 20000 gives the 20000 held lines.
    for (int i = 0; i < 20000; ++i) before += rec(std::to_string(i * 7919 % 100003)) + "\r\n";
    ASSERT_TRUE(test::write_file(dir / "r.txt", before));
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open());
    EXPECT_EQ(file->lines_at_open(), 20000);
    int written = 0;
    // The loop offers the same formula again up to 20010, so only the indices from 20000 to 20009
    // can give new lines. Expecting 10 written means those values are not among the held ones.
    for (int i = 0; i < 20010; ++i) {
        if (file->insert_line(Text(rec(std::to_string(i * 7919 % 100003)))) ==
            InsertResult::written)
            ++written;
    }
    EXPECT_EQ(written, 10);
    // Lines written by this process count as present too, across the merge of the index.
    for (int i = 0; i < 50000; ++i) file->insert_line(Text(rec("n" + std::to_string(i))));
    int again = 0;
    // Every seventh of the 50000 lines this process wrote is offered again, and none may be
    // written a second time.
    for (int i = 0; i < 50000; i += 7) {
        again += file->insert_line(Text(rec("n" + std::to_string(i)))) == InsertResult::written;
    }
    EXPECT_EQ(again, 0);
}

// A record line of day (of January and February 2024) with draw number n.
std::string dated(int day, int n) {
    // Days past 31 fall in February, so day 33 is 2 February. The minute 10 + n % 50 always has
    // two digits.
    const int month = day <= 31 ? 1 : 2;
    const int mday = day <= 31 ? day : day - 31;
    std::string line = std::to_string(n) + ",2024/" + std::to_string(month) + "/" +
                       std::to_string(mday) + " 09:" + std::to_string(10 + n % 50);
    for (int i = 2; i < RECORD_FIELDS; ++i) line += "," + std::to_string((n + i) % 80 + 1);
    return line;
}

// The lines of a day are indexed when a line of that day comes, and only a few days at once:
// offered in an order that crosses many days again and again (and a hole mended at the file's
// end, and lines without a day), every held line is still found and every new one written once.
TEST(RecordFileTest, LinesAreFoundWhateverOrderTheirDaysComeIn) {
    test::TempDir dir("record");
    constexpr int DAYS = 40, PER_DAY = 5;
    std::string before;
    for (int d = 1; d <= DAYS; ++d) {
        if (d == 7) continue;  // a hole, mended after the later days
        for (int k = 0; k < PER_DAY; ++k) before += dated(d, d * 100 + k) + "\r\n";
    }
    // The lines of day 7 come after those of day 40, so the file's days are not in order.
    for (int k = 0; k < PER_DAY; ++k) before += dated(7, 700 + k) + "\r\n";
    // Two lines without a day end the file. lines_at_open counts them, but held days do not: that
    // gives 202 lines over 40 days.
    before += rec("x1") + "\r\n" + rec("x2") + "\r\n";
    ASSERT_TRUE(test::write_file(dir / "r.txt", before));
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open()) << file->error();
    EXPECT_EQ(file->lines_at_open(), DAYS * PER_DAY + 2);
    EXPECT_EQ(file->held_days().days.size(), static_cast<std::size_t>(DAYS));

    // Days in a stride that visits each day many times over, far more days than are indexed.
    auto crossing = [](int i) { return (i * 17) % DAYS + 1; };
    int present = 0;
    for (int i = 0; i < DAYS * PER_DAY; ++i) {
        const int d = crossing(i);
        // Draw d * 100 + i % PER_DAY is one the file already holds for day d, so each of the 200
        // offers should be present.
        present += file->insert_line(Text(dated(d, d * 100 + i % PER_DAY))) ==
                   InsertResult::already_present;
    }
    // x2 has no day, yet it is found among the held lines, which makes 201 present.
    present += file->insert_line(Text(rec("x2"))) == InsertResult::already_present;
    EXPECT_EQ(present, DAYS * PER_DAY + 1);
    EXPECT_EQ(file->lines_written(), 0);

    int written = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < DAYS * 3; ++i) {
            const int d = crossing(i);
            written +=
                file->insert_line(Text(dated(d, d * 100 + 50 + i % 3))) == InsertResult::written;
        }
    }
    EXPECT_EQ(written, DAYS * 3) << "each new line once, the second round finds them all";

    // Resetting closes the file so it can be opened afresh, and the reopened file counts 202 old
    // lines plus the 120 written.
    file.reset();
    auto again = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(again->is_open()) << again->error();
    EXPECT_EQ(again->lines_at_open(), DAYS * PER_DAY + 2 + DAYS * 3);
}

TEST(RecordFileTest, FilesThatCannotBeOpenedSayWhy) {
    test::TempDir dir("record");
    std::filesystem::create_directory(dir / "d.txt");
    auto directory = RecordFile::open(dir / "d.txt");
    EXPECT_FALSE(directory->is_open());
    EXPECT_NE(directory->error().find("d.txt"), std::string::npos);
    // A RecordFile that failed to open answers no_file to every insert.
    EXPECT_EQ(directory->insert_line("x"), InsertResult::no_file);

    auto missing_dir = RecordFile::open(dir / "no" / "r.txt");
    EXPECT_FALSE(missing_dir->is_open());
    EXPECT_NE(missing_dir->error().find("r.txt"), std::string::npos);
}

TEST(RecordFileTest, OneOpenAtATimeHoldsTheFile) {
    test::TempDir dir("record");
    auto first = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(first->is_open()) << first->error();
    auto second = RecordFile::open(dir / "r.txt");
    // A second RecordFile is refused even within the same process while the first is open.
    EXPECT_FALSE(second->is_open());
    EXPECT_NE(second->error().find("r.txt"), std::string::npos) << second->error();
    EXPECT_NE(second->error().find("in use by another program"), std::string::npos)
        << second->error();
    EXPECT_EQ(second->insert_line(Text(rec("1"))), InsertResult::no_file);
    first.reset();
    EXPECT_TRUE(RecordFile::open(dir / "r.txt")->is_open()) << "closing lets the lock go";
}

TEST(RecordFileTest, AChineseFileNameIsTheNameOnDisk) {
    test::TempDir dir("record");
    // The name goes in as UTF-8 through path_from_utf8, and path_to_utf8 turns the entry found on
    // disk back for comparison.
    const std::filesystem::path path = dir.path() / path_from_utf8("彩票信息.txt");
    auto file = RecordFile::open(path);
    ASSERT_TRUE(file->is_open()) << file->error();
    EXPECT_EQ(file->insert_line("1"), InsertResult::written);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_EQ(path_to_utf8(entry.path().filename()), "彩票信息.txt");
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(test::read_file(path), "1\r\n");
}

TEST(RecordFileTest, DefaultPathIsBesideTheExecutable) {
    EXPECT_EQ(default_record_path().parent_path(), run_directory());
    EXPECT_EQ(path_to_utf8(default_record_path().filename()), "彩票信息.txt");
    // The test binary, with .exe on Windows, must lie in run_directory, which shows run_directory
    // is the executable's folder.
    EXPECT_TRUE(std::filesystem::exists(run_directory() / "harvest_tests") ||
                std::filesystem::exists(run_directory() / "harvest_tests.exe"));
}

}  // namespace
}  // namespace kl8
