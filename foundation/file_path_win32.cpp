#include <stdio.h>

#include <string>

#include "foundation/file_path.h"

namespace kl8 {

StdioFile open_stdio_file(const std::filesystem::path& path, const char* mode) {
    // The mode is ASCII; widened byte by byte.
    std::wstring wide_mode;
    for (const char* m = mode; *m != '\0'; ++m) wide_mode += static_cast<wchar_t>(*m);
    return StdioFile(_wfopen(path.c_str(), wide_mode.c_str()));
}

}  // namespace kl8
