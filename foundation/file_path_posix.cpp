/*
 * Opens a stdio file on POSIX by handing the path's own bytes straight to fopen.
 */
#include "foundation/file_path.h"

namespace kl8 {

StdioFile open_stdio_file(const std::filesystem::path& path, const char* mode) {
    // A failed fopen gives a null pointer, so the result is an empty StdioFile with errno left as
    // fopen set it.
    return StdioFile(std::fopen(path.c_str(), mode));
}

}  // namespace kl8
