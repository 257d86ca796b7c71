#pragma once
// File names on every platform. Names travel through the program as UTF-8 (the command line,
// messages); the system gets the path's own characters: bytes on POSIX, UTF-16 on Windows,
// where a narrow name would go through the ANSI code page and lose Chinese characters.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kl8 {

// The path named by UTF-8 bytes. (A path made from a std::string takes the bytes in the
// narrow encoding of the C library: on POSIX the same bytes, on Windows one character per
// byte.) On POSIX the bytes are kept as they are, valid UTF-8 or not.
inline std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The path's name as UTF-8, for messages and for path_from_utf8.
inline std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

struct StdioFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

// std::fopen with a path: mode as for fopen ("rb", "wb", ...). Empty on failure, errno set.
// One file per platform (file_path_posix.cpp, file_path_win32.cpp).
StdioFile open_stdio_file(const std::filesystem::path& path, const char* mode);

}  // namespace kl8
