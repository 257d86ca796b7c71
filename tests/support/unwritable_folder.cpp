#include "tests/support/unwritable_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kl8::test {
namespace {

// Whether a new file can be made in folder: tried, and removed again.
bool takes_a_new_file(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".kl8-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Sets or clears the folder's immutable flag; false (errno set) when the system refuses.
bool set_immutable(const std::filesystem::path& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return done;
}

}  // namespace

UnwritableFolder::UnwritableFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    ::chmod(folder_.c_str(), 0555);
    if (!takes_a_new_file(folder_)) {
        ok_ = true;
        return;
    }
    // Root: modes do not stop it.
    if (!set_immutable(folder_, true)) {
        why_ = "mode 0555 does not stop this user, and the immutable flag could not be set: " +
               std::string(std::strerror(errno));
        return;
    }
    immutable_ = true;
    ok_ = !takes_a_new_file(folder_);
    if (!ok_) why_ = "the folder takes new files even when immutable";
}

UnwritableFolder::~UnwritableFolder() {
    if (immutable_) set_immutable(folder_, false);
    ::chmod(folder_.c_str(), 0755);
}

}  // namespace kl8::test
