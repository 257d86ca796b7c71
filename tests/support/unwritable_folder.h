#pragma once
// A folder in which no new file can be made, as a program finds Program Files or a read-only
// medium, whoever runs the test (POSIX). A mode of 0555 stops an ordinary user; root ignores
// modes, so for root the folder is also made immutable (chattr +i: FS_IOC_SETFLAGS with
// FS_IMMUTABLE_FL, which needs CAP_LINUX_IMMUTABLE and a file system that keeps the flag, as
// ext4 and tmpfs do). Both are undone by the destructor, so that the folder can be removed.

#include <filesystem>
#include <string>

namespace kl8::test {

class UnwritableFolder {
   public:
    // folder must exist.
    explicit UnwritableFolder(std::filesystem::path folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // A new file could not be made in the folder (checked by trying): false when this system
    // would not refuse one (no way found; why() says what was tried), and the test should be
    // skipped.
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

   private:
    std::filesystem::path folder_;
    bool immutable_ = false;
    bool ok_ = false;
    std::string why_;
};

}  // namespace kl8::test
