#pragma once
// ASCII case for protocol text (header names, URL schemes, codings): "A".."Z" fold to
// "a".."z", every other byte stays as it is, whatever the locale (std::tolower follows it).
// Byte by byte: the second byte of a two-byte character in code page 936 is folded too (Text
// knows the pairs: foundation/text.h).

#include <algorithm>
#include <string>
#include <string_view>

namespace kl8 {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Equal but for ASCII case; texts of different lengths never are.
constexpr bool ascii_iequal(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// s begins with prefix but for ASCII case.
constexpr bool ascii_istarts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ascii_iequal(s.substr(0, prefix.size()), prefix);
}

}  // namespace kl8
