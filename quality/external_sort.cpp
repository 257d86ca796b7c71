#include "quality/external_sort.h"

#include <cstdio>
#include <random>
#include <system_error>

namespace kl8 {

SpillFile::~SpillFile() {
    if (!file_.is_open()) return;
    file_.close();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

std::string SpillFile::open() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return ec.message();
    // A name of this sorter's own: 64 random bits, so that sorters of several processes at
    // once never share a file.
    std::random_device random;
    char name[48];
    std::snprintf(name, sizeof name, "kl8-sort-%08x%08x.tmp", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    path_ = folder / name;
    // std::fstream's offsets are 64 bits on every platform this builds for (fseek's long is
    // 32 bits on Windows).
    file_.open(path_, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file_.is_open()) return "cannot create " + path_.string();
    return {};
}

bool SpillFile::append(const void* data, std::size_t bytes) {
    file_.clear();
    file_.seekp(static_cast<std::streamoff>(size_));
    file_.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    if (!file_) return false;
    size_ += bytes;
    return true;
}

bool SpillFile::read_at(std::uint64_t offset, void* out, std::size_t bytes) {
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(static_cast<char*>(out), static_cast<std::streamsize>(bytes));
    return static_cast<bool>(file_) && file_.gcount() == static_cast<std::streamsize>(bytes);
}

}  // namespace kl8
