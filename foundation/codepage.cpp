#include "foundation/codepage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kl8 {

namespace {

constexpr char16_t REPLACEMENT_UNIT = u'?';
constexpr char REPLACEMENT_BYTE = '?';

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Bytes of code page 936 that are a character on their own: ASCII, 0x80 and 0xFF.
bool is_single(unsigned char b) { return b < 0x81 || b == 0xFF; }
bool is_trail_byte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

}  // namespace

std::u16string text_to_u16(const Text& t) {
    std::u16string out;
    text_to_u16(t.view(), out);
    return out;
}

void text_to_u16(std::string_view text, std::u16string& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Every byte yields at most one unit: a pair gives one, a single byte or a "?" one. Only
    // the units beyond out's present size are cleared by resize; every unit up to used is
    // written below.
    if (out.size() < n) out.resize(n);
    char16_t* const dst = out.data();
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < n) {
        // Pages are mostly ASCII: sixteen bytes at a time while none has its top bit set,
        // each widened by interleaving it with zero bytes (x86 is little-endian).
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= n) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            if (_mm_movemask_epi8(block) != 0) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + used),
                             _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + used + 8),
                             _mm_unpackhi_epi8(block, zero));
            used += 16;
            i += 16;
        }
#endif
        while (i + 8 <= n) {
            std::uint64_t block;
            std::memcpy(&block, bytes + i, 8);
            if (block & 0x8080808080808080u) break;
            for (int k = 0; k < 8; ++k) dst[used + k] = bytes[i + k];
            used += 8;
            i += 8;
        }
        while (i < n && bytes[i] < 0x80) dst[used++] = bytes[i++];
        if (i == n) break;
        // A run of whole non-ASCII characters: 0x80 and 0xFF stand alone, a byte 0x81..0xFE
        // leads a pair whose second byte (0x40..0xFE but 0x7F) may well be ASCII.
        std::size_t end = i;
        while (end < n && bytes[end] >= 0x80) {
            if (is_single(bytes[end])) {
                ++end;
            } else if (end + 1 < n && is_trail_byte(bytes[end + 1])) {
                end += 2;
            } else {
                break;
            }
        }
        if (end > i) {
            used += cp936::decode_run(bytes + i, end - i, dst + used);
            i = end;
        }
        if (i < n && bytes[i] >= 0x80) {
            // A lead byte without a second byte: the "?" takes the lead byte only, and the
            // byte after it is read again as the start of a character, so a line feed or a
            // comma after a stray lead byte stays where it was.
            dst[used++] = REPLACEMENT_UNIT;
            ++i;
        }
    }
    out.resize(used);
}

Text u16_to_text(std::u16string_view units) {
    std::string out;
    append_u16_as_text(units, out);
    return Text(std::move(out));
}

void append_u16_as_text(std::u16string_view units, std::string& out) {
    const std::size_t n = units.size();
    // At most two bytes per unit; a surrogate pair gives one "?". The bytes already in out
    // stay; only the room added is cleared by resize.
    std::size_t used = out.size();
    out.resize(used + 2 * n);
    std::size_t i = 0;
    while (i < n) {
        while (i < n && units[i] < 0x80 && units[i] != 0)
            out[used++] = static_cast<char>(units[i++]);
        if (i == n || units[i] == 0) break;
        if (is_high_surrogate(units[i]) || is_low_surrogate(units[i])) {
            // No character beyond the BMP is in code page 936: a whole pair is one character
            // and so one "?", and so is a surrogate without its partner.
            out[used++] = REPLACEMENT_BYTE;
            const bool pair =
                is_high_surrogate(units[i]) && i + 1 < n && is_low_surrogate(units[i + 1]);
            i += pair ? 2 : 1;
            continue;
        }
        std::size_t end = i;
        while (end < n && units[end] >= 0x80 && !is_high_surrogate(units[end]) &&
               !is_low_surrogate(units[end]))
            ++end;
        used += cp936::encode_run(units.data() + i, end - i, out.data() + used);
        i = end;
    }
    out.resize(used);
}

std::string text_to_utf8(const Text& t) {
    const std::string_view bytes = t.view();
    bool ascii = true;
    for (unsigned char b : bytes) ascii = ascii && b < 0x80;
    if (ascii) return std::string(bytes);

    const std::u16string units = text_to_u16(t);
    std::string out;
    out.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = REPLACEMENT_UNIT;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i] and its code point, or 0 when the bytes
// there do not form one (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t len = decode_utf8(bytes, i, c);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

Text utf8_to_text(std::string_view utf8) {
    bool ascii = true;
    for (unsigned char b : utf8) ascii = ascii && b < 0x80;
    if (ascii) return Text(utf8);

    std::u16string units;
    units.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            units += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t len = decode_utf8(utf8, i, c);
        if (len == 0) {
            // A byte that starts no well-formed sequence: one "?" for that byte alone.
            units += REPLACEMENT_UNIT;
            ++i;
        } else if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            i += len;
        } else {
            units += static_cast<char16_t>(c);
            i += len;
        }
    }
    return u16_to_text(units);
}

}  // namespace kl8
