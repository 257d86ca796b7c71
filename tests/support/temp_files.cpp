/*
 * Creates the temporary directory portably by trying random names under the system temporary
 * directory, and handles whole-file reads and writes. create_directory reports false for a name
 * that already exists, so a directory that is made belongs to this object alone. After 100 failed
 * tries path_ stays empty, and the destructor then removes nothing. write_file replaces a file's
 * bytes, file_with turns a failed write into a gtest failure, and read_file returns whatever bytes
 * the file yields.
 */
#include "tests/support/temp_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace kl8::test {

TempDir::TempDir(std::string_view tag) {
    // A name no other directory has: create_directory is false for one that exists, so the
    // directory is this object's alone.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // The loop stops at the first directory created or after 100 tries.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            base / (std::string(tag) + "-" + std::to_string(random() % 1'000'000'000'000ull));
        std::error_code ec;
        // With the error_code overload, a failure counts as one more try instead of throwing.
        if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
    }
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is false if the file could not be opened or the write failed.
    return static_cast<bool>(out);
}

std::filesystem::path file_with(const std::filesystem::path& file, std::string_view bytes) {
    // The path is returned even on failure, so the test goes on and reports a failure instead of
    // aborting.
    if (!write_file(file, bytes)) ADD_FAILURE() << "cannot write " << file;
    return file;
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // Streaming the whole buffer copies every byte, including zero bytes; a file that cannot be
    // opened gives an empty string.
    text << in.rdbuf();
    return text.str();
}

}  // namespace kl8::test
