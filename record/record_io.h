#pragma once
// What the record file needs from the operating system: one file opened for reading and
// writing by its path, reads and writes at explicit offsets (no shared file position), cutting
// the file to a length, an exclusive lock, and the directory of the running executable. One
// file per platform: record_io_posix.cpp (open, pread, pwrite, ftruncate, flock,
// /proc/self/exe, stat) and record_io_win32.cpp (CreateFileW, ReadFile and WriteFile at an
// offset, SetFileInformationByHandle, LockFileEx, GetModuleFileNameW,
// GetFileInformationByHandle).
//
// Failures are results; error_text() describes the last failure of the calling thread in the
// system's words (strerror, FormatMessageW), as UTF-8.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kl8 {

class RecordIo {
   public:
    RecordIo() = default;
    ~RecordIo();
    RecordIo(RecordIo&& other) noexcept;
    RecordIo& operator=(RecordIo&& other) noexcept;
    RecordIo(const RecordIo&) = delete;
    RecordIo& operator=(const RecordIo&) = delete;

    // device: a name that the system takes for a device (on Windows CON, NUL, COM1, "CON.txt"
    // and the like in any folder), which is never opened. cannot_create: the file does not
    // exist and its folder refuses a new file (no permission: a folder such as Program Files;
    // a read-only file system), or the file system is read-only; system_error_text() still
    // names the system's reason.
    enum class OpenResult { opened, failed, not_a_regular_file, device, cannot_create };
    // Opens path for reading and writing, creating it (empty) when it does not exist (failed
    // without create) and never truncating it. Other processes may still open the file for reading
    // and writing: on POSIX also rename or remove it; on Windows not (no FILE_SHARE_DELETE), so
    // that Explorer cannot move the file to the Recycle Bin or rename it while it is open.
    OpenResult open(const std::filesystem::path& path, bool create = true);
    bool is_open() const;
    void close();

    // Reads up to size bytes at offset: the count read, 0 at the end of the file, -1 on failure.
    std::int64_t read_at(char* out, std::size_t size, std::int64_t offset) const;
    // Writes all size bytes at offset, or fails; on failure part of them may be written.
    bool write_all_at(const char* data, std::size_t size, std::int64_t offset);
    // Sets the file's length (cuts what lies beyond it).
    bool truncate(std::int64_t length);
    // The file's length now, as the system sees it (other writers included); -1 on failure.
    std::int64_t size() const;
    // Whether path still names the open file, without opening path again: the same device and
    // inode (POSIX, stat); on Windows, where the file's own open already refuses deleting and
    // renaming over it to every Windows program, the same size and last write time as the
    // open file (GetFileAttributesExW, which makes no handle: a fresh open of the locked file
    // for each check would make Wine's server keep one descriptor for each until the lock
    // ends, since closing a descriptor would drop the process's POSIX locks, and a long run
    // then exhausts the server's descriptors). replaced: path names another file (one renamed
    // over it); missing: path names nothing (the file was deleted or moved away); unknown:
    // the system could not tell (taken as the same file).
    enum class Identity { same, replaced, missing, unknown };
    Identity same_file_as(const std::filesystem::path& path) const;

    // An exclusive lock for as long as the file stays open, without waiting: false when another
    // process (or another open of the file) holds it. It excludes other writers that ask for
    // it, not readers: a lock on the byte LOCK_OFFSET, far beyond any data (Windows' locks over
    // data would also stop readers). POSIX takes it as a record lock (fcntl), which Wine's
    // LockFileEx also takes for a Windows program's lock on the same byte, so that the Linux
    // and the Windows builds exclude each other, and flock on the whole file beside it.
    bool try_lock_exclusive();

   private:
    // The file descriptor (POSIX) or HANDLE (Windows); -1 when closed, which is also
    // INVALID_HANDLE_VALUE.
    std::intptr_t native_ = -1;
};

// The byte that try_lock_exclusive locks: 2^62, far beyond any record file and within every
// system's file offsets (Wine sets no POSIX lock for a range past the largest offset).
inline constexpr std::int64_t LOCK_OFFSET = std::int64_t{1} << 62;

// The last failure of a system call made on this thread, in the system's words (UTF-8).
std::string system_error_text();

// The directory of the running executable, as the system reports it; the current directory
// when it cannot tell.
std::filesystem::path run_directory();

}  // namespace kl8
