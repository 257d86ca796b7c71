// The record file's tests that use POSIX means: file modes, a file size limit, record locks
// and another program's writes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "record/record_file.h"
#include "record/record_io.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

TEST(RecordFileTest, AReadOnlyFileCannotBeOpened) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
    test::TempDir dir("record");
    ASSERT_TRUE(test::write_file(dir / "ro.txt", "1\r\n"));
    // With mode 0444 no write bit is set, so opening for writing is refused.
    chmod((dir / "ro.txt").c_str(), 0444);
    EXPECT_FALSE(RecordFile::open(dir / "ro.txt")->is_open());
}

TEST(RecordFileTest, AFailedWriteLeavesNoPartialLine) {
    test::TempDir dir("record");
    const std::string path = (dir / "r.txt").string();
    // In a child: a file size limit of 10 bytes makes the second line's write fail part-way.
    auto write_past_the_limit = [&path] {
        // With SIGXFSZ ignored, a write past the size limit returns an error instead of ending the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        // Ten bytes hold "12345\r\n", which is 7 bytes, but not the second line, which would end
        // at byte 14.
        limit.rlim_cur = limit.rlim_max = 10;
        setrlimit(RLIMIT_FSIZE, &limit);
        auto file = RecordFile::open(path);
        bool ok = file->insert_line("12345") == InsertResult::written &&
                  file->insert_line("67890") == InsertResult::failed &&
                  file->write_failures() == 1 && !file->error().empty();
        // The child reports through its exit code, 7 only when all four checks held, because
        // EXPECT_EXIT judges only how the child ended.
        std::exit(ok ? 7 : 8);
    };
    EXPECT_EXIT(write_past_the_limit(), testing::ExitedWithCode(7), "");
    // The parent reads back exactly the first line: none of the failed second line reached the
    // file.
    EXPECT_EQ(test::read_file(dir / "r.txt"), "12345\r\n");
}

TEST(RecordIoTest, OneExclusiveLockAtATime) {
    test::TempDir dir("record");
    RecordIo first;
    RecordIo second;
    ASSERT_EQ(first.open(dir / "r.txt"), RecordIo::OpenResult::opened);
    ASSERT_EQ(second.open(dir / "r.txt"), RecordIo::OpenResult::opened);
    EXPECT_TRUE(first.try_lock_exclusive());
    // Both objects opened the same file, but the second is refused while the first holds the lock.
    EXPECT_FALSE(second.try_lock_exclusive());
    first.close();
    EXPECT_TRUE(second.try_lock_exclusive()) << "closing the descriptor frees its lock";
}

// A POSIX record lock on LOCK_OFFSET is what Wine takes for a Windows program's LockFileEx on
// that byte: it and the record file's lock keep each other out, both ways.
TEST(RecordIoTest, TheLockExcludesARecordLockOnItsByteBothWays) {
    test::TempDir dir("record");
    ASSERT_TRUE(test::write_file(dir / "r.txt", ""));
    const int other = ::open((dir / "r.txt").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This is a write lock on exactly the one byte at LOCK_OFFSET.
    lock.l_start = static_cast<off_t>(LOCK_OFFSET);
    lock.l_len = 1;
    {
        RecordIo io;
        ASSERT_EQ(io.open(dir / "r.txt"), RecordIo::OpenResult::opened);
        ASSERT_TRUE(io.try_lock_exclusive());
        // F_SETLK does not wait, so it fails at once while io holds its lock.
        EXPECT_EQ(::fcntl(other, F_SETLK, &lock), -1) << "the other program is kept out";
    }
    ASSERT_EQ(::fcntl(other, F_SETLK, &lock), 0) << "closing the file lets the lock go";
    RecordIo io;
    ASSERT_EQ(io.open(dir / "r.txt"), RecordIo::OpenResult::opened);
    EXPECT_FALSE(io.try_lock_exclusive()) << "the other program's lock keeps the export out";
    // io is still open here, so again can take the lock only if the failed try of io left no lock
    // behind once other is closed.
    RecordIo again;
    ASSERT_EQ(again.open(dir / "r.txt"), RecordIo::OpenResult::opened);
    ::close(other);
    EXPECT_TRUE(again.try_lock_exclusive()) << "a failed try holds nothing";
}

TEST(RecordFileTest, AFileAnotherProgramWroteToIsNotWrittenAgain) {
    test::TempDir dir("record");
    std::string line = "1";
    // The draw number 1 is followed by RECORD_FIELDS - 1 zero fields, which makes a line of full
    // length.
    for (int i = 1; i < RECORD_FIELDS; ++i) line += ",0";
    auto file = RecordFile::open(dir / "r.txt");
    ASSERT_TRUE(file->is_open()) << file->error();
    ASSERT_EQ(file->insert_line(Text(line)), InsertResult::written);
    // Another program appends without asking for the lock.
    const std::string foreign = "2,foreign\r\n";
    const int other = ::open((dir / "r.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::write(other, foreign.data(), foreign.size()), static_cast<ssize_t>(foreign.size()));
    ::close(other);
    // The file now holds bytes this RecordFile did not write, so the insert fails and the foreign
    // line is left as it is.
    EXPECT_EQ(file->insert_line(Text("3" + line.substr(1))), InsertResult::failed);
    EXPECT_TRUE(file->changed_by_another());
    EXPECT_NE(file->error().find("changed by another program"), std::string::npos) << file->error();
    EXPECT_EQ(file->insert_line(Text("4" + line.substr(1))), InsertResult::failed) << "nor later";
    EXPECT_EQ(test::read_file(dir / "r.txt"), line + "\r\n" + foreign) << "its bytes are kept";
}

}  // namespace
}  // namespace kl8
