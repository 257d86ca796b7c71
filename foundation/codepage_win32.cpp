// Code page 936 on Windows' own table (MultiByteToWideChar / WideCharToMultiByte).

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>

#include "foundation/codepage.h"

namespace kl8::cp936 {
namespace {

constexpr UINT CODE_PAGE = 936;
// Runs are cut into pieces the int-sized counts of the calls can hold; a piece ends on a
// character boundary.
constexpr std::size_t MAX_PIECE = std::size_t{1} << 30;

}  // namespace

std::size_t decode_run(const unsigned char* bytes, std::size_t n, char16_t* out) {
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < n) {
        std::size_t piece = std::min(n - i, MAX_PIECE);
        if (piece < n - i) {
            // Step back to a character boundary: count whole characters from i.
            std::size_t end = i;
            while (end < i + piece) end += (bytes[end] >= 0x81 && bytes[end] <= 0xFE) ? 2 : 1;
            if (end > i + piece) end -= 2;
            piece = end - i;
        }
        // Flags 0: every byte of the run is a whole character, so there is nothing to reject;
        // 0x80 gives U+20AC and 0xFF U+F8F5 as on any Windows.
        const int written = MultiByteToWideChar(
            CODE_PAGE, 0, reinterpret_cast<const char*>(bytes + i), static_cast<int>(piece),
            reinterpret_cast<wchar_t*>(out + used), static_cast<int>(piece));
        used += static_cast<std::size_t>(std::max(written, 0));
        i += piece;
    }
    return used;
}

std::size_t encode_run(const char16_t* units, std::size_t n, char* out) {
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t piece = std::min(n - i, MAX_PIECE);
        // No best fit: a character without its own code becomes the default character "?",
        // never a look-alike, as iconv does on the other platforms.
        const int written = WideCharToMultiByte(
            CODE_PAGE, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(units + i),
            static_cast<int>(piece), out + used, static_cast<int>(2 * piece), nullptr, nullptr);
        used += static_cast<std::size_t>(std::max(written, 0));
        i += piece;
    }
    return used;
}

}  // namespace kl8::cp936
