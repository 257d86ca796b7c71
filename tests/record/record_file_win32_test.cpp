// The record file's tests that use Windows means: file attributes and byte-range locks.

#include <gtest/gtest.h>
#include <windows.h>

#include "record/record_file.h"
#include "record/record_io.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

// Whether a handle of this process can write at offset of the file: Wine run by root writes
// read-only files, and Wine does not hold a write against another handle's byte-range lock.
bool system_lets_write(const std::filesystem::path& path, DWORD offset) {
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at{};
    at.Offset = offset;
    DWORD put = 0;
    // Writes back the byte that is there (the test files hold "1\r\n" or "12345\r\n").
    char byte = 0;
    DWORD got = 0;
    OVERLAPPED read_at = at;
    const bool read = ReadFile(h, &byte, 1, &got, &read_at) && got == 1;
    const bool wrote = read && WriteFile(h, &byte, 1, &put, &at) && put == 1;
    CloseHandle(h);
    return wrote;
}

TEST(RecordFileTest, AReadOnlyFileCannotBeOpened) {
    test::TempDir dir("record");
    ASSERT_TRUE(test::write_file(dir / "ro.txt", "1\r\n"));
    ASSERT_TRUE(SetFileAttributesW((dir / "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    if (system_lets_write(dir / "ro.txt", 0)) {
        SetFileAttributesW((dir / "ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this system writes read-only files (Wine run by root)";
    }
    auto file = RecordFile::open(dir / "ro.txt");
    EXPECT_FALSE(file->is_open());
    EXPECT_NE(file->error().find("ro.txt"), std::string::npos) << file->error();
    SetFileAttributesW((dir / "ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another handle locks 100 bytes from offset 3 on, so the second line (bytes 7 to 13) cannot
// be written: the file keeps the first line only.
TEST(RecordFileTest, AFailedWriteLeavesNoPartialLine) {
    test::TempDir dir("record");
    const std::filesystem::path path = dir / "r.txt";
    auto file = RecordFile::open(path);
    ASSERT_TRUE(file->is_open()) << file->error();
    ASSERT_EQ(file->insert_line("12345"), InsertResult::written);

    const HANDLE other =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED from_three{};
    from_three.Offset = 3;
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0,
                           &from_three));
    if (system_lets_write(path, 5)) {
        UnlockFileEx(other, 0, 100, 0, &from_three);
        CloseHandle(other);
        GTEST_SKIP() << "this system does not hold writes against a lock (Wine)";
    }
    EXPECT_EQ(file->insert_line("67890"), InsertResult::failed);
    EXPECT_EQ(file->write_failures(), 1);
    EXPECT_FALSE(file->error().empty());
    UnlockFileEx(other, 0, 100, 0, &from_three);
    CloseHandle(other);
    EXPECT_EQ(test::read_file(path), "12345\r\n");
    EXPECT_EQ(file->insert_line("67890"), InsertResult::written) << "the next line goes on";
    EXPECT_EQ(test::read_file(path), "12345\r\n67890\r\n");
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
    EXPECT_TRUE(second.try_lock_exclusive()) << "closing the handle frees its lock";
}

// While a RecordFile holds the file, Explorer's moves to the Recycle Bin and renames (which
// need the file opened for deleting) fail with a sharing violation; readers and a second
// writer that the lock then refuses still open it. Once it is let go, the file can be moved.
TEST(RecordFileTest, WhileOpenTheFileCannotBeMovedOrDeleted) {
    test::TempDir dir("record");
    const std::filesystem::path path = dir / "r.txt";
    const std::filesystem::path moved = dir / "moved.txt";
    auto file = RecordFile::open(path);
    ASSERT_TRUE(file->is_open()) << file->error();
    ASSERT_EQ(file->insert_line("12345"), InsertResult::written);

    EXPECT_FALSE(MoveFileW(path.c_str(), moved.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExW(path.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const HANDLE for_deleting =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(for_deleting, INVALID_HANDLE_VALUE) << "opened for deleting";
    if (for_deleting != INVALID_HANDLE_VALUE) CloseHandle(for_deleting);

    const HANDLE reader =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "a reader (an editor, check) still opens it";
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    auto second = RecordFile::open(path);
    EXPECT_FALSE(second->is_open());
    EXPECT_NE(second->error().find("in use by another program"), std::string::npos)
        << second->error();

    EXPECT_EQ(test::read_file(path), "12345\r\n");
    file.reset();
    EXPECT_TRUE(MoveFileW(path.c_str(), moved.c_str())) << "free once let go";
    EXPECT_EQ(test::read_file(moved), "12345\r\n");
}

}  // namespace
}  // namespace kl8
