// The record file's tests that use POSIX means: file modes and a file size limit.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "harvest/record_file.h"
#include "harvest/record_io.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

TEST(RecordFileTest, AReadOnlyFileCannotBeOpened) {
    // Root can write to a mode 0444 file, so the failure to open cannot be tested as root.
    if (geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
    test::TempDir dir("record");
    ASSERT_TRUE(test::write_file(dir / "ro.txt", "1\r\n"));
    // The file is made read-only, so opening it for appending must fail.
    chmod((dir / "ro.txt").c_str(), 0444);
    EXPECT_FALSE(RecordFile::open(dir / "ro.txt")->is_open());
}

TEST(RecordFileTest, AFailedWriteLeavesNoPartialLine) {
    test::TempDir dir("record");
    const std::string path = (dir / "r.txt").string();
    // In a child: a file size limit of 10 bytes makes the second line's write fail part-way.
    auto write_past_the_limit = [&path] {
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of killing
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 10;
        setrlimit(RLIMIT_FSIZE, &limit);
        auto file = RecordFile::open(path);
        bool ok = file->insert_line("12345") == InsertResult::written &&
                  file->insert_line("67890") == InsertResult::failed &&
                  file->write_failures() == 1 && !file->error().empty();
        // The exit code carries the child's checks back to the parent: 7 when all hold, 8
        // otherwise.
        std::exit(ok ? 7 : 8);
    };
    EXPECT_EXIT(write_past_the_limit(), testing::ExitedWithCode(7), "");
    // The first line's 7 bytes fit under the 10-byte limit. The second line's bytes that did fit
    // were taken back.
    EXPECT_EQ(test::read_file(dir / "r.txt"), "12345\r\n");
}

TEST(RecordIoTest, OneExclusiveLockAtATime) {
    test::TempDir dir("record");
    RecordIo first;
    RecordIo second;
    ASSERT_EQ(first.open(dir / "r.txt"), RecordIo::OpenResult::opened);
    ASSERT_EQ(second.open(dir / "r.txt"), RecordIo::OpenResult::opened);
    EXPECT_TRUE(first.try_lock_exclusive());
    EXPECT_FALSE(second.try_lock_exclusive());
    first.close();
    // The second descriptor gets the exclusive lock only after the first one closes.
    EXPECT_TRUE(second.try_lock_exclusive()) << "closing the descriptor frees its lock";
}

}  // namespace
}  // namespace kl8
