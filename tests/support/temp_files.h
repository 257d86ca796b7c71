#pragma once
// Temporary directories and whole-file reads and writes for the tests, on every platform.

#include <filesystem>
#include <string>
#include <string_view>

namespace kl8::test {

// A fresh empty directory under the system's temporary directory, removed with its contents
// by the destructor.
class TempDir {
   public:
    explicit TempDir(std::string_view tag = "kl8");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

   private:
    std::filesystem::path path_;
};

// Writes bytes to a file, replacing it; false on failure.
bool write_file(const std::filesystem::path& file, std::string_view bytes);
// write_file for a file a test goes on to read: the file's path; a failure to write it is a
// test failure.
std::filesystem::path file_with(const std::filesystem::path& file, std::string_view bytes);
// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);

}  // namespace kl8::test
