// The record file's system calls on POSIX systems.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "record/record_io.h"

namespace kl8 {

RecordIo::OpenResult RecordIo::open(const std::filesystem::path& path, bool create) {
    close();
    // Read access is needed to find the lines the file already holds.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0) {
        const int error = errno;
        // The folder refuses a new file, or nothing can be written on this file system.
        struct stat st {};
        const bool missing = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
        errno = error;
        if (error == EROFS || ((error == EACCES || error == EPERM) && missing))
            return OpenResult::cannot_create;
        return OpenResult::failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return OpenResult::not_a_regular_file;
    }
    native_ = fd;
    return OpenResult::opened;
}

bool RecordIo::is_open() const { return native_ >= 0; }

void RecordIo::close() {
    if (native_ >= 0) ::close(static_cast<int>(native_));
    native_ = -1;
}

std::int64_t RecordIo::read_at(char* out, std::size_t size, std::int64_t offset) const {
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(native_), out, size, offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool RecordIo::write_all_at(const char* data, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(static_cast<int>(native_), data + done, size - done,
                                   offset + static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing without an error (no room left) fails as ENOSPC.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool RecordIo::truncate(std::int64_t length) {
    return ::ftruncate(static_cast<int>(native_), length) == 0;
}

std::int64_t RecordIo::size() const {
    struct stat st {};
    if (::fstat(static_cast<int>(native_), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

RecordIo::Identity RecordIo::same_file_as(const std::filesystem::path& path) const {
    struct stat held {};
    if (::fstat(static_cast<int>(native_), &held) != 0) return Identity::unknown;
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Identity::missing : Identity::unknown;
    }
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino ? Identity::same
                                                                      : Identity::replaced;
}

bool RecordIo::try_lock_exclusive() {
    const int fd = static_cast<int>(native_);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EINTR) return false;
    }
    // The record lock is what a Windows program under Wine sees (and takes) as its lock. An
    // open file description's lock (not the process's): closing another descriptor of the
    // same file in this process does not release it.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(LOCK_OFFSET);
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EINTR) break;
    }
    const int error = errno;
    ::flock(fd, LOCK_UN);
    errno = error;
    return false;
}

std::string system_error_text() { return std::strerror(errno); }

std::filesystem::path run_directory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace kl8
